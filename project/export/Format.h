#pragma once

#include "project/ColorManagement.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

namespace Project {
namespace Export {

// The kind of image file an export writes, with that kind's save settings.
class Format : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ColorManagement::EmbeddedColorProfile embeddedColorProfile READ embeddedColorProfile WRITE
                   setEmbeddedColorProfile NOTIFY stateChanged)

public:
    enum Type { Jpeg = 0, Png = 1, Tiff = 2 };
    Q_ENUM(Type)

    explicit Format(QObject *parent = nullptr);

    // A new format of the kind named by the object's "type" ("Jpeg", "Tiff", anything else PNG),
    // read from the whole object. Created without a parent.
    static Format *createFromJson(const QJsonObject &object);
    // A new format of the given kind, or null for a number outside the Type table.
    static Format *createForType(int type);
    static QString typeKey(Type type);

    // What was set, also where the kind ignores it (JPEG files never carry a profile).
    int storedEmbeddedColorProfile() const { return m_embeddedColorProfile; }
    void setEmbeddedColorProfile(ColorManagement::EmbeddedColorProfile profile);
    // Whether the files keep the picture's transparency; those that do not take it flattened over white.
    virtual bool keepsTransparency() const { return false; }

public slots:
    virtual Type type() const = 0;
    // File-name extension without the dot.
    virtual QString extension() const = 0;
    virtual QJsonObject toJson() const;
    virtual void fromJson(const QJsonObject &object);
    virtual int saveFlags() const = 0;
    virtual int freeImageFormat() const = 0;
    // The settings by Qt property name; the clipboard record of an output carries them.
    virtual QVariantMap properties() const;
    // The profile the exporter converts to and embeds.
    virtual ColorManagement::EmbeddedColorProfile embeddedColorProfile() const;

signals:
    void stateChanged();

private:
    int m_embeddedColorProfile;
};

} // namespace Export
} // namespace Project

using ProjectExportFormatPtr = Project::Export::Format *;
