#pragma once

#include <QVariant>

#include <functional>

// A pick as one edit of the document: a colour chosen in a picker, or a value taken from the screen with
// an eye-dropper. The control that owns the pick opens its edit as the pick starts, shows each live value
// while it lasts, and ends it by accepting a value or by cancelling. The control's owner binds the edit to
// the document: as a pick opens, the owner names what it edits and the value to keep; each live value is
// set in the document outside the history, so the canvas follows the pick; as the pick ends the document
// goes back to the kept value, and an accepted pick has the owner push one command from the kept value to
// the one accepted, none when the two are the same. A cancelled pick leaves the document and the history
// as they were. An edit nobody bound changes nothing.
class PickEdit
{
public:
    // What one pick edits. Without a write the pick edits nothing (no layer selected, for instance).
    struct Target
    {
        QVariant kept;
        // Sets a value in the document without a command.
        std::function<void(const QVariant &value)> write;
        // Pushes the pick's command, from the kept value to the final one.
        std::function<void(const QVariant &kept, const QVariant &final)> push;
    };

    // The owner's part, once: start names the target of each pick as it opens, and stored turns a value
    // of the control into the value the document stores (without it the two are the same).
    void bind(std::function<Target()> start, std::function<QVariant(const QVariant &)> stored = {});

    // The control's part. Opening while a pick is open cancels that pick first.
    bool isOpen() const { return m_open; }
    void open();
    void show(const QVariant &value);
    void accept(const QVariant &value);
    void cancel();

private:
    QVariant stored(const QVariant &value) const;
    // Ends the pick with the document back at the kept value, and hands over what it edited.
    Target close();

    std::function<Target()> m_start;
    std::function<QVariant(const QVariant &)> m_stored;
    Target m_target;
    bool m_open = false;
    // A live value of the pick has been set in the document.
    bool m_shown = false;
};
