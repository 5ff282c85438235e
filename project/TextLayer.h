#pragma once

// Headers that name "Project::" inside the namespace come before the class of that name.
#include "project/AssetNotifications.h"

#include "project/MultiLayer.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class QPaintDevice;
class QTextLayout;

namespace Project {

class Project;

// A layer that shows text. Its items are texts, the current one shown; font, spacing, alignment
// and the text box belong to the layer. The box is kept in canvas pixels and expressed through the
// layer's scale as its fraction of the canvas: an unrestricted box follows the laid-out text, a
// restricted one keeps its size and the text wraps inside it.
class TextLayer : public MultiLayer
{
    Q_OBJECT
    Q_PROPERTY(QSize size READ size WRITE setSize NOTIFY stateChanged)
    Q_PROPERTY(bool sizeRestricted READ sizeRestricted WRITE setSizeRestricted NOTIFY stateChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY stateChanged)
    Q_PROPERTY(QString fontVariant READ fontVariant WRITE setFontVariant NOTIFY stateChanged)
    Q_PROPERTY(FontStyles fontStyles READ fontStyles WRITE setFontStyles NOTIFY stateChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY stateChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY stateChanged)
    Q_PROPERTY(Capitalization capitalization READ capitalization WRITE setCapitalization NOTIFY stateChanged)
    Q_PROPERTY(double letterSpacing READ letterSpacing WRITE setLetterSpacing NOTIFY stateChanged)
    Q_PROPERTY(SpacingType letterSpacingMetric READ letterSpacingMetric WRITE setLetterSpacingMetric NOTIFY stateChanged)
    Q_PROPERTY(double lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY stateChanged)
    Q_PROPERTY(double wordSpacing READ wordSpacing WRITE setWordSpacing NOTIFY stateChanged)
    Q_PROPERTY(HorizontalAlign alignment READ alignment WRITE setAlignment NOTIFY stateChanged)
    Q_PROPERTY(VerticalAlign verticalAlignment READ verticalAlignment WRITE setVerticalAlignment NOTIFY stateChanged)

public:
    enum Capitalization {
        Capitalization_MixedCase = QFont::MixedCase,
        Capitalization_Uppercase = QFont::AllUppercase,
        Capitalization_Lowercase = QFont::AllLowercase,
        Capitalization_SmallCaps = QFont::SmallCaps,
        Capitalization_Capitalize = QFont::Capitalize,
    };
    Q_ENUM(Capitalization)

    enum SpacingType {
        SpacingType_Percentage = QFont::PercentageSpacing,
        SpacingType_Absolute = QFont::AbsoluteSpacing,
    };
    Q_ENUM(SpacingType)

    // Only underline and strike-through reach the font; the faux styles are kept and saved.
    enum FontStyle {
        FontStyle_FauxBold = 1,
        FontStyle_FauxItalic = 2,
        FontStyle_Underline = 4,
        FontStyle_Strikethrough = 8,
    };
    Q_DECLARE_FLAGS(FontStyles, FontStyle)
    Q_FLAG(FontStyles)

    enum HorizontalAlign {
        HAlign_Left = Qt::AlignLeft,
        HAlign_Center = Qt::AlignHCenter,
        HAlign_Right = Qt::AlignRight,
        HAlign_Justify = Qt::AlignJustify,
    };
    Q_ENUM(HorizontalAlign)

    enum VerticalAlign {
        VAlign_Top = Qt::AlignTop,
        VAlign_Center = Qt::AlignVCenter,
        VAlign_Bottom = Qt::AlignBottom,
    };
    Q_ENUM(VerticalAlign)

    // The paragraphs of a text laid out for drawing, and their measured height.
    struct Paragraphs
    {
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        int height = 0;
    };

    // For pasting: a default font and one item "Text"; the pasted record sets the rest.
    explicit TextLayer(Project *project);
    // A new layer in the look of the last edited one.
    TextLayer(const QString &text, Project *project);
    // The given font, no styles and no remembered settings.
    TextLayer(const QString &text, const QFont &font, Project *project);
    ~TextLayer() override;

    QSize size() const { return m_size; }
    void setSize(const QSize &size);
    bool sizeRestricted() const { return m_sizeRestricted; }
    void setSizeRestricted(bool restricted);
    QString fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString &family);
    QString fontVariant() const { return m_fontVariant; }
    void setFontVariant(const QString &variant);
    FontStyles fontStyles() const { return m_fontStyles; }
    void setFontStyles(FontStyles styles);
    double fontSize() const { return m_font.pointSizeF(); }
    void setFontSize(double size);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    Capitalization capitalization() const { return m_capitalization; }
    void setCapitalization(Capitalization capitalization);
    double letterSpacing() const { return m_letterSpacing; }
    void setLetterSpacing(double spacing);
    SpacingType letterSpacingMetric() const { return m_letterSpacingMetric; }
    void setLetterSpacingMetric(SpacingType metric);
    int lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(int spacing);
    double wordSpacing() const { return m_wordSpacing; }
    void setWordSpacing(double spacing);
    HorizontalAlign alignment() const { return m_alignment; }
    void setAlignment(HorizontalAlign alignment);
    VerticalAlign verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(VerticalAlign alignment);

