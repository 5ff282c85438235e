#pragma once

#include <QString>
#include <QVector>

// Texts as long as IPTC's datasets allow, and what of a text a dataset of that many bytes holds in UTF-8.
namespace LongIptcTexts {

// 2000 characters, a caption's longest in Latin-1; longer in UTF-8.
inline QString caption()
{
    QString caption;
    while (caption.size() < 2000)
        caption += QStringLiteral("Légende été à Zürich ; ");
    return caption.left(2000);
}

// The longest start of the text whose UTF-8 takes at most that many bytes.
inline QString utf8Start(const QString &text, int bytes)
{
    QString start;
    for (const uint letter : text.toUcs4()) {
        const QString next = start + QString::fromUcs4(&letter, 1);
        if (next.toUtf8().size() > bytes)
            break;
        start = next;
    }
    return start;
}

} // namespace LongIptcTexts
