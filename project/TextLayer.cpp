/*
 * Lays out a text layer's current item and draws it as a white-on-black image. Most setters store
 * a value, mark the layout as pending and call notify, which lays out before it signals. The box
 * has two forms that must agree, pixels and a fraction of the canvas: layout derives the scale
 * from the text's size, while setScale and a canvas change derive pixels from the scale. A
 * restricted box keeps its size and wraps the text instead. The last used font and settings live
 * in static storage shared by the process, and seed text layers made later.
 */
#include "project/TextLayer.h"

#include "project/Project.h"

#include "app/Log.h"
#include "project/FontFamilyAvailability.h"
#include "project/JsonField.h"
#include "project/TextLayerItem.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace Project {

namespace {

// A text box larger than this on either side is damage, not a layout.
const int textLayerMaximumSide = 1000000;

// Returned by reference so that rememberFont can overwrite it. The starting value matches
// defaultFont; change the two together.
QFont &textLayerRememberedFont()
{
    static QFont font(QStringLiteral("Arial"), 32);
    return font;
}

// Holds just the settings that were set or loaded so far. The constructor checks for each key, so
// an absent one leaves the member's own default.
QVariantMap &textLayerRememberedSettings()
{
    static QVariantMap settings;
    return settings;
}

// The box in whole canvas pixels for its fraction of the canvas, within the sides a file holds.
QSize textLayerBoxPixels(const QSizeF &canvas, const QVector2D &scale)
{
    // A side that comes out as 0 makes drawText return no image.
    return QSize(qBound(0, Layer::scaledPixels(canvas.width(), scale.x()), textLayerMaximumSide),
                 qBound(0, Layer::scaledPixels(canvas.height(), scale.y()), textLayerMaximumSide));
}

template<typename Enum>
QString textLayerEnumKey(Enum value)
{
    // A value the enum does not name has a null key, which becomes an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

// Copies chosen attributes onto a fresh font; weight and italic are not among them, the style name
// is. A font sized in pixels reports a point size of -1, which setPointSizeF refuses, so the copy
// then keeps its default size.
QFont textLayerFontCopy(const QFont &font)
{
    QFont copy;
    copy.setFamily(font.family());
    copy.setStyleName(font.styleName());
    copy.setCapitalization(font.capitalization());
    copy.setLetterSpacing(font.letterSpacingType(), font.letterSpacing());
    if (font.pointSizeF() > 0.0)
        copy.setPointSizeF(font.pointSizeF());
    copy.setStrikeOut(font.strikeOut());
    copy.setUnderline(font.underline());
    copy.setWordSpacing(font.wordSpacing());
    return copy;
}

} // namespace

TextLayer::TextLayer(Project *project)
    : MultiLayer(project)
{
    setUpProject(project);
    // The starting item; fromJson replaces it with the stored ones.
    appendItem(new TextLayerItem(QStringLiteral("Text"), this));
}

TextLayer::TextLayer(const QString &text, Project *project)
    : MultiLayer(project)
{
    setUpProject(project);
    // takeFont fills in just the family and variant properties. The remaining ones are read out of
    // the font below, so that they agree with m_font when rebuildFont later writes them back.
    takeFont(lastUsedFont());
    if (m_font.underline())
        m_fontStyles |= FontStyle_Underline;
    if (m_font.strikeOut())
        m_fontStyles |= FontStyle_Strikethrough;
    // The casts here and in rebuildFont need both enums to number their values as QFont does.
    m_capitalization = Capitalization(m_font.capitalization());
    m_letterSpacingMetric = SpacingType(m_font.letterSpacingType());
    // No absolute spacing is a spacing of its own; only a percentage of zero means unset.
    if (m_font.letterSpacing() > 0.0 || m_letterSpacingMetric == SpacingType_Absolute)
        m_letterSpacing = m_font.letterSpacing();
    if (m_font.wordSpacing() > 0.0)
        m_wordSpacing = m_font.wordSpacing();
    const QVariantMap &settings = textLayerRememberedSettings();
    if (settings.contains(QStringLiteral("color")))
        m_color = settings.value(QStringLiteral("color")).value<QColor>();
    if (settings.contains(QStringLiteral("lineSpacing")))
        m_lineSpacing = settings.value(QStringLiteral("lineSpacing")).toInt();
    if (settings.contains(QStringLiteral("hAlign")))
        m_alignment = HorizontalAlign(settings.value(QStringLiteral("hAlign")).toInt());
    if (settings.contains(QStringLiteral("vAlign")))
        m_verticalAlignment = VerticalAlign(settings.value(QStringLiteral("vAlign")).toInt());
    appendItem(new TextLayerItem(text, this));
}

TextLayer::TextLayer(const QString &text, const QFont &font, Project *project)
    : MultiLayer(project)
{
    setUpProject(project);
    takeFont(font);
    appendItem(new TextLayerItem(text, this));
}

TextLayer::~TextLayer()
{
    // QObject would cut this connection in its own destructor, after this class's members are
    // gone; a canvas change must not reach the layer by then.
    if (m_project)
        disconnect(m_project.data(), nullptr, this, nullptr);
}

void TextLayer::setUpProject(Project *project)
{
    m_project = project;
    if (project)
        connect(project, &Project::canvasSizeChanged, this, &TextLayer::updateSizeFromCanvas);
    // Unlocking is part of setting the layer up, so it is not announced. The sides of a text box
    // change independently, as the text grows in one direction or the other.
    const QSignalBlocker blocker(this);
    setScaleLocked(false);
}

void TextLayer::takeFont(const QFont &font)
{
    m_font = font;
    m_fontFamily = font.family();
    m_fontVariant = font.styleName();
}

// The layer font follows the properties; it is what other parts read as the layer's font.
void TextLayer::rebuildFont()
{
    // The point size is not handled here; fromJson sets it on m_font after this call.
    m_font.setFamily(m_fontFamily);
    m_font.setStyleName(m_fontVariant);
    m_font.setCapitalization(QFont::Capitalization(m_capitalization));
    m_font.setLetterSpacing(QFont::SpacingType(m_letterSpacingMetric), m_letterSpacing);
    m_font.setStrikeOut(m_fontStyles.testFlag(FontStyle_Strikethrough));
    m_font.setUnderline(m_fontStyles.testFlag(FontStyle_Underline));
    m_font.setWordSpacing(m_wordSpacing);
}

void TextLayer::rememberFont()
{
    // New text layers take the remembered font: one whose family this machine cannot draw would name a
    // family that is missing in every project they go into.
    if (!isUsableFontFamily(m_font.family()))
        return;
    textLayerRememberedFont() = m_font;
}

// The common end of the setters. Mark the layout as pending before calling it where the change can
// move or resize text, because layout returns at once otherwise. The new texture id keeps the old
// picture from being taken for the new one.
void TextLayer::notify()
{
    // Whoever hears of the change, the canvas's snapshot among them, reads the box through the scale
    // alone: it is laid out before anyone hears, so that every reader reads the same box.
    layout();
    newTextureId();
    emit stateChanged();
    emit renderChanged();
}

QSizeF TextLayer::canvasSize() const
{
    // A canvas without extent would turn the box's fraction of it into an infinite scale.
    if (const auto *project = qobject_cast<const Project *>(m_project.data()))
        return QSizeF(qMax(1, project->width()), qMax(1, project->height()));
    // Without a project the canvas counts as one pixel, so the scale equals the pixel size: a 300
    // x 40 box has scale 300 x 40.
    return QSizeF(1.0, 1.0);
}

void TextLayer::setSize(const QSize &size)
{
    if (size == m_size)
        return;
    // Stores the pixels as given and leaves the scale alone. Set after a scale, as
    // valuesChangedAlongWith orders them, it puts back the exact pixel size.
    m_size = size;
    notify();
}

void TextLayer::setSizeRestricted(bool restricted)
{
    if (restricted == m_sizeRestricted)
        return;
    m_sizeRestricted = restricted;
    // Switched off, the layout replaces the box with the text's own size. Switched on, a valid box
    // stays as it is and the text wraps inside it.
    m_layoutPending = true;
    notify();
}

void TextLayer::setFontFamily(const QString &family)
{
    if (family == m_fontFamily)
        return;
    m_fontFamily = family;
    // A style name belongs to its family, so the old one is dropped. valuesChangedAlongWith lists
    // the variant under the family for this reason.
    m_fontVariant.clear();
    m_font.setFamily(family);
    m_font.setStyleName(QString());
    rememberFont();
    m_layoutPending = true;
    notify();
}

void TextLayer::setFontVariant(const QString &variant)
{
    if (variant == m_fontVariant)
        return;
    m_fontVariant = variant;
    m_font.setStyleName(variant);
    rememberFont();
    m_layoutPending = true;
    notify();
}

void TextLayer::setFontStyles(FontStyles styles)
{
    if (styles == m_fontStyles)
        return;
    m_fontStyles = styles;
    // Both copies must change together: layoutFont draws from m_fontStyles, but drawingKey sees
    // the styles through m_font. If m_font lagged behind, renderImage would return the earlier
    // picture.
    m_font.setStrikeOut(styles.testFlag(FontStyle_Strikethrough));
    m_font.setUnderline(styles.testFlag(FontStyle_Underline));
    rememberFont();
    m_layoutPending = true;
    notify();
}

void TextLayer::setFontSize(double size)
{
    // A font cannot have a size of zero or below, nor an undefined one.
    if (!(size > 0.0) || !std::isfinite(size) || qFuzzyCompare(size, fontSize()))
        return;
    m_font.setPointSizeF(size);
    rememberFont();
    m_layoutPending = true;
    notify();
}

void TextLayer::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    // The picture is white on black whatever the colour is, so neither a layout nor a new texture
    // id is needed.
    m_color = color;
    textLayerRememberedSettings().insert(QStringLiteral("color"), color);
    emit stateChanged();
    emit renderChanged();
}

