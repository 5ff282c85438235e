/*
 * Holds the theme's colours, fonts and base size, and turns a style sheet template with @color-,
 * @size() and @font- tokens into text that Qt can apply. The theme tables have to be filled before
 * the template is processed, as the tokens are looked up in them. A change of scale reads and
 * processes the whole template again, then announces it through StyleHelperNotifications, so that
 * listeners can fetch the new sheet and sizes. One shared instance is made on first use and can be
 * replaced.
 */
#include "ui/shell/StyleHelper.h"

#include "app/Log.h"
#include "ui/shell/StyleHelperNotifications.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

// The leading colon marks a Qt resource path, which can be opened only after registerResources has
// run.
const QString StyleHelper::defaultStyleSheetPath = QStringLiteral(":/stylesheet/stylesheet.qss");

// Resources compiled into a static library are only linked when something refers to them.
static void styleHelperInitResources()
{
    // The macro declares an external function, so it must stand in a function outside any
    // namespace; that is why this one is static instead of being in the unnamed namespace below.
    Q_INIT_RESOURCE(shell);
}

namespace {

// Returns the slot itself by reference, so that shared() and setShared() work on the same pointer,
// which is constructed at the first call.
std::shared_ptr<StyleHelper> &styleHelperSharedInstance()
{
    static std::shared_ptr<StyleHelper> instance;
    return instance;
}

template <typename Key>
QString styleHelperKeyName(Key key)
{
    return QString::fromLatin1(QMetaEnum::fromType<Key>().valueToKey(static_cast<int>(key)));
}

// Replaces every "token + one non-alphanumeric character" with "value + that character", so a token
// never matches the start of a longer one ("@color-menuforeground" inside "...disabled").
QString styleHelperReplaceToken(QString text, const QString &token, const QString &value)
{
    const QRegularExpression pattern(QStringLiteral("(") + QRegularExpression::escape(token) +
                                     QStringLiteral(")([^a-zA-Z0-9]{1})"));
    // The set keeps each distinct occurrence once, for example "@color-error;" and "@color-error "
    // with a space, because one replace call already changes all its copies in the text. The last
    // character of the occurrence is put back after the value.
    QSet<QString> matched;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        matched.insert(it.next().captured(0));
    for (const QString &occurrence : qAsConst(matched))
        text.replace(occurrence, value + occurrence.right(1));
    return text;
}

// Whether the token at position is the value of a font size: of "font-size" or of the "font" shorthand.
bool styleHelperIsFontSize(const QString &text, int position)
{
    // Walks back to the nearest semicolon or brace, or to the start of the text. In "QLabel {
    // font-size: @size(1)" the declaration becomes " font-size: ", whose part before the colon,
    // trimmed, is the property name.
    int start = position;
    while (start > 0 && !QStringLiteral(";{}").contains(text.at(start - 1)))
        --start;
    const QString declaration = text.mid(start, position - start);
    const int colon = declaration.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString property = declaration.left(colon).trimmed().toLower();
    return property == QLatin1String("font-size") || property == QLatin1String("font");
}

} // namespace

// The order matters: the resources must be registered before the default sheet is opened, and the
// pixel ratio and theme must be set before processStyles computes sizes and colours from them.
// Without a GUI application the pixel ratio keeps its initial value.
StyleHelper::StyleHelper(const QString &styleSheetPath)
    : m_styleSheetPath(styleSheetPath)
{
    registerResources();
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_devicePixelRatio = application->devicePixelRatio();
    fillTheme();
    processStyles();
}

