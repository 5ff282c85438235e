#pragma once

#include <QSet>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

// A one-line strip over the top edge of the canvas that shows notices one at a time. Notices that
// arrive while one is shown wait in a queue; the user dismisses the shown one or all of them. A
// notice wider than the strip scrolls sideways with two arrow buttons that repeat while held.
class MessageBar : public QWidget
{
    Q_OBJECT

public:
    MessageBar(QWidget *viewport, QWidget *parent);

    QString currentMessage() const;
    QStringList waitingMessages() const { return m_messages; }

    // Shows the notice unless one was shown under the same key since the last reset: for what every render
    // of a project says again of one thing, which the user needs to hear once.
    void showMessageOnce(const QString &key, const QString &message);
    // Dismisses every notice and forgets the keys of those shown once: they were about the project before.
    void reset();

public slots:
    void showMessage(const QString &message);
    void repositionInViewport();
    void checkIfNeedToShowMessage();
    void checkIfMultipleMessages();
    void dismissCurrentMessage();
    void dismissAllMessages();
    void startScrollingLeft();
    void startScrollingRight();
    void stopScrolling();
    void scrollCurrentMessageLeft();
    void scrollCurrentMessageRight();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void startScrolling(void (MessageBar::*step)());

    QWidget *m_viewport;
    bool m_showing = false;
    QStringList m_messages;
    QSet<QString> m_shownOnce;
    QTimer *m_scrollTimer = nullptr;

    QScrollArea *m_scrollArea = nullptr;
    QLabel *m_messageText = nullptr;
    QPushButton *m_scrollLeftButton = nullptr;
    QPushButton *m_scrollRightButton = nullptr;
    QPushButton *m_dismissButton = nullptr;
    QPushButton *m_dismissAllButton = nullptr;
};
