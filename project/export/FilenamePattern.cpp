/*
 * Turns a file-name pattern with {tokens} into an absolute path below a destination folder.
 * patternFor() picks the pattern from a job's layers, expand() copies its literal text and puts a
 * cleaned value in place of each token, and targetPath() adds the extension and returns a path or
 * an error text. Values lose their slashes in cleaning, so the sub-folders in an expanded name
 * come from slashes written in the pattern itself. Expansion reads the layers, entries and job
 * number given to the constructor and changes none of them.
 */
#include "project/export/FilenamePattern.h"

#include "project/ImageLayerItem.h"
#include "project/Layer.h"
#include "project/MultiLayer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace Project {
namespace Export {

namespace {

const MultiLayer *filenamePatternMulti(const Layer *layer)
{
    if (!layer || (layer->type() != Layer::Image && layer->type() != Layer::Text))
        return nullptr;
    return qobject_cast<const MultiLayer *>(layer);
}

// A layer with a single item gives nullptr here, so the layer and content tokens pass over it.
const MultiLayer *filenamePatternMultiItem(const BatchItemEntry &entry)
{
    const MultiLayer *multi = filenamePatternMulti(entry.layer.data());
    return multi && multi->itemCount() > 1 ? multi : nullptr;
}

// Fills with zeros on the left: 7 at width 3 gives "007". A value longer than the width is not
// cut.
QString filenamePatternPadded(long long value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Whether the file's folder, once links are resolved, lies inside the destination folder: a
// sub-folder of the pattern may be a link that leads elsewhere. A folder that does not exist yet
// is judged by its nearest existing ancestor.
bool filenamePatternStaysInside(const QString &folder, const QString &path)
{
    // canonicalFilePath() is empty for a folder that does not exist, which leaves no links to
    // resolve; targetPath() has compared the plain path texts before this call.
    const QString destination = QFileInfo(folder).canonicalFilePath();
    if (destination.isEmpty())
        return true;
    QString existing = QFileInfo(path).absolutePath();
    // The length test ends the climb at the destination folder even if nothing below it exists
    // yet.
    while (!QFileInfo::exists(existing) && existing.size() > folder.size())
        existing = QFileInfo(existing).absolutePath();
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    // The closing slash keeps a sibling out: "/out2" does not start with "/out/". A root folder
    // already ends with one.
    return resolved == destination || resolved.startsWith(destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/'));
}

int filenamePatternDigits(long long value)
{
    return QString::number(value).size();
}

// The item number of an entry, padded to one more digit than its layer's item count has.
QString filenamePatternItemNumber(const MultiLayer *multi, const QUuid &itemId)
{
    // The index is used as it is, without the 1 that {sequence} adds: index 3 among 12 items gives
    // "003".
    return filenamePatternPadded(multi->indexOfItemId(itemId), filenamePatternDigits(multi->itemCount()) + 1);
}

} // namespace

// The layers are held as plain pointers and read during expansion, so they must still be alive
// when expand() is called.
FilenamePattern::FilenamePattern(const QList<Layer *> &layers, const QList<BatchItemEntry> &entries, int sequence,
                                 int totalJobs)
    : m_layers(layers)
    , m_entries(entries)
    , m_sequence(sequence)
    , m_totalJobs(totalJobs)
{
}

QString FilenamePattern::expand(const QString &pattern) const
{
    QString output;
    QString tokenText;
    bool inBraces = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('}') && inBraces) {
            output += token(tokenText);
            tokenText.clear();
            inBraces = false;
        } else if (c == QLatin1Char('{')) {
            // Text gathered so far is kept when a second "{" comes before the "}", so "{a{b}" asks
            // for the token "ab". A "}" with no open brace is copied as a literal.
            inBraces = true;
        } else if (inBraces) {
            tokenText += c;
        } else {
            output += c;
        }
    }
    return output;
}

QString FilenamePattern::token(const QString &text) const
{
    return cleanValue(rawToken(text));
}

QString FilenamePattern::rawToken(const QString &text) const
{
    // m_sequence counts from 0: the first of 12 jobs gives "001".
    if (text == QLatin1String("sequence"))
        return filenamePatternPadded(m_sequence + 1, filenamePatternDigits(m_totalJobs) + 1);
    // Date and time values are read at expansion and are not padded, so March gives "3".
    if (text == QLatin1String("year"))
        return QString::number(QDate::currentDate().year());
    if (text == QLatin1String("month"))
        return QString::number(QDate::currentDate().month());
    if (text == QLatin1String("day"))
        return QString::number(QDate::currentDate().day());
    if (text == QLatin1String("hour"))
        return QString::number(QTime::currentTime().hour());
    if (text == QLatin1String("minute"))
        return QString::number(QTime::currentTime().minute());
    if (text == QLatin1String("second"))
        return QString::number(QTime::currentTime().second());

    // The layer number counts from 0 in the job's layer list: "layer0.name" is the first layer's
    // name.
    static const QRegularExpression layerIndexToken(QStringLiteral("^layer(\\d+).(name|filename)$"));
    const QRegularExpressionMatch match = layerIndexToken.match(text);
    if (match.hasMatch()) {
        bool ok = false;
        const int index = match.captured(1).toInt(&ok);
        // A number too large for int clears ok, and like an index past the end it gives an empty
        // value.
        const Layer *layer = ok && index >= 0 && index < m_layers.size() ? m_layers.at(index) : nullptr;
        if (!layer)
            return QString();
        if (match.captured(2) == QLatin1String("name"))
            return layer->name();
        // Takes the layer's current item, not the one a batch entry names, and keeps the
        // extension, unlike content.name. Text layers give an empty value.
        const MultiLayer *multi = filenamePatternMulti(layer);
        const auto *item = multi && layer->type() == Layer::Image
                               ? dynamic_cast<const ImageLayerItem *>(multi->currentItem())
                               : nullptr;
        return item ? QFileInfo(item->fileName()).fileName() : QString();
    }

    const bool layerName = text == QLatin1String("layer.name");
    const bool contentNameToken = text == QLatin1String("content.name");
    const bool contentNumber = text == QLatin1String("content.number");
    const bool layerAndName = text == QLatin1String("layer.name+content.name");
    const bool layerAndNumber = text == QLatin1String("layer.name+content.number");
    // An unknown token stands for its own text without the braces: "{foo}" gives "foo".
    if (!layerName && !contentNameToken && !contentNumber && !layerAndName && !layerAndNumber)
        return text;

    // Gathers one part per entry whose layer has several items, in entry order: two entries
    // numbered "01" and "02" give "01-02". With no such entry the value is empty.
    QStringList parts;
    for (const BatchItemEntry &entry : m_entries) {
        const MultiLayer *multi = filenamePatternMultiItem(entry);
        if (!multi)
            continue;
        if (layerName)
            parts.append(multi->name());
        else if (contentNameToken)
            parts.append(contentName(entry));
        else if (contentNumber)
            parts.append(filenamePatternItemNumber(multi, entry.itemId));
        else if (layerAndName)
            parts.append(multi->name() + contentName(entry));
        else
            parts.append(multi->name() + filenamePatternItemNumber(multi, entry.itemId));
    }
    return parts.join(QLatin1Char('-'));
}

// Cuts the image's file name at its first dot, so "shot.v2.png" gives "shot". Text layers, and
// images without a file name, fall back to the padded item number.
QString FilenamePattern::contentName(const BatchItemEntry &entry) const
{
    const MultiLayer *multi = filenamePatternMultiItem(entry);
    if (!multi)
        return QString();
    if (multi->type() == Layer::Image) {
        const auto *item = dynamic_cast<const ImageLayerItem *>(multi->item(multi->indexOfItemId(entry.itemId)));
        const QString fileName = item ? QFileInfo(item->fileName()).fileName() : QString();
        if (!fileName.isEmpty()) {
            const int dot = fileName.indexOf(QLatin1Char('.'));
            return dot < 0 ? fileName : fileName.left(dot);
        }
    }
    return filenamePatternItemNumber(multi, entry.itemId);
}

// Replaces each reserved or control character with one underscore, so a layer named "a/b" gives
// "a_b" and cannot open a sub-folder.
QString FilenamePattern::cleanValue(const QString &value)
{
    static const QString reserved = QStringLiteral("/\\<>:\"|?*");
    QString cleaned = value;
    for (QChar &c : cleaned) {
        if (c.unicode() < 0x20 || c.category() == QChar::Other_Control || reserved.contains(c))
            c = QLatin1Char('_');
    }
    return cleaned;
}

// Returns an empty string on refusal and fills error if the caller passed one.
QString FilenamePattern::targetPath(const QString &directory, const QString &baseName, const QString &extension,
                                    QString *error)
{
    const QString folder = QDir::cleanPath(QDir(directory).absolutePath());
    QString name = baseName + QLatin1Char('.') + extension;
    // A file name starting with dots would be hidden, or be no file name at all.
    const int slash = baseName.lastIndexOf(QLatin1Char('/'));
    // Without a slash lastIndexOf() gives -1, so the whole base name is taken.
    QString fileName = baseName.mid(slash + 1);
    int dots = 0;
    while (dots < fileName.size() && fileName.at(dots) == QLatin1Char('.'))
        ++dots;
    // Only the last path part loses its leading dots: "sub/..name" becomes "sub/name".
    fileName = fileName.mid(dots);
    if (fileName.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Could not export \"%1\", the file-name pattern gives an empty name.").arg(name);
        return QString();
    }
    name = baseName.left(slash + 1) + fileName + QLatin1Char('.') + extension;
    // cleanPath() resolves ".." parts first, so a name such as "../x" fails the prefix test below.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // The text test runs first; the disk is consulted for links only when it passes.
    if (!path.startsWith(prefix) || path.size() == prefix.size() || !filenamePatternStaysInside(folder, path)) {
        if (error)
            *error = QStringLiteral("Could not export \"%1\", the name leads outside the folder \"%2\".").arg(name, folder);
        return QString();
    }
    return path;
}

bool FilenamePattern::hasMultiItemLayer(const QList<Layer *> &layers)
{
    for (const Layer *layer : layers) {
        const MultiLayer *multi = filenamePatternMulti(layer);
        if (multi && multi->itemCount() > 1)
            return true;
    }
    return false;
}

// Without a layer of several items the content tokens would all be empty and could not tell jobs
// apart, so the job number alone names the file.
QString FilenamePattern::patternFor(const QString &outputPattern, const QList<Layer *> &jobLayers)
{
    return hasMultiItemLayer(jobLayers) ? outputPattern : QStringLiteral("{sequence}");
}

} // namespace Export
} // namespace Project