void StyleHelper::fillTheme()
{
    m_baseSize = 16;
    m_fonts[FontKey::Default] = QStringLiteral("Segoe UI");
    m_fonts[FontKey::Heading] = QStringLiteral("Segoe UI");

    // processText asks for the colour of each ColorKey enumerator, so a new key needs an entry
    // here; without one it is logged and shows as red.
    m_colors = {
        {ColorKey::Error, QColor(204, 43, 43, 255)},
        {ColorKey::Warning, QColor(255, 218, 91, 255)},
        {ColorKey::SelectionBackground, QColor(100, 100, 100, 255)},
        {ColorKey::SelectionForeground, QColor(255, 255, 255, 255)},
        {ColorKey::FocusBackground, QColor(50, 132, 230, 255)},
        {ColorKey::FocusBorder, QColor(0, 109, 246, 255)},
        {ColorKey::FocusForeground, QColor(255, 255, 255, 255)},
        {ColorKey::WindowBackgroundLight, QColor(48, 48, 48, 255)},
        {ColorKey::WindowBackgroundDark, QColor(24, 24, 24, 255)},
        {ColorKey::MenuBackground, QColor(255, 255, 255, 255)},
        {ColorKey::MenuBorder, QColor(24, 24, 24, 255)},
        {ColorKey::MenuSelection, QColor(230, 230, 230, 255)},
        {ColorKey::MenuForeground, QColor(36, 36, 36, 255)},
        {ColorKey::MenuForegroundDisabled, QColor(143, 143, 143, 255)},
        {ColorKey::MenuScrollBar, QColor(143, 143, 143, 255)},
        {ColorKey::TooltipBackground, QColor(219, 219, 219, 255)},
        {ColorKey::TooltipForeground, QColor(10, 10, 10, 255)},
        {ColorKey::HeadingForeground, QColor(219, 219, 219, 255)},
        {ColorKey::LabelForeground, QColor(143, 143, 143, 255)},
        {ColorKey::WidgetBackgroundDark, QColor(36, 36, 36, 255)},
        {ColorKey::WidgetBackgroundMid, QColor(60, 60, 60, 255)},
        {ColorKey::WidgetBackgroundLight, QColor(72, 72, 72, 255)},
        {ColorKey::WidgetForeground, QColor(219, 219, 219, 255)},
        {ColorKey::WidgetForegroundDisabled, QColor(135, 135, 135, 255)},
        {ColorKey::WidgetShadow, QColor(0, 0, 0, 50)},
        {ColorKey::WidgetLightBackground, QColor(250, 250, 250, 255)},
        {ColorKey::WidgetLightBackgroundDark, QColor(240, 240, 240, 255)},
        {ColorKey::WidgetLightBorder, QColor(216, 216, 216, 255)},
        {ColorKey::WidgetLightText, QColor(36, 36, 36, 255)},
        {ColorKey::WidgetLightDisabled, QColor(180, 180, 180, 255)},
        {ColorKey::ViewerBackground, QColor(0, 0, 0, 255)},
        {ColorKey::MessageBarBackground, QColor(250, 235, 204, 255)},
        {ColorKey::MessageBarForeground, QColor(138, 109, 59, 255)},
        {ColorKey::MessageBarDisabled, QColor(218, 186, 130, 255)},
    };

    // Links in rich text take the theme's blue.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Starting from the current palette leaves its other roles as they are. The colour comes
        // from m_colors, so this has to follow the table above.
        QPalette palette = QGuiApplication::palette();
        palette.setBrush(QPalette::All, QPalette::Link, QBrush(m_colors.value(ColorKey::FocusBackground)));
        QGuiApplication::setPalette(palette);
    }
}

QColor StyleHelper::color(ColorKey key) const
{
    const auto it = m_colors.constFind(key);
    if (it == m_colors.constEnd()) {
        LOG_CRITICAL_ALWAYS("ui_stylehelper") << "Color not defined for" << styleHelperKeyName(key);
        return QColor(Qt::red);
    }
    return it.value();
}

QString StyleHelper::font(FontKey key) const
{
    const auto it = m_fonts.constFind(key);
    if (it == m_fonts.constEnd()) {
        LOG_CRITICAL_ALWAYS("ui_stylehelper") << "Font not defined for" << styleHelperKeyName(key);
        return QStringLiteral("Arial");
    }
    return it.value();
}

// Converts theme units to Qt's pixels, unrounded. With a base of 16, 1.5 units at a pixel ratio of
// 2 and a DPI scale of 1.5 give 16 * 1.5 / 2 * 1.5 = 18.
double StyleHelper::size(double units) const
{
    return m_baseSize * units / m_devicePixelRatio * m_dpiScale;
}

double StyleHelper::dpiScale() const
{
    return m_dpiScale;
}

double StyleHelper::devicePixelRatio() const
{
    return m_devicePixelRatio;
}

void StyleHelper::setDpiScale(double scale)
{
    if (scale == m_dpiScale)
        return;
    m_dpiScale = scale;
    processStyles();
}

// Stores both values before processing once, so listeners get a single update and never see a new
// scale paired with the old ratio.
void StyleHelper::setDpiScales(double scale, double devicePixelRatio)
{
    if (scale == m_dpiScale && devicePixelRatio == m_devicePixelRatio)
        return;
    m_dpiScale = scale;
    m_devicePixelRatio = devicePixelRatio;
    processStyles();
}

QString StyleHelper::styleSheet() const
{
    return m_styleSheet;
}

// A path that names no file keeps the previous sheet and sends no signal, while a file that cannot
// be opened clears the sheet and still signals. With an empty path there is no sheet to process,
// but the signal goes out because size() may have changed.
void StyleHelper::processStyles()
{
    LOG_INFO("ui_stylehelper") << "Processing styles, DPI is" << m_dpiScale << "and Qt DPI" << m_devicePixelRatio;

    if (!m_styleSheetPath.isEmpty()) {
        if (!QFileInfo::exists(m_styleSheetPath)) {
            LOG_CRITICAL_ALWAYS("ui_stylehelper") << "Stylesheet at" << m_styleSheetPath << "does not exist.";
            return;
        }
        QFile file(m_styleSheetPath);
        if (!file.open(QIODevice::ReadOnly)) {
            LOG_CRITICAL_ALWAYS("ui_stylehelper")
                << "Stylesheet at" << m_styleSheetPath << "cannot be read:" << file.errorString();
            m_styleSheet.clear();
        } else {
            m_styleSheet = processText(QString::fromUtf8(file.readAll()));
        }
    }
    emit StyleHelperNotifications::instance()->updated();
}

