#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// The ordered focus chain of a dialog or editor row: Tab and Shift+Tab walk it with wrap-around
// and never leave it. The place in the chain is the focus widget or one of its first ancestors
// (composite inputs keep the focus in an inner editor).
class TabChain
{
public:
    enum Usable { VisibleAndEnabled, Visible, Enabled };

    explicit TabChain(Usable usable = VisibleAndEnabled, int ancestorLevels = 2);

    void append(QWidget *widget);
    const QList<QPointer<QWidget>> &widgets() const { return m_widgets; }
    // Moves the focus to the next or previous usable entry; always reports the key as handled.
    bool step(bool next) const;

private:
    int currentIndex() const;
    bool usable(QWidget *widget) const;

    QList<QPointer<QWidget>> m_widgets;
    Usable m_usable;
    int m_ancestorLevels;
};
