#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

// The program's theme: named colours and fonts, the DPI-scaled size unit (16 pixels at scale 1) and
// the application style sheet with its "@color-...", "@font-..." and "@size(...)" tokens replaced.
// Widgets that size themselves recompute on StyleHelperNotifications::updated.
class StyleHelper
{
    Q_GADGET

public:
    enum class ColorKey {
        Error,
        Warning,
        SelectionBackground,
        SelectionForeground,
        FocusBackground,
        FocusBorder,
        FocusForeground,
        WindowBackgroundLight,
        WindowBackgroundDark,
        MenuBackground,
        MenuBorder,
        MenuSelection,
        MenuForeground,
        MenuForegroundDisabled,
        MenuScrollBar,
        TooltipBackground,
        TooltipForeground,
        HeadingForeground,
        LabelForeground,
        WidgetBackgroundDark,
        WidgetBackgroundMid,
        WidgetBackgroundLight,
        WidgetForeground,
        WidgetForegroundDisabled,
        WidgetShadow,
        WidgetLightBackground,
        WidgetLightBackgroundDark,
        WidgetLightBorder,
        WidgetLightText,
        WidgetLightDisabled,
        ViewerBackground,
        MessageBarBackground,
        MessageBarForeground,
        MessageBarDisabled
    };
    Q_ENUM(ColorKey)

    enum class FontKey { Default, Heading };
    Q_ENUM(FontKey)

    // The compiled-in application style sheet.
    static const QString defaultStyleSheetPath;

    explicit StyleHelper(const QString &styleSheetPath);

    QColor color(ColorKey key) const;
    QString font(FontKey key) const;
    // Logical pixels of `units` size units on the current monitor; callers truncate to int.
    double size(double units) const;

    double dpiScale() const;
    double devicePixelRatio() const;
    void setDpiScale(double scale);
    void setDpiScales(double scale, double devicePixelRatio);

    QString styleSheet() const;
    void processStyles();

    // Replaces the tokens of a style sheet text with this theme's values. A size token is written in
    // pixels, exact to six digits, except as a font size, which takes the nearest whole pixel.
    QString processText(const QString &text) const;

    // The "name@<n>x.ext" rendition beside path with the largest n (a multiple of 0.5, at most the scale and
    // maximumScale, above 1) that exists, else path itself. foundScale, when given, receives that n, or 1.
    static QString highDpiImagePath(const QString &path, double scale, double maximumScale, double *foundScale = nullptr);

    // The application's theme. The application object installs the one it owns at start-up; code that
    // runs without one (tools, widget tests) gets a theme built on the compiled-in style sheet.
    static std::shared_ptr<StyleHelper> shared();
    static void setShared(std::shared_ptr<StyleHelper> styleHelper);

    // Makes the theme's compiled-in resources (style sheet, icons, dial and slider images) available.
    static void registerResources();

private:
    void fillTheme();

    QString m_styleSheetPath;
    QString m_styleSheet;
    double m_dpiScale = 1.0;
    double m_devicePixelRatio = 1.0;
    int m_baseSize = 16;
    QMap<ColorKey, QColor> m_colors;
    QMap<FontKey, QString> m_fonts;
};