void TextLayer::setCapitalization(Capitalization capitalization)
{
    if (capitalization == m_capitalization)
        return;
    m_capitalization = capitalization;
    m_font.setCapitalization(QFont::Capitalization(capitalization));
    rememberFont();
    m_layoutPending = true;
    notify();
}

void TextLayer::setLetterSpacing(double spacing)
{
    // The comparison is relative to the smaller value, so against 0 just another 0 counts as equal
    // and a change from 0 is not lost.
    if (qFuzzyCompare(spacing, m_letterSpacing))
        return;
    m_letterSpacing = spacing;
    m_font.setLetterSpacing(QFont::SpacingType(m_letterSpacingMetric), spacing);
    rememberFont();
    m_layoutPending = true;
    notify();
}

void TextLayer::setLetterSpacingMetric(SpacingType metric)
{
    if (metric == m_letterSpacingMetric)
        return;
    m_letterSpacingMetric = metric;
    // A spacing in one metric means something else in the other: start from normal spacing.
    m_letterSpacing = metric == SpacingType_Absolute ? 0.0 : 100.0;
    m_font.setLetterSpacing(QFont::SpacingType(metric), m_letterSpacing);
    rememberFont();
    m_layoutPending = true;
    notify();
}

void TextLayer::setLineSpacing(int spacing)
{
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    // QFont has no line spacing, so this is remembered in the settings map and not through
    // rememberFont. It is a percentage, with 100 as the font's natural distance.
    textLayerRememberedSettings().insert(QStringLiteral("lineSpacing"), spacing);
    m_layoutPending = true;
    notify();
}

