/*
 * Keeps a list of windows paired with the question each waits under. showBeneath adds a pair,
 * keepBeneath acts only on a window already paired, and windowGoing takes pairs out.
 */
#include "ui/shell/WindowsBeneathQuestion.h"

#include "ui/shell/ModalKeyboardWindows.h"
#include "ui/widgets/TransientWindow.h"

#include <QWidget>

#include <algorithm>

bool WindowsBeneathQuestion::showBeneath(QWidget *window, QWindow *native)
{
    QWindow *question = ModalKeyboardWindows::questionOver(native->transientParent());
    if (!question)
        return false;
    // Recorded before the show, so that a keepBeneath call made during it finds the pair.
    m_waiting.append(Waiting{native, question});
    ModalKeyboardWindows::showWithoutTakingTheKeys(window, native);
    return true;
}

bool WindowsBeneathQuestion::keepBeneath(QWidget *window, QWindow *native)
{
    const auto waiting = std::find_if(m_waiting.cbegin(), m_waiting.cend(),
                                      [native](const Waiting &beneath) { return beneath.window == native; });
    if (waiting == m_waiting.cend())
        return false;
    ModalKeyboardWindows::takeTheKeysWhenShownAgain(window, native);
    TransientWindow::holdStacking(window);
    if (waiting->question)
        waiting->question->raise();
    return true;
}

void WindowsBeneathQuestion::windowGoing(QWindow *window)
{
    // With A and B waiting beneath Q, Q going removes both pairs and makes each one still visible
    // modal; A going removes only its own pair. The index stays put after a removal, since the
    // next pair moves into its place.
    for (int i = 0; i < m_waiting.size();) {
        const Waiting beneath = m_waiting.at(i);
        const bool questionGone = !beneath.question || beneath.question == window;
        if (!questionGone && beneath.window && beneath.window != window) {
            ++i;
            continue;
        }
        m_waiting.removeAt(i);
        QWidget *waiting = questionGone && beneath.window ? ModalKeyboardWindows::widgetOf(beneath.window) : nullptr;
        if (waiting && beneath.window->isVisible())
            ModalKeyboardWindows::standModal(waiting, beneath.window);
    }
}
