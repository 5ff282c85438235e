#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

#include <memory>

namespace Project {

// A canvas size preset: photo print sizes, paper, social-media images and video frames, plus Custom.
class ProjectTemplate
{
public:
    // The id of Custom: a canvas of any size.
    static constexpr int customId = 1000;

    // Every known template id, in table order.
    static QList<int> ids();
    // A new template filled from the table. An id the table does not know gives Custom.
    static std::shared_ptr<ProjectTemplate> forId(int id);
    static QString labelForId(int id);
    // Key strings are what project files store; an unknown key means Custom.
    static int idForKey(const QString &key);
    static QString keyForId(int id);

    QString label() const { return m_label; }
    int id() const { return m_id; }
    int dpi() const { return m_dpi; }
    QColor background() const { return m_background; }
    bool scalesWithDpi() const { return m_scalesWithDpi; }
    bool orientable() const { return m_orientable; }
    // Pixel size at the given resolution; -1 means the template's own dpi.
    int width(int dpi = -1) const;
    int height(int dpi = -1) const;

private:
    ProjectTemplate(const QString &label, int id, int width, int height, int dpi, bool scalesWithDpi,
                    bool orientable);
    int sizeAtDpi(int stored, int dpi) const;

    QString m_label;
    int m_id;
    int m_width;
    int m_height;
    int m_dpi;
    bool m_scalesWithDpi;
    bool m_orientable;
    QColor m_background;
};

using ProjectTemplatePtr = std::shared_ptr<ProjectTemplate>;

} // namespace Project

Q_DECLARE_METATYPE(Project::ProjectTemplatePtr)
