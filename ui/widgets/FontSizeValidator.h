#pragma once

#include <QValidator>

// Validates typed font sizes in points (1 to 6000) and, when editing ends, turns sizes typed with
// a unit into plain points: "px" through the document resolution, "p"/"pt" by dropping the unit.
class FontSizeValidator : public QValidator
{
public:
    static constexpr double minimumSize = 1.0;
    static constexpr double maximumSize = 6000.0;

    explicit FontSizeValidator(QObject *parent = nullptr);

    int dpi() const { return m_dpi; }
    void setDpi(int dpi);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

    // Points for a size in pixels at the document resolution (a point is 1/72 inch).
    static double pixelsToPoints(double pixels, int dpi);

private:
    int m_dpi = 72;
};
