/*
 * Fills dropdowns with enum values paired with translated labels, and carries a format's settings
 * into input widgets. It keeps no state: boxes, formats and inputs are passed in. A caller fills a
 * box first and selects in it afterwards, since selection works on the options the box already
 * holds.
 */
#include "ui/export/ExportFormatOptions.h"

#include "project/ColorManagement.h"
#include "project/export/Format.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/IntSliderSpinBox.h"

#include <QCoreApplication>

namespace ExportFormatOptions {

namespace {

// Free functions have no class to supply a translation context, so it is named here.
QString tr(const char *text)
{
    return QCoreApplication::translate("ExportFormatOptions", text);
}

QString typeNameOf(Project::Export::Format::Type type)
{
    using Project::Export::Format;
    switch (type) {
    case Format::Jpeg:
        return tr("JPEG");
    case Format::Png:
        return tr("PNG");
    case Format::Tiff:
        return tr("TIFF");
    }
    // Reached for a value outside the three cases, which gets a null string as its name.
    return QString();
}

} // namespace

void fillTypes(DropdownBox *box)
{
    using Project::Export::Format;
    for (const Format::Type type : {Format::Jpeg, Format::Tiff, Format::Png})
        box->addOption(QVariant::fromValue(type), typeNameOf(type));
}

QString typeName(const Project::Export::Format &format)
{
    return typeNameOf(format.type());
}

void fillColorProfiles(DropdownBox *box)
{
    using namespace ColorManagement;
    box->addOption(QVariant::fromValue(NONE), tr("None"));
    box->addOption(QVariant::fromValue(E_SRGB), tr("sRGB"));
    box->addOption(QVariant::fromValue(E_ADOBERGB), tr("Adobe RGB (1998)"));
    box->addOption(QVariant::fromValue(E_PROPHOTO), tr("ROMM RGB"));
}

void fillPngCompression(DropdownBox *box)
{
    using Project::Export::FormatPNG;
    box->addOption(QVariant::fromValue(FormatPNG::None), tr("None / Fastest"));
    box->addOption(QVariant::fromValue(FormatPNG::Minimum), tr("Large / Fast"));
    box->addOption(QVariant::fromValue(FormatPNG::Default), tr("Small / Slow"));
    box->addOption(QVariant::fromValue(FormatPNG::Maximum), tr("Smallest / Slowest"));
}

void selectColorProfile(DropdownBox *box, int profile)
{
    using namespace ColorManagement;
    // Cast back to the enum before wrapping, because the options are stored as enum variants and a
    // plain int would make a variant of another type.
    const QVariant value = QVariant::fromValue(EmbeddedColorProfile(profile));
    if (!box->hasOption(value)) {
        // E_SRGB_LINEAR, for example, is not among the filled options: the first call appends
        // "sRGB (linear)" and selects it, a second call finds it and adds nothing. Other unlisted
        // values return and leave the selection as it was.
        if (profile == E_SRGB_LINEAR)
            box->addOption(value, tr("sRGB (linear)"));
        else if (profile == E_PROPHOTO_LINEAR)
            box->addOption(value, tr("ROMM RGB (linear)"));
        else
            return;
    }
    box->setCurrentValue(value);
}

// A failed conversion and a stored 0 give the same result, so a caller cannot tell them apart.
int toEnumValue(const QVariant &value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : 0;
}

void showFormatSettings(Project::Export::Format *format, const FormatInputs &inputs)
{
    // The casts give null for another type and for a null format; then no input is touched and
    // each keeps its earlier value.
    if (auto *jpeg = qobject_cast<Project::Export::FormatJPEG *>(format)) {
        inputs.quality->setValue(jpeg->quality());
        inputs.progressive->setChecked(jpeg->progressive());
        inputs.saveForWeb->setChecked(jpeg->saveForWeb());
    } else if (auto *png = qobject_cast<Project::Export::FormatPNG *>(format)) {
        inputs.transparency->setChecked(png->includeTransparency());
        inputs.pngCompression->setCurrentValue(QVariant::fromValue(png->compressionFormat()));
    }
}

} // namespace ExportFormatOptions
