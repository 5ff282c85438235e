#pragma once

#include "project/export/Format.h"

#include <QMetaEnum>

namespace Project {
namespace Export {

// A format whose files are written with one compression method of a fixed list: the subclass's
// own enumeration, which it offers typed as its "compressionFormat" property.
class CompressionChoiceFormat : public Format
{
    Q_OBJECT

public:
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &object) override;
    QVariantMap properties() const override;

protected:
    CompressionChoiceFormat(const QMetaEnum &methods, int defaultMethod, QObject *parent);

    int compressionMethod() const { return m_method; }
    // A number that is none of the methods is refused with a warning.
    void setCompressionMethod(int method);

private:
    const QMetaEnum m_methods;
    const int m_defaultMethod;
    int m_method;
};

} // namespace Export
} // namespace Project
