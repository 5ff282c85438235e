#pragma once

#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/widgets/MessageDialog.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Every message box the window shows while it lives, as "title: message", each answered once read with
// the first of the answers it offers (OK unless given; a question about the canvas is answered Yes where
// Yes comes first): timed boxes and queued ones alike. A box is visible from the call that shows it (a
// queued one runs in that call when no other dialog runs), so the texts include those on screen now.
class MessageBoxesSeen
{
public:
    explicit MessageBoxesSeen(const QStringList &answers = {QStringLiteral("OK")})
        : m_answers(answers)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { look(); });
        m_poll.start();
    }

    QStringList texts()
    {
        look();
        return m_texts;
    }
    QString withTitle(const QString &title)
    {
        look();
        for (const QString &text : qAsConst(m_texts)) {
            if (text.startsWith(title + QStringLiteral(": ")))
                return text;
        }
        return QString();
    }

private:
    void look()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<MessageDialog *>(widget);
            if (!box || !box->isVisible() || m_read.contains(box))
                continue;
            m_read.append(box);
            m_texts.append(box->findChild<QLabel *>(QStringLiteral("title"))->text() + QStringLiteral(": ")
                           + box->findChild<QLabel *>(QStringLiteral("message"))->text());
            // Answered from the box's own event loop when it has one.
            QTimer::singleShot(0, box, [box = QPointer<MessageDialog>(box), answers = m_answers] {
                if (!box)
                    return;
                for (const QString &answer : answers) {
                    for (QPushButton *button : box->findChildren<QPushButton *>()) {
                        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == answer) {
                            QTest::mouseClick(button, Qt::LeftButton);
                            return;
                        }
                    }
                }
                DialogTest::clickButton(box, answers.value(0));
            });
        }
    }

    QStringList m_answers;
    QTimer m_poll;
    QList<QPointer<MessageDialog>> m_read;
    QStringList m_texts;
};
