#pragma once

#include <QMetaType>
#include <QString>

// A text for the user that a render produced: it tells of a render that failed, wholly or in part. What a
// placeholder stands in for is no failure, and no message (RenderPlaceholder).
struct RenderMessage
{
    // Info names a GPU program that failed to load.
    enum Level { Error = 0, Warning = 1, Info = 2 };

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
