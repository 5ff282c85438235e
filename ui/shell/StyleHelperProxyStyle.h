#pragma once

#include <QProxyStyle>

#include <memory>

class StyleHelper;

// The application style: the platform style with the theme's drop indicator and a few behaviour
// hints (sliders jump to the clicked position with any button, no menu fades or etched text).
class StyleHelperProxyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit StyleHelperProxyStyle(std::shared_ptr<StyleHelper> styleHelper);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

private:
    std::shared_ptr<StyleHelper> m_styleHelper;
};
