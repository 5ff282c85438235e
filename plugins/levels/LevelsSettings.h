#pragma once

#include <QVariantMap>

#include <array>

// The levels kernel's settings, read from the effect's stored property value.
class LevelsSettings
{
public:
    // inBlack, inWhite, outBlack, outWhite (linear) and gamma for all, red, green and blue in turn.
    using Values = std::array<float, 20>;

    // Missing or unreadable numbers take the neutral default; points are limited to 0..1 and
    // gammas to 0.01..5, the levels editor's ranges.
    static Values values(const QVariantMap &levels);
};
