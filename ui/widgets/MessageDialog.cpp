#include "ui/widgets/MessageDialog.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "ui/shell/DialogManager.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

namespace {
// The text of the timed error box on screen, so the same error raised again while it shows is
// not stacked on top of it.
QString &messageDialogTimedBoxText()
{
    static QString text;
    return text;
}
} // namespace

MessageDialog::MessageDialog(QWidget *parent, const QString &dontShowKey)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MessageDialog"));
    resize(339, 141);
    setWindowTitle(QStringLiteral("Dialog"));
    setProperty("qaid", QStringLiteral("message-dialog"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->setProperty("type", QStringLiteral("tldialog-header"));
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    headerLayout->setContentsMargins(0, 5, 0, 5);
    headerLayout->setSpacing(0);
    m_title = new QLabel(QStringLiteral("Title"), m_header);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setProperty("qaid", QStringLiteral("message-dialog__title"));
    headerLayout->addWidget(m_title);
    headerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_closeButton = new QPushButton(m_header);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_closeButton->setFocusPolicy(Qt::ClickFocus);
    m_closeButton->setFlat(true);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/images/icon/close-normal.png")));
    m_closeButton->setProperty("qaid", QStringLiteral("message-dialog__close"));
    headerLayout->addWidget(m_closeButton);
    verticalLayout->addWidget(m_header);

    auto *contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("contents"));
    contents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    contents->setProperty("type", QStringLiteral("tldialog-contents"));
    auto *contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    contentsLayout->setContentsMargins(10, 10, 10, 10);
    contentsLayout->setSpacing(0);
    m_message = new QLabel(QStringLiteral("TextLabel"), contents);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setProperty("type", QStringLiteral("tldialog-message"));
    m_message->setProperty("qaid", QStringLiteral("message-dialog__message"));
    contentsLayout->addWidget(m_message);
    verticalLayout->addWidget(contents);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_footer->setFixedHeight(46);
    m_footer->setProperty("type", QStringLiteral("tldialog-footer"));
    auto *footerLayout = new QHBoxLayout(m_footer);
    footerLayout->setObjectName(QStringLiteral("horizontalLayout"));
    footerLayout->setContentsMargins(10, 5, 5, 5);
    footerLayout->setSpacing(0);
    m_dontShowMe = new QCheckBox(QStringLiteral("Don't tell me again"), m_footer);
    m_dontShowMe->setObjectName(QStringLiteral("dontShowMe"));
    m_dontShowMe->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_dontShowMe->setMinimumHeight(30);
    m_dontShowMe->setProperty("qaid", QStringLiteral("message-dialog__dont-show-me"));
    footerLayout->addWidget(m_dontShowMe);
    m_actions = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_footer);
    m_actions->setObjectName(QStringLiteral("actions"));
    m_actions->setProperty("qaid", QStringLiteral("message-dialog__buttons"));
    footerLayout->addWidget(m_actions);
    verticalLayout->addWidget(m_footer);

    setDontShowAgain(dontShowKey, QStringLiteral("tell"));

    connect(m_closeButton, &QPushButton::released, this, &QDialog::close);
    connect(m_actions, &QDialogButtonBox::clicked, this, &MessageDialog::buttonClicked);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &MessageDialog::updateLayout);
}

MessageDialog::~MessageDialog() = default;

void MessageDialog::setTitle(const QString &title)
{
    m_title->setText(title);
    if (title.isEmpty()) {
        m_header->hide();
        adjustSize();
    }
}

void MessageDialog::setMessage(const QString &message)
{
    m_message->setText(message);
    adjustSize();
}

void MessageDialog::setButtons(QDialogButtonBox::StandardButtons buttons)
{
    m_actions->setStandardButtons(buttons);
    if (buttons == QDialogButtonBox::NoButton) {
        m_footer->hide();
        adjustSize();
    }
    const auto boxButtons = m_actions->buttons();
    for (QAbstractButton *button : boxButtons)
        button->setFocusPolicy(Qt::StrongFocus);
}

void MessageDialog::setPrimaryButton(QDialogButtonBox::StandardButton which)
{
    QPushButton *button = m_actions->button(which);
    if (!button)
        return;
    button->setProperty("primary", true);
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->setFocus(Qt::OtherFocusReason);
}

void MessageDialog::setDontShowAgain(const QString &key, const QString &verb)
{
    m_dontShowKey = key;
    if (key.isEmpty()) {
        m_dontShowMe->hide();
    } else {
        m_dontShowMe->setText(QStringLiteral("Don't %1 me again").arg(verb.isEmpty() ? QStringLiteral("tell") : verb));
        m_dontShowMe->show();
    }
    adjustSize();
}

int MessageDialog::buttonRole() const
{
    return m_buttonRole;
}

void MessageDialog::updateLayout()
{
    const int side = static_cast<int>(StyleHelper::shared()->size(0.75));
    m_closeButton->setIconSize(QSize(side, side));
}

void MessageDialog::buttonClicked(QAbstractButton *button)
{
    m_buttonRole = m_actions->buttonRole(button);
    if (!m_dontShowKey.isEmpty() && m_dontShowMe->isChecked())
        App::Settings::instance().setValue(m_dontShowKey, true, App::User);
    done(m_actions->standardButton(button));
}

void showErrorModal(QWidget *parent, const QString &title, const QString &message, const QString &dontShowKey,
                    int timeout)
{
    LOG_INFO("ui_main-window") << QStringLiteral("showErrorModal()") << title << message << dontShowKey;

    if (!dontShowKey.isEmpty() && App::Settings::instance().contains(dontShowKey, App::User))
        return;

    const QString text = title + QLatin1Char(' ') + message;
    // A timed box whose text is already on screen would never be shown: do not build it at all.
    if (timeout >= 1 && messageDialogTimedBoxText() == text)
        return;

    auto *dialog = new MessageDialog(parent, dontShowKey);
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(400);
    dialog->setMaximumWidth(600);
    dialog->setTitle(title);
    dialog->setMessage(message);
    dialog->setDontShowAgain(dontShowKey, QStringLiteral("tell"));
    dialog->setButtons(QDialogButtonBox::Ok);
    dialog->setPrimaryButton(QDialogButtonBox::Ok);

    if (timeout < 1) {
        DialogManager::instance()->queueDialog(text, dialog);
        return;
    }

    messageDialogTimedBoxText() = text;
    // The box can die with its parent before the timer fires: the timer is tied to the box, so it
    // never reaches a destroyed dialog, and the box's end frees the text in either case.
    QObject::connect(dialog, &QObject::destroyed, [text]() {
        if (messageDialogTimedBoxText() == text)
            messageDialogTimedBoxText().clear();
    });
    dialog->show();
    QTimer::singleShot(timeout, dialog, [dialog, text]() {
        if (messageDialogTimedBoxText() == text)
            messageDialogTimedBoxText().clear();
        dialog->close();
        dialog->deleteLater();
    });
}

void showErrorModalSimple(QWidget *parent, const QString &title, const QString &message, int timeout)
{
    showErrorModal(parent, title, message, QString(), timeout);
}

void showError(QWidget *parent, const QString &message, int timeout)
{
    showErrorModal(parent, QStringLiteral("Error!"), message, QString(), timeout);
}