void TextLayer::setWordSpacing(double spacing)
{
    if (qFuzzyCompare(spacing, m_wordSpacing))
        return;
    m_wordSpacing = spacing;
    m_font.setWordSpacing(spacing);
    rememberFont();
    m_layoutPending = true;
    notify();
}

void TextLayer::setAlignment(HorizontalAlign alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    textLayerRememberedSettings().insert(QStringLiteral("hAlign"), int(alignment));
    m_layoutPending = true;
    notify();
}

void TextLayer::setVerticalAlignment(VerticalAlign alignment)
{
    if (alignment == m_verticalAlignment)
        return;
    m_verticalAlignment = alignment;
    textLayerRememberedSettings().insert(QStringLiteral("vAlign"), int(alignment));
    m_layoutPending = true;
    notify();
}

QString TextLayer::currentText() const
{
    return itemText(currentIndex());
}

QString TextLayer::itemText(int index) const
{
    // The cast relies on a text layer holding nothing but TextLayerItem objects. A null item gives
    // an empty string.
    const auto *entry = static_cast<TextLayerItem *>(item(index));
    return entry ? entry->text() : QString();
}

// Measures again even if nothing is pending. The result is the text's size, which for a restricted
// box means the box's width and the height the wrapped text needs, possibly more than the box has.
QSize TextLayer::updatedSize()
{
    m_layoutPending = true;
    layout();
    return m_textSize;
}

bool TextLayer::textFits()
{
    if (!m_sizeRestricted)
        return true;
    // Runs before place because a restricted layer without a valid box receives one here.
    updatedSize();
    // The device lends the layout its resolution only.
    QPixmap device(1, 1);
    const Placement placement = place(&device, layoutFont(), currentText(), m_size);
    // Both ends are checked because overflow depends on the alignment. Text 140 high in a box of
    // 100 starts at -20 when centred and at -40 when aligned to the bottom; aligned to the top it
    // starts at 0 and ends at 140. Splitting yields at least one paragraph, so there is a first
    // top.
    return placement.tops.front() >= 0 && placement.bottom <= m_size.height();
}

void TextLayer::setScale(const QVector2D &scale)
{
    const QVector2D stored = Layer::scale();
    if (stored.x() == scale.x() && stored.y() == scale.y())
        return;
    {
        // The base setter stays silent until m_size matches the new scale; the signals follow
        // once, after this block.
        const QSignalBlocker blocker(this);
        Layer::setScale(scale);
        // A side whose fraction of the canvas stays keeps its pixels, whatever set them.
        const QSize pixels = textLayerBoxPixels(canvasSize(), scale);
        const bool sized = m_size.isValid();
        // Suppose a box 333 wide on a canvas of 800, with scale 0.41625. Changing just the height
        // leaves the width at 333, without converting the fraction back to pixels.
        const QSize box(sized && scale.x() == stored.x() ? m_size.width() : pixels.width(),
                        sized && scale.y() == stored.y() ? m_size.height() : pixels.height());
        if (box != m_size) {
            // No layout is marked here: the box is part of drawingKey, so renderImage lays the
            // text out anew for the changed pixels.
            m_size = box;
            newTextureId();
        }
    }
    emit stateChanged();
    emit renderChanged();
}