// Each pass works on the result of the one before: colours, sizes, fonts, and last a check for
// tokens that none of them replaced.
QString StyleHelper::processText(const QString &input) const
{
    QString text = input;

    const QMetaEnum colorKeys = QMetaEnum::fromType<ColorKey>();
    for (int i = 0; i < colorKeys.keyCount(); ++i) {
        const auto key = static_cast<ColorKey>(colorKeys.value(i));
        const QColor c = color(key);
        // Alpha is written on the 0 to 255 scale of QColor, so WidgetShadow becomes "rgba(0, 0, 0,
        // 50)".
        const QString value = c.alpha() == 0 ? QStringLiteral("transparent")
                                             : QStringLiteral("rgba(%1, %2, %3, %4)")
                                                   .arg(c.red())
                                                   .arg(c.green())
                                                   .arg(c.blue())
                                                   .arg(c.alpha());
        // Tokens are the enumerator names in lower case: WindowBackgroundDark is written
        // "@color-windowbackgrounddark" in the template.
        text = styleHelperReplaceToken(text, QStringLiteral("@color-") + QString::fromLatin1(colorKeys.key(i)).toLower(),
                                       value);
    }

    // Only digits and dots are accepted between the parentheses; "@size(-1)" stays in the text and
    // is logged below as "@size".
    static const QRegularExpression sizePattern(QStringLiteral("@size\\(([\\.0-9]+)\\)"));
    // The result is built in a separate string because the match positions refer to the unchanged
    // text; copied marks how far that text has been taken over.
    QString sized;
    int copied = 0;
    auto sizeMatches = sizePattern.globalMatch(text);
    while (sizeMatches.hasNext()) {
        const QRegularExpressionMatch match = sizeMatches.next();
        // At a ratio and scale of 1, "@size(0.8)" is 12.8 pixels: a font size becomes 13px, any
        // other length 12.8px. A font size never falls below 1px.
        const double pixels = size(match.captured(1).toDouble());
        // Qt's style sheets take a pixel font size as a whole number only and drop any other, so a
        // font size rounds to the nearest pixel; other lengths keep their exact value.
        const QString value = styleHelperIsFontSize(text, match.capturedStart())
                                  ? QString::number(qMax(1, qRound(pixels)))
                                  : QString::number(pixels, 'g', 6);
        sized += text.midRef(copied, match.capturedStart() - copied);
        sized += value + QStringLiteral("px");
        copied = match.capturedEnd();
    }
    // Takes over what follows the last match, or the whole text when there was none.
    sized += text.midRef(copied);
    text = sized;

    const QMetaEnum fontKeys = QMetaEnum::fromType<FontKey>();
    for (int i = 0; i < fontKeys.keyCount(); ++i) {
        const auto key = static_cast<FontKey>(fontKeys.value(i));
        // The family name goes in as it is, without quotes.
        text = styleHelperReplaceToken(text, QStringLiteral("@font-") + QString::fromLatin1(fontKeys.key(i)).toLower(),
                                       font(key));
    }

    // Anything that still looks like a token is only reported; it remains in the returned text.
    static const QRegularExpression leftover(QStringLiteral("@[-a-zA-Z0-9_]+"));
    auto leftovers = leftover.globalMatch(text);
    while (leftovers.hasNext())
        LOG_CRITICAL_ALWAYS("ui_stylehelper") << "Unprocessed token" << leftovers.next().captured(0);

    return text;
}

QString StyleHelper::highDpiImagePath(const QString &path, double scale, double maximumScale, double *foundScale)
{
    if (foundScale)
        *foundScale = 1.0;
    if (scale <= 1.0)
        return path;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? path : path.left(dot);
    const QString extension = dot < 0 ? QString() : path.mid(dot);
    for (double n = qMin(std::floor(scale * 2.0) / 2.0, maximumScale); n > 1.0; n -= 0.5) {
        // The three parts are filled in by one arg call, so a percent sign and digit inside the
        // path are not taken for a placeholder.
        const QString candidate = QStringLiteral("%1@%2x%3").arg(stem, QString::number(n, 'g'), extension);
        if (QFileInfo::exists(candidate)) {
            if (foundScale)
                *foundScale = n;
            return candidate;
        }
    }
    return path;
}

void StyleHelper::registerResources()
{
    // The initialiser of a local static runs once, however many helpers are constructed.
    static const bool registered = (styleHelperInitResources(), true);
    Q_UNUSED(registered)
}

// Returns a copy of the pointer, so a caller that keeps it still has a valid helper after
// setShared puts another in its place.
std::shared_ptr<StyleHelper> StyleHelper::shared()
{
    std::shared_ptr<StyleHelper> &instance = styleHelperSharedInstance();
    if (!instance)
        instance = std::make_shared<StyleHelper>(defaultStyleSheetPath);
    return instance;
}

// Passing null drops the current helper, and the next shared() call makes a default one. No update
// signal is sent from here.
void StyleHelper::setShared(std::shared_ptr<StyleHelper> styleHelper)
{
    styleHelperSharedInstance() = std::move(styleHelper);
}