    QFont font() const { return m_font; }
    QString currentText() const;
    // Lays out again and returns the size of the text.
    QSize updatedSize();
    QSize textSize() const { return m_textSize; }
    // Whether every line of the text shown is drawn whole in the box, judged on the box's pixels and the
    // places the drawing gives the lines, laid out again; a box that follows its text always holds it.
    bool textFits();

    // Lays the text out when something changed since the last layout.
    void layout();
    // White text on black at one pixel per canvas pixel of the box; null while the text is edited
    // on the canvas or empty. The layer keeps its last image, shared with the snapshot that asked for
    // it: a request in the same state gets it again under the same texture id.
    Q_INVOKABLE QImage renderImage(int canvasWidth, int canvasHeight);
    Paragraphs layoutParagraphs(QPaintDevice *device, const QFont &layoutFont, int width, const QString &text) const;
    // Distance between line tops at the layer's line spacing.
    double lineDistance() const;
    QFont layoutFont() const;

    void setScale(const QVector2D &scale) override;
    void setEditing(bool editing) override;
    int contentWidth() const override;
    int contentHeight() const override;
    int scaledWidth() const override { return contentWidth(); }
    int scaledHeight() const override { return contentHeight(); }
    LayerType type() const override { return Text; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager) override;
    void itemContentChanged() override;
    QList<PropertyValue> valuesChangedAlongWith(const QByteArray &property) override;
    ItemView itemView(int index, const QSize &canvas, bool withImage) const override;

    static QFont lastUsedFont();
    static QVariantMap lastUsedSettings();
    static QFont defaultFont();
    static QStringList unusableFontFamilies();
    // Whether text in the family can be drawn as stored: installed or stood in for by an installed family
    // of the same metrics, and not among the unusable ones.
    static bool isUsableFontFamily(const QString &family);
    // A dpi below 72 counts as 72.
    static double pixelsToPoints(double pixels, int dpi);

signals:
    void fontNotLoadable(QString name);

public slots:
    void updateSizeFromCanvas(int width, int height);

protected:
    // An unrestricted box fits the text shown after every change of the item shown, before the change
    // is announced: the canvas and every output read the box as it is then.
    void shownItemChanged() override;

private:
    // The box a text takes in this layer: an unrestricted box (or a restricted one that never had a
    // size) follows the text, and the layer's scale with it.
    struct Box
    {
        QSize textSize;
        QSize size;
        QVector2D scale;
        bool followsText = false;
    };

    // The box of the text on a canvas of that size (the layer's own canvas when none is given): a box
    // that follows the text keeps its pixel size and takes its fraction of that canvas; a fixed box
    // keeps its fraction of the canvas.
    Box boxFor(const QString &text, const QSizeF &canvas = QSizeF()) const;
    // The paragraphs of a text laid out in a box of those pixels, and the row at which each is drawn.
    struct Placement
    {
        Paragraphs paragraphs;
        std::vector<int> tops;
        // The row below the last paragraph drawn.
        int bottom = 0;
    };

    Placement place(QPaintDevice *device, const QFont &layoutFont, const QString &text, const QSize &box) const;
    // What the text's coverage in a box of those pixels depends on: equal keys draw equal images.
    QString drawingKey(const QString &text, const QSize &box) const;
    // Null when the box is empty or too large to draw.
    QImage drawText(const QString &text, const QSize &box) const;
    QString itemText(int index) const;
    void setUpProject(Project *project);
    void takeFont(const QFont &font);
    void rebuildFont();
    void rememberFont();
    void notify();
    QSizeF canvasSize() const;

    QSize m_size;
    bool m_sizeRestricted = false;
    QString m_fontFamily;
    QString m_fontVariant;
    FontStyles m_fontStyles;
    QColor m_color = Qt::white;
    Capitalization m_capitalization = Capitalization_MixedCase;
    double m_letterSpacing = 100.0;
    SpacingType m_letterSpacingMetric = SpacingType_Percentage;
    int m_lineSpacing = 100;
    double m_wordSpacing = 0.0;
    HorizontalAlign m_alignment = HAlign_Left;
    VerticalAlign m_verticalAlignment = VAlign_Top;
    QFont m_font;
    QSize m_textSize;
    bool m_layoutPending = true;
    QPointer<QObject> m_project;
    // The last image renderImage drew and the drawing key it drew it for.
    QString m_drawnKey;
    QImage m_drawn;
};

} // namespace Project

Q_DECLARE_OPERATORS_FOR_FLAGS(Project::TextLayer::FontStyles)
