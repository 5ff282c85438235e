#include "project/FontFamilyAvailability.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace Project {

namespace {

struct FontFamilyAvailabilityPatternDeleter
{
    void operator()(FcPattern *pattern) const { FcPatternDestroy(pattern); }
};

using FontFamilyAvailabilityPattern = std::unique_ptr<FcPattern, FontFamilyAvailabilityPatternDeleter>;

// Whether one of the matched font's family names is among the firmly bound families of the request.
bool fontFamilyAvailabilityBound(const FcPattern *request, const FcPattern *match)
{
    FcChar8 *matched = nullptr;
    for (int m = 0; FcPatternGetString(match, FC_FAMILY, m, &matched) == FcResultMatch; ++m) {
        FcValue value;
        FcValueBinding binding = FcValueBindingWeak;
        for (int r = 0; FcPatternGetWithBinding(request, FC_FAMILY, r, &value, &binding) == FcResultMatch; ++r) {
            if (binding != FcValueBindingWeak && value.type == FcTypeString
                && FcStrCmpIgnoreCase(value.u.s, matched) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

bool FontFamilyAvailability::isAvailable(const QString &family)
{
    return QFontDatabase().hasFamily(family) || hasBoundReplacement(family);
}

QString FontFamilyAvailability::drawnFamily(const QString &family)
{
    if (family.isEmpty() || QFontDatabase().hasFamily(family))
        return family;
    return QFontInfo(QFont(family)).family();
}

bool FontFamilyAvailability::hasBoundReplacement(const QString &family)
{
    if (family.trimmed().isEmpty())
        return false;
    // The configuration adds a family's replacements with the binding of the name asked for (strong),
    // and the generic families every name falls back to with a weak one.
    const FontFamilyAvailabilityPattern request(FcPatternCreate());
    const QByteArray name = family.toUtf8();
    if (!request || !FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()))
        || !FcConfigSubstitute(nullptr, request.get(), FcMatchPattern))
        return false;
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    const FontFamilyAvailabilityPattern match(FcFontMatch(nullptr, request.get(), &result));
    return match && result == FcResultMatch && fontFamilyAvailabilityBound(request.get(), match.get());
}

}
