#pragma once

#include "project/export/Destination.h"

#include <QMarginsF>
#include <QPointF>

namespace Project {
namespace Export {

// Exported images go to a printer with a page layout. The project keeps one as its print settings.
// It declares no Qt properties: its settings deliberately do not travel with a copied output.
class DestinationPrint : public Destination
{
    Q_OBJECT

public:
    enum MarginMode { Default = 0, None = 1, Custom = 2 };
    Q_ENUM(MarginMode)

    explicit DestinationPrint(QObject *parent = nullptr);

    QString printer() const { return m_printer; }
    QString pageSize() const { return m_pageSize; }
    int orientation() const { return m_orientation; }
    bool scaleAuto() const { return m_scaleAuto; }
    // 1.0 is 100 %.
    double scalePercent() const { return m_scalePercent; }
    bool positionAuto() const { return m_positionAuto; }
    // Millimetres.
    QPointF position() const { return m_position; }
    int marginMode() const { return m_marginMode; }
    // Millimetres.
    QMarginsF margins() const { return m_margins; }

    void setPrinter(const QString &printer);
    void setPageSize(const QString &pageSizeKey);
    void setOrientation(int orientation);
    void setScaleAuto(bool scaleAuto);
    void setScalePercent(double scalePercent);
    void setPositionAuto(bool positionAuto);
    void setPosition(const QPointF &position);
    void setMarginMode(int marginMode);
    void setMargins(const QMarginsF &margins);

    // True when the stored printer exists and supports the stored page size. It asks the print
    // system, which the document library does not link: it is defined in
    // "project/export/PrintSystem.h", which only code linking Qt's print support includes.
    inline bool validate() const;

    Type type() const override { return Print; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &object) override;

private:
    QString m_printer;
    QString m_pageSize;
    int m_orientation = 0;
    bool m_scaleAuto = true;
    double m_scalePercent = 1.0;
    bool m_positionAuto = true;
    QPointF m_position;
    int m_marginMode = Default;
    QMarginsF m_margins;
};

} // namespace Export
} // namespace Project