void TextLayer::setEditing(bool editing)
{
    // The on-canvas editor shows the text while it edits; a new edit must not reuse an old texture.
    if (editing && isEditing())
        newTextureId();
    Layer::setEditing(editing);
}

int TextLayer::contentWidth() const
{
    // Layout is lazy, so even this const getter may update the box and the scale. It does so
    // without signals.
    const_cast<TextLayer *>(this)->layout();
    return m_size.width();
}

int TextLayer::contentHeight() const
{
    const_cast<TextLayer *>(this)->layout();
    return m_size.height();
}

void TextLayer::shownItemChanged()
{
    // Another item means another text, so the box is measured again. No signal is sent from here.
    m_layoutPending = true;
    layout();
}

void TextLayer::itemContentChanged()
{
    m_layoutPending = true;
    // Comes before the base class's part, so that whatever that sets off reads the new box.
    layout();
    MultiLayer::itemContentChanged();
}

// Names the values that setting the given property overwrites as a side effect, in the order they
// have to be written back. It must keep step with the setters: setFontFamily clears the variant
// and setLetterSpacingMetric resets the spacing.
QList<Layer::PropertyValue> TextLayer::valuesChangedAlongWith(const QByteArray &property)
{
    if (property == "fontFamily")
        return {{"fontVariant", m_fontVariant}};
    if (property == "letterSpacingMetric")
        return {{"letterSpacing", m_letterSpacing}};
    // The box as the layer shows it, laid out; its pixel size last, as the scale writes it truncated.
    // Auto drops a fixed box for the text's own; a new scale resizes the box.
    if (property == "sizeRestricted") {
        layout();
        return {{"scale", QVariant::fromValue(Layer::scale())}, {"size", m_size}};
    }
    if (property == "scale") {
        layout();
        return {{"size", m_size}};
    }
    return {};
}

void TextLayer::updateSizeFromCanvas(int width, int height)
{
    // A restricted box keeps its fraction of the canvas, a following box its pixels. Take a box of
    // 400 on a canvas that grows from 800 to 1600: the first becomes about 800 at scale 0.5, the
    // second stays 400 and the layout gives it scale 0.25.
    if (m_sizeRestricted) {
        const QSize box = textLayerBoxPixels(QSizeF(width, height), Layer::scale());
        if (box == m_size)
            return;
        m_size = box;
    } else {
        // The layout asks the project for its canvas size instead of using the arguments, so the
        // project must already hold the new size when it signals.
        m_layoutPending = true;
    }
    notify();
}

QJsonObject TextLayer::toJson() const
{
    // The box and the scale derived from it are worked out lazily; a layer that nothing has shown
    // yet would otherwise save a box it never had.
    const_cast<TextLayer *>(this)->layout();
    QJsonObject json = Layer::toJson();
    QJsonObject properties;
    properties.insert(QStringLiteral("fontFamily"), m_fontFamily);
    properties.insert(QStringLiteral("fontVariant"), m_fontVariant);
    properties.insert(QStringLiteral("fontSize"), fontSize());
    // Flag names joined by a bar. fromJson reads an empty string as no styles.
    properties.insert(QStringLiteral("fontStyles"), QString::fromLatin1(QMetaEnum::fromType<FontStyles>().valueToKeys(int(m_fontStyles))));
    properties.insert(QStringLiteral("size"), QJsonObject{{QStringLiteral("width"), m_size.width()}, {QStringLiteral("height"), m_size.height()}});
    properties.insert(QStringLiteral("sizeRestricted"), m_sizeRestricted);
    properties.insert(QStringLiteral("color"), QJsonObject{{QStringLiteral("r"), m_color.red()},
                                                           {QStringLiteral("g"), m_color.green()},
                                                           {QStringLiteral("b"), m_color.blue()},
                                                           {QStringLiteral("a"), m_color.alpha()}});
    // Enums are stored by name, so renaming a value breaks reading of existing files, while
    // renumbering it does not.
    properties.insert(QStringLiteral("capitalization"), textLayerEnumKey(m_capitalization));
    properties.insert(QStringLiteral("letterSpacing"), m_letterSpacing);
    properties.insert(QStringLiteral("letterSpacingMetric"), textLayerEnumKey(m_letterSpacingMetric));
    properties.insert(QStringLiteral("lineSpacing"), m_lineSpacing);
    properties.insert(QStringLiteral("wordSpacing"), m_wordSpacing);
    properties.insert(QStringLiteral("alignment"), textLayerEnumKey(m_alignment));
    properties.insert(QStringLiteral("verticalAlignment"), textLayerEnumKey(m_verticalAlignment));
    properties.insert(QStringLiteral("exportIndex"), exportIndex());
    properties.insert(QStringLiteral("exportMode"), textLayerEnumKey(exportMode()));
    QJsonArray itemArray;
    for (LayerItemPtr item : items()) {
        // The id goes with the text so that an item is still the same one after loading.
        itemArray.append(QJsonObject{{QStringLiteral("id"), item->id().toString()},
                                     {QStringLiteral("text"), static_cast<TextLayerItem *>(item)->text()}});
    }
    properties.insert(QStringLiteral("items"), itemArray);
    properties.insert(QStringLiteral("currentIndex"), currentIndex());
    json.insert(QStringLiteral("typeProperties"), properties);
    return json;
}

