#pragma once

class QString;

namespace Project {

// Whether text set in a font family shows in that family's own shapes on this machine. Besides the
// families installed, a family counts when the system's font configuration binds it firmly to an
// installed family made to stand in for it (a metric-compatible replacement); the generic fallback
// that any unknown name ends in does not count. The one place that asks the platform's font
// configuration; replace it for another platform.
class FontFamilyAvailability
{
public:
    static bool isAvailable(const QString &family);
    // The installed family whose shapes text set in the family shows: the family itself when it is
    // installed, else the one the font configuration puts in its place. Its styles are the family's.
    static QString drawnFamily(const QString &family);

private:
    static bool hasBoundReplacement(const QString &family);
};

}
