/*
 * Turns each activation of a checkable pipette button into one screen pick. A release of the inner
 * button, or Return or Enter on it, opens m_pickEdit and starts a fresh ColorExplorer. That
 * explorer's colorChanged or rejected signal then unchecks the button, accepts or cancels the edit
 * and emits pickingEnded.
 */
#include "ui/widgets/ColorExplorerButton.h"

#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/WidgetResources.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>

ColorExplorerButton::ColorExplorerButton(QWidget *parent)
    : QWidget(parent)
{
    registerWidgetResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ColorExplorerButton"));
    resize(98, 42);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("btn"));
    m_button->setCheckable(true);
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/icon/pipette-normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/images/icon/pipette-active.png"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(QStringLiteral(":/images/icon/pipette-disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
    m_button->setIcon(icon);
    m_button->setIconSize(QSize(16, 16));
    m_button->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    layout->addWidget(m_button);
    setWindowTitle(QCoreApplication::translate("ColorExplorerButton", "Form"));

    // The focus proxy below hands the keyboard focus to the inner button, so its key presses reach
    // this widget only through the filter.
    m_button->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_button);
    setProperty("type", QStringLiteral("tlcolorexplorerbutton"));
    connect(m_button, &QPushButton::released, this, &ColorExplorerButton::showColorExplorer);
}

ColorExplorerButton::~ColorExplorerButton()
{
    // The explorer is created without a parent, so Qt's deletion of children does not cover it.
    delete m_explorer;
}

bool ColorExplorerButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            showColorExplorer();
            // Consumes the key, so the button does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ColorExplorerButton::showColorExplorer()
{
    emit pickingStarted();
    // The explorer that reported last may still be inside its own signal; release it later.
    if (m_explorer)
        m_explorer->deleteLater();
    m_pickEdit.open();
    m_explorer = new ColorExplorer();
    TransientWindow::keepAbove(m_explorer, this);
    m_explorer->start();
    connect(m_explorer, &ColorExplorer::colorChanged, this, [this](const QColor &color) {
        m_button->setChecked(false);
        // The edit is settled before pickingEnded goes out, so its listeners find the pick already
        // closed.
        m_pickEdit.accept(color);
        emit pickingEnded();
    });
    // Escape rejects the dialog. After a colour is taken the explorer merely hides itself, which
    // emits no rejected, so an accepted pick is not cancelled afterwards.
    connect(m_explorer, &QDialog::rejected, this, [this]() {
        m_button->setChecked(false);
        m_pickEdit.cancel();
        emit pickingEnded();
    });
}