void TextLayer::fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager)
{
    Layer::fromJson(json, assetManager);
    const QJsonObject properties = json.value(QStringLiteral("typeProperties")).toObject();

    {
        // Listeners would otherwise see the starting item and the stored ones mixed; itemsChanged
        // is sent at the end instead.
        const QSignalBlocker blocker(this);
        const QJsonArray itemArray = properties.value(QStringLiteral("items")).toArray();
        for (const QJsonValue &element : itemArray) {
            const QJsonObject itemJson = element.toObject();
            auto *item = new TextLayerItem(itemJson.value(QStringLiteral("text")).toString(), this);
            item->setId(QUuid(itemJson.value(QStringLiteral("id")).toString()));
            appendItem(item);
        }
        if (itemArray.size() < itemCount()) {
            // The item the constructor made gives way to the stored ones.
            LayerItemPtr first = item(0);
            // Three stored items make four with the starting one, which sits at index 0. It is
            // deleted just when the list has really let go of it, since an item still listed would
            // leave a dangling pointer there.
            removeItem(first);
            if (indexOfItem(first) < 0)
                delete first;
        }
        // Has to follow the removal: until then the starting item shifts the stored ones up by
        // one.
        setCurrentIndex(properties.value(QStringLiteral("currentIndex")).toInt(0));
    }

    setExportIndex(properties.value(QStringLiteral("exportIndex")).toInt(0));
    setExportMode(JsonField::enumeration<ExportMode>(properties, QStringLiteral("exportMode"), All));

    const QJsonObject size = properties.value(QStringLiteral("size")).toObject();
    // A missing side reads as -1, which makes the size invalid. A side of 0 is valid and counts as
    // stored.
    m_size = QSize(JsonField::integer(size, QStringLiteral("width"), -1, -1, textLayerMaximumSide),
                   JsonField::integer(size, QStringLiteral("height"), -1, -1, textLayerMaximumSide));
    // Older files hold (-1, -1) for a layer that was saved before it was ever laid out: such a box
    // is laid out anew below instead of becoming a negative scale.
    const bool boxStored = m_size.isValid();
    if (boxStored) {
        const QSizeF canvas = canvasSize();
        const QSignalBlocker blocker(this);
        // Calls the base setter, because this class's own would work out m_size from the fraction
        // again and could change the stored pixels.
        Layer::setScale(QVector2D(float(m_size.width()) / float(canvas.width()), float(m_size.height()) / float(canvas.height())));
    } else {
        // Also clears a size with one bad side, such as 200 x -1, so that boxFor takes the text's
        // size.
        m_size = QSize();
    }

    m_sizeRestricted = properties.value(QStringLiteral("sizeRestricted")).toBool(false);
    m_fontFamily = properties.value(QStringLiteral("fontFamily")).toString();
    m_fontVariant = properties.value(QStringLiteral("fontVariant")).toString();
    // Zero stands for a missing or unusable size; the font then keeps the size it has.
    const double pointSize = JsonField::number(properties, QStringLiteral("fontSize"), 0.0, 0.0, 100000.0);
    const QString styles = properties.value(QStringLiteral("fontStyles")).toString();
    m_fontStyles = FontStyles();
    if (!styles.isEmpty()) {
        bool known = false;
        // One unknown name fails the whole string, so the layer then has no styles at all.
        const int value = QMetaEnum::fromType<FontStyles>().keysToValue(styles.toLatin1().constData(), &known);
        if (known)
            m_fontStyles = FontStyles(value);
    }
    const QJsonObject color = properties.value(QStringLiteral("color")).toObject();
    // Numbers out of range go to the nearest end, 300 to 255. A missing channel reads as 0, which
    // for alpha means fully transparent.
    m_color.setRed(qBound(0, color.value(QStringLiteral("r")).toInt(0), 255));
    m_color.setGreen(qBound(0, color.value(QStringLiteral("g")).toInt(0), 255));
    m_color.setBlue(qBound(0, color.value(QStringLiteral("b")).toInt(0), 255));
    m_color.setAlpha(qBound(0, color.value(QStringLiteral("a")).toInt(0), 255));
    m_capitalization = JsonField::enumeration<Capitalization>(properties, QStringLiteral("capitalization"), Capitalization_MixedCase);
    // Spacings are written as numbers with fractions: reading them as integers would turn
    // 112.5 % into 0 % and collapse the glyphs.
    m_letterSpacing = JsonField::number(properties, QStringLiteral("letterSpacing"), 0.0, -100000.0, 100000.0);
    m_letterSpacingMetric = JsonField::enumeration<SpacingType>(properties, QStringLiteral("letterSpacingMetric"), SpacingType_Percentage);
    m_lineSpacing = JsonField::integer(properties, QStringLiteral("lineSpacing"), 0, -100000, 100000);
    m_wordSpacing = JsonField::number(properties, QStringLiteral("wordSpacing"), 0.0, -100000.0, 100000.0);
    m_alignment = JsonField::enumeration<HorizontalAlign>(properties, QStringLiteral("alignment"), HAlign_Left);
    m_verticalAlignment = JsonField::enumeration<VerticalAlign>(properties, QStringLiteral("verticalAlignment"), VAlign_Top);

    // Loading counts as use: the next new text layer starts with the look of the layer read last.
    QVariantMap &settings = textLayerRememberedSettings();
    settings.insert(QStringLiteral("color"), m_color);
    settings.insert(QStringLiteral("lineSpacing"), m_lineSpacing);
    settings.insert(QStringLiteral("hAlign"), int(m_alignment));
    settings.insert(QStringLiteral("vAlign"), int(m_verticalAlignment));

    rebuildFont();
    if (pointSize > 0.0 && std::isfinite(pointSize))
        m_font.setPointSizeF(pointSize);

    // The family is reported but kept as stored, so saving on this machine does not lose it;
    // layoutFont picks what is drawn in its place.
    if (!isUsableFontFamily(m_fontFamily))
        emit fontNotLoadable(m_fontFamily);

    rememberFont();
    // A box that follows its text takes the size the text takes here, which is not the stored one where
    // the file comes from a machine with other fonts, or names a family this one draws in another face.
    m_layoutPending = true;
    layout();
    newTextureId();
    emit itemsChanged();
    emit stateChanged();
    emit renderChanged();
}

