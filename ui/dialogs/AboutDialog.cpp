/*
 * Builds the about box in its constructor, first with placeholder texts and then with the logo,
 * licence and version. The close button sits outside the layout, so it is positioned by hand: once
 * during construction, again on each style update and each time the dialog is shown. Both that
 * button and a mouse release that reaches the dialog itself close it.
 */
#include "ui/dialogs/AboutDialog.h"

#include "app/Constants.h"
#include "ui/dialogs/DialogResources.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/ApplicationLogo.h"

#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    registerDialogResources();
    setWindowTitle(QStringLiteral("Dialog"));
    resize(850, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(10, 10, 10, 10);

    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFlat(true);
    m_closeButton->setFixedSize(16, 16);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/images/icon/close-normal.png")));
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("label_logo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_version = new QLabel(tr("Version info"), this);
    m_version->setObjectName(QStringLiteral("label_version"));
    m_version->setAlignment(Qt::AlignCenter);
    m_legal = new QPlainTextEdit(tr("Legal information will go here..."), this);
    m_legal->setObjectName(QStringLiteral("text_legal"));
    m_legal->setReadOnly(true);
    m_legal->setFocusPolicy(Qt::NoFocus);
    m_legal->setStyleSheet(QStringLiteral("padding: 5px;"));
    m_copyright = new QLabel(this);
    m_copyright->setObjectName(QStringLiteral("label_copyright"));
    m_copyright->setAlignment(Qt::AlignCenter);
    // The year is read once, at construction. The first arg call fills %1 with it and the second
    // fills %2 with the organization name.
    m_copyright->setText(tr("Copyright © %1 %2. All rights reserved.")
                             .arg(QDate::currentDate().year())
                             .arg(App::organizationName));
    layout->addWidget(m_logo);
    layout->addWidget(m_version);
    // The stretch factor of 1 hands spare height to the licence text, while the labels keep to
    // their own heights.
    layout->addWidget(m_legal, 1);
    layout->addWidget(m_copyright);

    // The close button floats at the top right corner, outside the layout.
    placeCloseButton();
    // The button was created before its siblings and would lie beneath them where they overlap;
    // raising it keeps it visible and clickable.
    m_closeButton->raise();

    m_logo->setPixmap(applicationLogo());
    QFile licence(QStringLiteral(":/License.txt"));
    // If the resource cannot be opened, the placeholder text stays.
    if (licence.open(QIODevice::ReadOnly))
        m_legal->setPlainText(QString::fromUtf8(licence.readAll()));
    m_version->setText(QCoreApplication::applicationVersion());

    connect(m_closeButton, &QPushButton::released, this, &QDialog::close);
    // The dialog filters its own events. A release that a child label ignores is passed up to the
    // dialog by Qt and so arrives here too.
    installEventFilter(this);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &AboutDialog::updateLayout);
}

AboutDialog::~AboutDialog() = default;

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseButtonRelease)
        close();
    // The release is not swallowed after closing; the base class decides whether it goes on to
    // normal handling.
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::updateLayout()
{
    // The cast drops the fraction, so a size of 15.9 gives an icon side of 15.
    const int side = static_cast<int>(StyleHelper::shared()->size(0.75));
    m_closeButton->setIconSize(QSize(side, side));
    placeCloseButton();
}

void AboutDialog::showEvent(QShowEvent *event)
{
    // The style sheet gives the button its size as the dialog shows.
    placeCloseButton();
    QDialog::showEvent(event);
}

void AboutDialog::placeCloseButton()
{
    constexpr int inset = 5;
    // With a dialog 850 wide and a button 16 wide, x is 850 - 16 - 5 = 829. Both widths are read
    // at the time of the call, so the placement must be repeated once either changes.
    m_closeButton->move(width() - m_closeButton->width() - inset, inset);
}
