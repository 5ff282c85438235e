#pragma once

#include <QMetaType>
#include <QString>

// A text for the user that a render produced.
struct RenderMessage
{
    // Error, Warning and Info tell of a render that failed, wholly or in part. Placeholder tells that a
    // placeholder picture stands in for an image whose file is missing or unreadable: the picture is
    // whole, as good to show and keep as the document can give it, and the user learns what stands in.
    enum Level { Error = 0, Warning = 1, Info = 2, Placeholder = 3 };

    RenderMessage() = default;
    RenderMessage(int level, const QString &text)
        : level(level)
        , text(text)
    {
    }

    bool operator==(const RenderMessage &other) const { return level == other.level && text == other.text; }

    int level = Error;
    QString text;
};

Q_DECLARE_METATYPE(RenderMessage)