QFont TextLayer::lastUsedFont()
{
    return textLayerFontCopy(textLayerRememberedFont());
}

QVariantMap TextLayer::lastUsedSettings()
{
    return textLayerRememberedSettings();
}

QFont TextLayer::defaultFont()
{
    return QFont(QStringLiteral("Arial"), 32);
}

// Names are compared whole and by case: "Courier" is left out, "Courier New" is not.
QStringList TextLayer::unusableFontFamilies()
{
    static const QStringList families{
        QStringLiteral("8514oem"),       QStringLiteral("Adobe Blank"),    QStringLiteral("Fixedsys"),
        QStringLiteral("GB18030 Bitmap"), QStringLiteral("Small Fonts"),   QStringLiteral("Zapfino"),
        QStringLiteral("Courier"),       QStringLiteral("Modern"),         QStringLiteral("MS Serif"),
        QStringLiteral("MS Sans Serif"), QStringLiteral("Roman"),          QStringLiteral("Segoe UI Emoji"),
        QStringLiteral("Script"),        QStringLiteral("System"),         QStringLiteral("Terminal")};
    return families;
}

bool TextLayer::isUsableFontFamily(const QString &family)
{
    return FontFamilyAvailability::isAvailable(family) && !unusableFontFamilies().contains(family);
}

double TextLayer::pixelsToPoints(double pixels, int dpi)
{
    // The divisor is a whole number of at least 1, because anything below 72 dpi counts as 72. It
    // is 2 for 144 dpi and 4 for 300, so 40 pixels at 300 dpi give 10 points.
    return pixels / double(qMax(72, dpi) / 72);
}

// Layout and rendering

QFont TextLayer::layoutFont() const
{
    // Starts from a fresh font instead of a copy of m_font, because the family, weight and size
    // all differ from what the layer stores.
    QFont font;
    // A family the font configuration stands in for is drawn in the family standing in, whose styles the
    // text panel offers: the style chosen is that family's. The stored family stays as it is.
    const QString family = FontFamilyAvailability::drawnFamily(m_font.family());
    font.setFamily(family);
    const QFontDatabase database;
    if (database.hasFamily(family)) {
        const QString style = m_font.styleName();
        font.setStyleName(style);
        const int weight = database.weight(family, style);
        // The database answers -1 for a style it does not know, and setWeight accepts 0 to 99.
        if (weight >= 0 && weight <= 99)
            font.setWeight(weight);
        font.setItalic(database.italic(family, style));
    }
    // The font size is a size in canvas pixels.
    font.setPixelSize(qMax(1, int(m_font.pointSizeF())));
    font.setStrikeOut(m_fontStyles.testFlag(FontStyle_Strikethrough));
    font.setUnderline(m_fontStyles.testFlag(FontStyle_Underline));
    font.setCapitalization(m_font.capitalization());
    font.setWordSpacing(m_font.wordSpacing());
    font.setLetterSpacing(m_font.letterSpacingType(), m_font.letterSpacing());
    return font;
}

