#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

class ColorPickerWell;
class QColor;

// A colour pick on a well as one edit of the document. When the pick starts its owner names what it
// edits and the value to keep; each live colour is set in the document outside the history, so the
// canvas follows the pick; when the pick ends the document goes back to the kept value and the owner
// pushes one command from it to the colour the pick ended on, none when the two are the same.
class ColorPickEdit : public QObject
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

    // Follows the well's picks for as long as the well lives: start names the target of each pick as it
    // starts, and value turns a colour into the value the document stores.
    ColorPickEdit(ColorPickerWell *well, std::function<Target()> start, std::function<QVariant(const QColor &)> value);

private:
    void show(const QColor &color);
    void end(const QColor &color);

    std::function<Target()> m_start;
    std::function<QVariant(const QColor &)> m_value;
    Target m_target;
    // A live colour of the pick has been set in the document.
    bool m_shown = false;
};
