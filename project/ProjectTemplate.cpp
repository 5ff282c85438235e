/*
 * Keeps the size presets in one constant table and turns their ids and keys into each other and
 * into template objects. Lookups walk the table from the top; a miss by id comes back as null, and
 * the caller picks the answer: forId falls back to the first row, labelForId and keyForId to an
 * empty string. A template copies its row, so it does not refer to the table afterwards. Sizes
 * stay in pixels at the row's own dpi until width or height is asked for, where sizeAtDpi converts
 * them.
 */
#include "project/ProjectTemplate.h"

#include "app/Log.h"

#include <QList>

namespace Project {

namespace {

struct ProjectTemplateRow
{
    int id;
    const char *key;
    const char *label;
    // Pixels at the row's own dpi, upright for the orientable rows: 4 x 6 inch at 300 dpi is 1200
    // x 1800.
    int width;
    int height;
    int dpi;
    bool scalesWithDpi;
    bool orientable;
};

// Ids and keys are stored in project files: never renumber or rename them.
const ProjectTemplateRow projectTemplateRows[] = {
    {1000, "Manual", "Custom", 800, 600, 300, false, false},
    {2000, "Photo2x2_5Inch", "2 x 2.5 inch", 600, 750, 300, true, true},
    {2001, "Photo2_5x3_5Inch", "2.5 x 3.5 inch", 750, 1050, 300, true, true},
    {2002, "Photo3x7Inch", "3 x 7 inch", 900, 2100, 300, true, true},
    {2003, "Photo4x6Inch", "4 x 6 inch", 1200, 1800, 300, true, true},
    {2004, "Photo5x7Inch", "5 x 7 inch", 1500, 2100, 300, true, true},
    {2005, "Photo8x10Inch", "8 x 10 inch", 2400, 3000, 300, true, true},
    {2006, "Photo8_5x11Inch", "8.5 x 11 inch", 2550, 3300, 300, true, true},
    {3000, "Photo10x15Cm", "10 x 15 cm", 1181, 1772, 300, true, true},
    {3001, "Photo11x15Cm", "11 x 15 cm", 1299, 1772, 300, true, true},
    {3002, "Photo13x18Cm", "13 x 18 cm", 1535, 2126, 300, true, true},
    {3003, "Photo20x30Cm", "20 x 30 cm", 2362, 3543, 300, true, true},
    {4000, "PrintA4", "A4", 2480, 3508, 300, true, true},
    {4001, "PrintA5", "A5", 1748, 2480, 300, true, true},
    {5000, "SocialYouTubeBanner", "YouTube channel banner", 2560, 1440, 75, false, false},
    {5001, "SocialFacebookCover", "Facebook page cover", 828, 315, 75, false, false},
    {5002, "SocialFacebookProfile", "Facebook profile image", 340, 340, 75, false, false},
    {5003, "SocialTwitterCover", "Twitter profile cover", 1500, 500, 75, false, false},
    {5004, "SocialTwitterProfile", "Twitter profile image", 400, 400, 75, false, false},
    {6000, "VideoFHD1080p", "Full HD 1080P (1920x1080)", 1920, 1080, 75, false, false},
    {6001, "VideoUHD2160p", "Ultra HD 2160P (3840x2160)", 3840, 2160, 75, false, false},
};

const ProjectTemplateRow *projectTemplateRow(int id)
{
    for (const ProjectTemplateRow &row : projectTemplateRows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

} // namespace

// The table has no colour column, so each template starts with a fully transparent background.
ProjectTemplate::ProjectTemplate(const QString &label, int id, int width, int height, int dpi,
                                 bool scalesWithDpi, bool orientable)
    : m_label(label)
    , m_id(id)
    , m_width(width)
    , m_height(height)
    , m_dpi(dpi)
    , m_scalesWithDpi(scalesWithDpi)
    , m_orientable(orientable)
    , m_background(0, 0, 0, 0)
{
}

QList<int> ProjectTemplate::ids()
{
    QList<int> result;
    for (const ProjectTemplateRow &row : projectTemplateRows)
        result.append(row.id);
    return result;
}

std::shared_ptr<ProjectTemplate> ProjectTemplate::forId(int id)
{
    const ProjectTemplateRow *row = projectTemplateRow(id);
    // The fallback is taken by position, so Custom has to stay the first row. The template then
    // carries id 1000, not the id that was asked for.
    if (!row)
        row = &projectTemplateRows[0];
    return std::shared_ptr<ProjectTemplate>(new ProjectTemplate(QString::fromUtf8(row->label), row->id,
                                                                row->width, row->height, row->dpi,
                                                                row->scalesWithDpi, row->orientable));
}

QString ProjectTemplate::labelForId(int id)
{
    const ProjectTemplateRow *row = projectTemplateRow(id);
    return row ? QString::fromUtf8(row->label) : QString();
}

int ProjectTemplate::idForKey(const QString &key)
{
    for (const ProjectTemplateRow &row : projectTemplateRows) {
        // The match is exact, including upper and lower case.
        if (key == QLatin1String(row.key))
            return row.id;
    }
    LOG_WARNING("project") << QStringLiteral("Unrecognised size mode key") << key;
    return customId;
}

QString ProjectTemplate::keyForId(int id)
{
    const ProjectTemplateRow *row = projectTemplateRow(id);
    return row ? QString::fromLatin1(row->key) : QString();
}

int ProjectTemplate::width(int dpi) const
{
    return sizeAtDpi(m_width, dpi);
}

int ProjectTemplate::height(int dpi) const
{
    return sizeAtDpi(m_height, dpi);
}

int ProjectTemplate::sizeAtDpi(int stored, int dpi) const
{
    // Screen formats have a fixed pixel size: a 1920 x 1080 frame stays that size at whatever dpi
    // is asked for.
    if (!m_scalesWithDpi)
        return stored;
    // Dividing first is how sizes have always been computed; "13 x 18 cm" gives 1534 wide at its
    // own 300 dpi, and existing projects made from it have that size.
    const double perDot = double(stored) / double(m_dpi);
    // The fraction is cut off, not rounded: A4 at 72 dpi is 2480 / 300 * 72 = 595.2, so 595 wide.
    // The divisor comes from the table, where each row has 75 or 300.
    return int(perDot * double(dpi == -1 ? m_dpi : dpi));
}

} // namespace Project