double TextLayer::lineDistance() const
{
    return QFontMetrics(m_font).lineSpacing() * double(m_lineSpacing) / 100.0;
}

// Lays out each paragraph separately, with its lines counted from its own top, and adds up the
// height of them all. The caller places the paragraphs. The device must outlive the returned
// layouts, which refer to it.
TextLayer::Paragraphs TextLayer::layoutParagraphs(QPaintDevice *device, const QFont &layoutFont, int width,
                                                   const QString &text) const
{
    Paragraphs result;
    const double distance = lineDistance();
    const double fontHeight = QFontMetrics(layoutFont).height();
    int bottom = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        auto layout = std::make_unique<QTextLayout>(paragraph, layoutFont, device);
        QTextOption option;
        option.setAlignment(Qt::Alignment(int(m_alignment)) | Qt::AlignTop);
        if (m_sizeRestricted)
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        // The layouts are measured and drawn after endLayout, which without the cache discards
        // most of the worked-out data.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        double lastY = 0.0;
        double lastHeight = 0.0;
        for (int k = 0;; ++k) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            // The extra pixel leaves room for a line whose exact width is a fraction above the
            // whole number measured for it.
            line.setLineWidth(width + 1);
            lastY = k * distance;
            line.setPosition(QPointF(0.0, lastY));
            lastHeight = line.height();
        }
        layout->endLayout();
        bottom = int(distance - fontHeight + int(lastY + lastHeight + bottom));
        result.layouts.push_back(std::move(layout));
    }
    result.height = int(bottom - (distance - fontHeight));
    return result;
}

// Brings m_textSize, and for a following box also m_size and the scale, up to date with the
// current text. It costs nothing when no layout is pending, so getters can call it freely.
void TextLayer::layout()
{
    if (!m_layoutPending)
        return;
    const Box box = boxFor(currentText());
    m_textSize = box.textSize;
    if (box.followsText) {
        m_size = box.size;
        const QSignalBlocker blocker(this);
        // The base setter with signals off: this class's setScale would derive m_size from the
        // fraction again, and a getter that sets off a layout must not announce a change.
        Layer::setScale(box.scale);
    }
    m_layoutPending = false;
}

// Works out the box for a text without changing the layer, so that itemView can ask about items
// that are not shown. The given canvas affects the scale alone, not the pixel size.
TextLayer::Box TextLayer::boxFor(const QString &text, const QSizeF &canvasOfView) const
{
    const QFont font = layoutFont();
    // Measures with line breaks honoured: the width is that of the longest line.
    const QSize measured = QFontMetrics(font).size(0, text);
    // Percentage letter spacing below 100 widens a following box by 0.3 % per missing point. At 80
    // a measured 210 becomes int(210 * 1.06), which is 222.
    int width = measured.width();
    int height = measured.height();
    Box box;
    // A restricted layer that has no valid box yet takes its first one from the text.
    box.followsText = !m_sizeRestricted || !m_size.isValid();
    if (!box.followsText) {
        // The width is fixed, so the wrapped height must come from a real layout. It goes into
        // textSize; the box itself keeps its own height.
        width = m_size.width();
        QPixmap device(qMax(1, width), qMax(1, height));
        height = layoutParagraphs(&device, font, width, text).height;
    } else {
        // Tight letter spacing lets glyphs overhang the measured advance; widen the box for them.
        if (m_letterSpacingMetric == SpacingType_Percentage && m_letterSpacing < 100.0)
            width = int(width * (1.0 + (100.0 - m_letterSpacing) * 0.003));
        // The metrics know the natural line distance alone, so another spacing needs a layout to
        // find the height.
        if (m_lineSpacing != 100) {
            QPixmap device(qMax(1, width), qMax(1, height));
            height = layoutParagraphs(&device, font, width, text).height;
        }
    }
    box.textSize = QSize(width, height);
    if (box.followsText) {
        box.size = box.textSize;
        // An empty canvas argument means the project's own canvas.
        const QSizeF canvas = canvasOfView.isEmpty() ? canvasSize() : canvasOfView;
        box.scale = QVector2D(float(width) / float(canvas.width()), float(height) / float(canvas.height()));
    } else {
        box.size = m_size;
        box.scale = Layer::scale();
    }
    return box;
}

// Draws the current text, or returns the last picture when its key still matches. The null image
// during editing leaves the text to the on-canvas editor, and the cache stays untouched.
QImage TextLayer::renderImage(int canvasWidth, int canvasHeight)
{
    const QString text = currentText();
    if (isEditing() || text.isEmpty())
        return QImage();
    // The box comes from the scale and the canvas passed in, not from m_size, so a render at
    // another canvas size gets a box in proportion.
    const QSize box = textLayerBoxPixels(QSizeF(canvasWidth, canvasHeight), Layer::scale());
    const QString key = drawingKey(text, box);
    if (key == m_drawnKey)
        return m_drawn;

    // The cache is emptied first, so a drawing that fails leaves no old picture behind and the
    // next call tries again.
    m_drawnKey.clear();
    m_drawn = QImage();
    const QImage image = drawText(text, box);
    if (image.isNull())
        return QImage();
    m_drawnKey = key;
    m_drawn = image;
    // Other pixels than the last snapshot's: the render must not take them for the ones it holds.
    newTextureId();
    return image;
}

