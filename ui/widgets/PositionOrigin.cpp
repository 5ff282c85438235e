/*
 * Builds a fixed-size popup of nine checkable buttons from one table and reports the one the user
 * releases. The table's origin value is both the index into m_buttons and the source of the grid
 * cell, so a button is addressed by its origin throughout. A release runs pick, which hides the
 * popup, updates the checks and emits. Losing activation hides it too, and only that path starts
 * the timer behind msecsSinceHidden.
 */
#include "ui/widgets/PositionOrigin.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/PopupPlacement.h"
#include "ui/widgets/WidgetResources.h"

#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QVariant>

namespace {

// The object name and the image name are separate because they do not always match: bottomMiddle
// takes its pictures from bottomcenter.
struct PositionOriginButtonInfo {
    Project::Layer::OriginPoint origin;
    const char *objectName;
    const char *image;
};

// In the order the form lays them out; row and column follow from the origin value.
const PositionOriginButtonInfo positionOriginButtons[] = {
    {Project::Layer::MiddleLeft, "middleLeft", "middleleft"},
    {Project::Layer::TopLeft, "topLeft", "topleft"},
    {Project::Layer::MiddleCenter, "middleCenter", "middlecenter"},
    {Project::Layer::TopRight, "topRight", "topright"},
    {Project::Layer::MiddleRight, "middleRight", "middleright"},
    {Project::Layer::TopCenter, "topCenter", "topcenter"},
    {Project::Layer::BottomLeft, "bottomLeft", "bottomleft"},
    {Project::Layer::BottomCenter, "bottomMiddle", "bottomcenter"},
    {Project::Layer::BottomRight, "bottomRight", "bottomright"},
};

} // namespace

PositionOrigin::PositionOrigin(QWidget *parent)
    : QWidget(parent)
{
    // Must come before the connections below, which take their buttons from m_buttons; its entries
    // are null until the form is built.
    buildForm();
    setAttribute(Qt::WA_MouseTracking);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    // A top-level popup does not inherit the application's sheet from a parent window.
    setStyleSheet(StyleHelper::shared()->styleSheet());
    registerWidgetResources();
    for (const PositionOriginButtonInfo &info : positionOriginButtons) {
        const Project::Layer::OriginPoint origin = info.origin;
        connect(m_buttons[origin], &QPushButton::released, this, [this, origin]() { pick(origin); });
    }
}

void PositionOrigin::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PositionOrigin"));
    resize(90, 90);
    // Equal minimum and maximum pin the size, so moveToAnchor can count on it before the popup is
    // first shown.
    setMinimumSize(90, 90);
    setMaximumSize(90, 90);
    setAutoFillBackground(false);
    setWindowTitle(QStringLiteral("Form"));
    setProperty("type", QStringLiteral("position-origin"));

    auto *gridWidget = new QWidget(this);
    gridWidget->setObjectName(QStringLiteral("gridWidget"));
    gridWidget->setGeometry(0, 0, 90, 90);
    gridWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto *gridLayout = new QGridLayout(gridWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    for (const PositionOriginButtonInfo &info : positionOriginButtons) {
        auto *button = new QPushButton(gridWidget);
        button->setObjectName(QString::fromLatin1(info.objectName));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const QString base = QStringLiteral(":/images/icon/origin-%1-").arg(QString::fromLatin1(info.image));
        QIcon icon;
        // An unchecked button shows the disabled picture even while it is enabled; only Normal
        // with On is given the active one.
        icon.addFile(base + QStringLiteral("disabled.png"), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(base + QStringLiteral("disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
        icon.addFile(base + QStringLiteral("disabled.png"), QSize(), QIcon::Disabled, QIcon::On);
        icon.addFile(base + QStringLiteral("active.png"), QSize(), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setIconSize(QSize(16, 16));
        button->setCheckable(true);
        button->setProperty("type", QStringLiteral("tloriginbutton"));
        // Three origins to a row: value 5 lands in row 1, column 2.
        gridLayout->addWidget(button, info.origin / 3, info.origin % 3);
        m_buttons[info.origin] = button;
    }
}

void PositionOrigin::setOrigin(Project::Layer::OriginPoint origin)
{
    // The buttons form no exclusive group, so each is cleared first; an origin out of range then
    // leaves none checked.
    for (QPushButton *button : m_buttons)
        button->setChecked(false);
    if (origin >= Project::Layer::TopLeft && origin <= Project::Layer::BottomRight)
        m_buttons[origin]->setChecked(true);
}

void PositionOrigin::moveToAnchor(const QPoint &p, const QRect &opener)
{
    // With a width of 90, p = (500, 300) asks for left 410 and top 302.
    const QRect asked(QPoint(p.x() - width(), p.y() + 2), size());
    move(PopupPlacement::onScreen(asked, opener.isNull() ? QRect(p, QSize()) : opener).topLeft());
}

int PositionOrigin::msecsSinceHidden() const
{
    // A hide within the last millisecond counts as one: 0 says the popup never hid.
    return m_sinceHidden.isValid() ? int(qMax<qint64>(m_sinceHidden.elapsed(), 1)) : 0;
}

void PositionOrigin::pick(Project::Layer::OriginPoint origin)
{
    // Hidden first, so that the loss of activation that follows finds the popup invisible and does
    // not start the timer. setOrigin then undoes the toggle of the click, which keeps a repeated
    // pick of the same origin checked, and listeners hear of it last.
    hide();
    setOrigin(origin);
    emit originChanged(origin);
}

void PositionOrigin::changeEvent(QEvent *event)
{
    // This event comes on gaining activation as well as on losing it, hence the isActiveWindow()
    // test.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        m_sinceHidden.start();
        hide();
        return;
    }
    QWidget::changeEvent(event);
}

void PositionOrigin::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the origin as it was, as a click elsewhere does.
    if (event->matches(QKeySequence::Cancel)) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}
