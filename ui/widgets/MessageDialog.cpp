/*
 * Builds the message box and, on top of it, the functions that report errors. A click on a
 * standard button stores its role and the tick, then ends the dialog with that button's code. An
 * error takes one of two ways: without a timeout it is handed to the dialog queue, with one it
 * shows at once and a timer closes it. The timed way shares one static text, which suppresses a
 * repeat while the first box still holds it.
 */
#include "ui/widgets/MessageDialog.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "ui/shell/DialogManager.h"
#include "ui/widgets/PrimaryButton.h"
#include "ui/widgets/TransientWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

namespace {
// The text of the timed error box on screen, so the same error raised again while it shows is
// not stacked on top of it.
QString &messageDialogTimedBoxText()
{
    // There is one text for all timed boxes, so a later box with another text overwrites it. That
    // is why each box compares before clearing: it must not wipe the text of its successor.
    static QString text;
    return text;
}
} // namespace

MessageDialog::MessageDialog(QWidget *parent, const QString &dontShowKey)
    : FramedDialog(parent)
{
    setObjectName(QStringLiteral("MessageDialog"));
    resize(339, 141);
    setProperty("qaid", QStringLiteral("message-dialog"));

    // The title starts where the message does.
    headerLayout()->setContentsMargins(10, 5, 0, 5);
    m_title->setProperty("qaid", QStringLiteral("message-dialog__title"));
    // The close button takes focus by a click only, which leaves it out of the Tab order.
    m_closeButton->setFocusPolicy(Qt::ClickFocus);
    m_closeButton->setProperty("qaid", QStringLiteral("message-dialog__close"));

    m_contents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_contents->setProperty("type", QStringLiteral("tldialog-contents"));
    contentsLayout()->setSpacing(0);
    m_message->setProperty("type", QStringLiteral("tldialog-message"));
    m_message->setProperty("qaid", QStringLiteral("message-dialog__message"));

    m_footer->setFixedHeight(46);
    m_dontShowMe = new QCheckBox(QStringLiteral("Don't tell me again"), m_footer);
    m_dontShowMe->setObjectName(QStringLiteral("dontShowMe"));
    m_dontShowMe->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_dontShowMe->setMinimumHeight(30);
    m_dontShowMe->setProperty("qaid", QStringLiteral("message-dialog__dont-show-me"));
    footerLayout()->addWidget(m_dontShowMe);
    // The box's text never runs into the first button.
    footerLayout()->addSpacing(10);
    // These are only the default buttons; setButtons replaces them.
    addActions(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_actions->setProperty("qaid", QStringLiteral("message-dialog__buttons"));

    setDontShowAgain(dontShowKey, QStringLiteral("tell"));

    // Closing this way skips buttonClicked, so the role stays -1 and a tick in the box is not
    // stored.
    connect(m_closeButton, &QPushButton::released, this, &QDialog::close);
    connect(m_actions, &QDialogButtonBox::clicked, this, &MessageDialog::buttonClicked);
}

MessageDialog::~MessageDialog() = default;

void MessageDialog::setButtons(QDialogButtonBox::StandardButtons buttons)
{
    // This discards the old button objects and creates new ones. A primary mark and the focus
    // belong to a button object, so setPrimaryButton has to come after this call.
    m_actions->setStandardButtons(buttons);
    if (buttons == QDialogButtonBox::NoButton) {
        m_footer->hide();
        adjustSize();
    }
    const auto boxButtons = m_actions->buttons();
    // The buttons are new after each change, so the policy has to be set again here.
    for (QAbstractButton *button : boxButtons)
        button->setFocusPolicy(Qt::StrongFocus);
}

void MessageDialog::setPrimaryButton(QDialogButtonBox::StandardButton which)
{
    QPushButton *button = m_actions->button(which);
    // There is no such button when it is not in the set last given to setButtons.
    if (!button)
        return;
    PrimaryButton::mark(button);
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

void MessageDialog::buttonClicked(QAbstractButton *button)
{
    m_buttonRole = m_actions->buttonRole(button);
    // The tick counts whichever button is clicked, Cancel included.
    if (!m_dontShowKey.isEmpty() && m_dontShowMe->isChecked())
        App::Settings::instance().setValue(m_dontShowKey, true, App::User);
    // The result is the button's own code, not QDialog::Accepted: a click on Ok gives 1024, so
    // callers compare with QDialogButtonBox::Ok.
    done(m_actions->standardButton(button));
}

void showErrorModal(QWidget *parent, const QString &title, const QString &message, const QString &dontShowKey,
                    int timeout)
{
    LOG_INFO("ui_main-window") << QStringLiteral("showErrorModal()") << title << message << dontShowKey;

    // The mere presence of the key suppresses the box; its value is not read.
    if (!dontShowKey.isEmpty() && App::Settings::instance().contains(dontShowKey, App::User))
        return;

    const QString text = title + QLatin1Char(' ') + message;
    // A timed box whose text is already on screen would never be shown: do not build it at all.
    if (timeout >= 1 && messageDialogTimedBoxText() == text)
        return;

    auto *dialog = new MessageDialog(parent, dontShowKey);
    TransientWindow::makeWindowModal(dialog);
    dialog->setMinimumWidth(400);
    dialog->setMaximumWidth(600);
    dialog->setTitle(title);
    dialog->setMessage(message);
    dialog->setDontShowAgain(dontShowKey, QStringLiteral("tell"));
    dialog->setButtons(QDialogButtonBox::Ok);
    dialog->setPrimaryButton(QDialogButtonBox::Ok);

    // The queued way leaves before the shared text is set, so queued errors neither block timed
    // ones nor are blocked by them here.
    if (timeout < 1) {
        DialogManager::instance()->queueDialog(text, dialog);
        return;
    }

    messageDialogTimedBoxText() = text;
    // The box can die with its parent before the timer fires: the timer is tied to the box, so it
    // never reaches a destroyed dialog, and the box's end frees the text in either case.
    QObject::connect(dialog, &QObject::destroyed, [text]() {
        // The text is captured by value because the dialog can no longer be asked for it at this
        // point.
        if (messageDialogTimedBoxText() == text)
            messageDialogTimedBoxText().clear();
    });
    dialog->show();
    QTimer::singleShot(timeout, dialog, [dialog, text]() {
        if (messageDialogTimedBoxText() == text)
            messageDialogTimedBoxText().clear();
        dialog->close();
        // Closing by itself need not free the dialog. Deletion waits for the event loop, as this
        // still runs in a call tied to the dialog.
        dialog->deleteLater();
    });
}

void showErrorModalSimple(QWidget *parent, const QString &title, const QString &message, int timeout)
{
    // The empty key means that the settings are not consulted and the tick box stays hidden.
    showErrorModal(parent, title, message, QString(), timeout);
}

void showError(QWidget *parent, const QString &message, int timeout)
{
    showErrorModal(parent, QStringLiteral("Error!"), message, QString(), timeout);
}
