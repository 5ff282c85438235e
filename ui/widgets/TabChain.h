#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// The ordered focus chain of a dialog or editor row: Tab and Shift+Tab walk it. A dialog's chain wraps
// around and never lets the focus out; a row's chain hands the focus on past its ends, so Tab goes on to
// the next row. The place in the chain is the focus widget or one of its first ancestors (composite
// inputs keep the focus in an inner editor).
class TabChain
{
public:
    enum Usable { VisibleAndEnabled, Visible, Enabled };
    enum Ends { Wrap, HandOn };

    explicit TabChain(Usable usable = VisibleAndEnabled, int ancestorLevels = 2, Ends ends = Wrap);

    void append(QWidget *widget);
    TabChain &operator<<(QWidget *widget);
    template<typename Widget>
    TabChain &operator<<(const QList<Widget *> &widgets)
    {
        for (Widget *widget : widgets)
            append(widget);
        return *this;
    }
    const QList<QPointer<QWidget>> &widgets() const { return m_widgets; }
    // Moves the focus from the given widget (by default the application's focus widget) to the next or
    // previous usable entry. A wrapping chain always reports the key as handled; a chain that hands on
    // reports false at its ends and when the focus is not in it, so the caller's default moves it.
    bool step(bool next, QWidget *from = nullptr) const;

private:
    int indexOf(QWidget *widget) const;
    bool usable(QWidget *widget) const;

    QList<QPointer<QWidget>> m_widgets;
    Usable m_usable;
    int m_ancestorLevels;
    Ends m_ends;
};