// Describes any item as it would look when shown, leaving the layer's box, cache and texture id
// alone.
MultiLayer::ItemView TextLayer::itemView(int index, const QSize &canvas, bool withImage) const
{
    const QString text = itemText(index);
    // A relaid output's job lays the text out on its own canvas size.
    const Box box = boxFor(text, QSizeF(canvas));
    ItemView view;
    view.contentWidth = box.size.width();
    view.contentHeight = box.size.height();
    view.scale = box.scale;
    const QSize pixels = textLayerBoxPixels(QSizeF(canvas), box.scale);
    // Derived from the layer's id and the drawing key: the same picture gets the same id on each
    // call, and any change in the key gives another.
    view.textureId = QUuid::createUuidV5(id(), drawingKey(text, pixels));
    if (withImage && !text.isEmpty())
        view.image = drawText(text, pixels);
    return view;
}

// Whatever changes the pixels that drawText makes has to be part of this key; a property left out
// would have renderImage return an outdated picture. The colour is absent because drawText does
// not use it.
QString TextLayer::drawingKey(const QString &text, const QSize &box) const
{
    // The text goes last: every field before it has a fixed form, so two different layers can
    // never share a key.
    const QChar separator(0x1f);
    return QString::number(box.width()) + separator + QString::number(box.height()) + separator + m_font.key()
        + separator + QChar(int(m_alignment)) + QChar(int(m_verticalAlignment)) + QChar(int(m_capitalization))
        + QChar(m_sizeRestricted ? '1' : '0') + separator + QString::number(m_lineSpacing) + separator
        + QString::number(m_letterSpacing, 'g', 6) + separator + QString::number(m_wordSpacing) + separator + text;
}

// Lays the text out and finds where each paragraph starts in the box. textFits and drawText both
// use it, so the check and the drawing agree on positions.
TextLayer::Placement TextLayer::place(QPaintDevice *device, const QFont &layoutFont, const QString &text,
                                      const QSize &box) const
{
    Placement placement;
    placement.paragraphs = layoutParagraphs(device, layoutFont, box.width(), text);
    int y = 0;
    // Text 61 high in a box of 100 starts at 19 when centred. Text taller than the box gives a
    // negative start, which textFits looks for.
    if (m_verticalAlignment == VAlign_Center)
        y = int(float(box.height() - placement.paragraphs.height) * 0.5f);
    else if (m_verticalAlignment == VAlign_Bottom)
        y = box.height() - placement.paragraphs.height;

    const double distance = lineDistance();
    const double normalDistance = QFontMetrics(m_font).lineSpacing();
    const std::size_t count = placement.paragraphs.layouts.size();
    for (std::size_t i = 0; i < count; ++i) {
        placement.tops.push_back(y);
        // Uses the layout's real height, so a wrapped paragraph pushes the next one down by all
        // its lines.
        const double bottom = placement.paragraphs.layouts[i]->boundingRect().height() + y;
        // The last line's glyphs reach into the pixel row its bottom falls in.
        placement.bottom = int(std::ceil(bottom));
        y = int(bottom);
        // Adds the part of the line distance that goes beyond the natural one. With natural
        // spacing 40 and a setting of 150, a paragraph ending at 40 puts the next at 60; at 100
        // nothing is added.
        if (i + 1 < count)
            y = int(distance - normalDistance + y);
    }
    return placement;
}

// Makes the box-sized picture with the text in white on black, or a null image if the box has no
// area. It reads the layer without changing it; keeping the result is up to renderImage.
QImage TextLayer::drawText(const QString &text, const QSize &box) const
{
    if (box.width() <= 0 || box.height() <= 0)
        return QImage();
    QImage image(box, QImage::Format_Grayscale8);
    // A null image here means the pixels could not be allocated, and a painter cannot work on it.
    if (image.isNull()) {
        LOG_WARNING("project") << QStringLiteral("Text layer") << name() << QStringLiteral("box too large to render:") << box;
        return QImage();
    }
    image.fill(Qt::black);

    const QFont font = layoutFont();
    // Gives the layout a device to measure for; the text itself is painted on the image.
    QPixmap device = QPixmap::fromImage(image);
    const Placement placement = place(&device, font, text, box);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(font);
    for (std::size_t i = 0; i < placement.paragraphs.layouts.size(); ++i)
        placement.paragraphs.layouts[i]->draw(&painter, QPointF(0.0, placement.tops[i]));
    // The painter has to let go of the image before it is handed to the caller.
    painter.end();
    return image;
}

} // namespace Project
