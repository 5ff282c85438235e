#pragma once

#include "project/export/Destination.h"
#include "project/export/Format.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUuid>

class QDataStream;

namespace Project {
namespace Export {

// One kind of file a batch export writes for every export item: name, format, destination,
// file-name pattern and size rule.
class BatchOutput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY stateChanged)
    Q_PROPERTY(ProjectExportFormatPtr format READ format WRITE setFormat NOTIFY stateChanged)
    Q_PROPERTY(ProjectExportDestinationPtr destination READ destination WRITE setDestination NOTIFY stateChanged)
    Q_PROPERTY(QString filenamePattern READ filenamePattern WRITE setFilenamePattern NOTIFY stateChanged)
    Q_PROPERTY(SizeMode sizeMode READ sizeMode WRITE setSizeMode NOTIFY stateChanged)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY stateChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY stateChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY stateChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY stateChanged)

public:
    enum SizeMode { MatchCanvas = 0, FitLetterbox = 1, FilledCrop = 2, CustomRelayout = 3 };
    Q_ENUM(SizeMode)

    explicit BatchOutput(QObject *parent = nullptr);
    BatchOutput(int width, int height, QObject *parent = nullptr);
    ~BatchOutput() override;

    // Identity while the output lives; neither saved nor copied.
    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    Format *format() const { return m_format; }
    Destination *destination() const { return m_destination; }
    QString filenamePattern() const { return m_filenamePattern; }
    bool batchMode() const { return m_batchMode; }
    SizeMode sizeMode() const { return SizeMode(m_sizeMode); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool selected() const { return m_selected; }
    bool expanded() const { return m_expanded; }

    void setName(const QString &name);
    void setFormat(Format *format);
    void setDestination(Destination *destination);
    void setFilenamePattern(const QString &pattern);
    void setSizeMode(SizeMode sizeMode);
    void setWidth(int width);
    void setHeight(int height);
    void setSelected(bool selected);
    void setExpanded(bool expanded);
    void setBatchMode(bool on);

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &object);

    // How much an output of the size mode scales a picture of the canvas's size into its file of the
    // output's size: FitLetterbox fits it inside, FilledCrop fills the file with it; 1 for the modes
    // that render the canvas as it is (MatchCanvas, and CustomRelayout, which lays out a canvas of the
    // output's size).
    static float canvasScale(int sizeMode, const QSizeF &canvas, const QSizeF &output);

public slots:
    void canvasSizeChanged(int width, int height);

signals:
    // What the project's file holds of the output changed.
    void stateChanged();
    void selectedChanged(bool newState);
    // The batch-mode flag, which no file holds, changed.
    void batchModeChanged(bool on);

private:
    void installFormat(Format *format);
    void installDestination(Destination *destination);
    void adopt(QObject *object);

    QUuid m_id;
    QString m_name;
    Format *m_format = nullptr;
    Destination *m_destination = nullptr;
    QString m_filenamePattern;
    bool m_batchMode = false;
    int m_sizeMode = MatchCanvas;
    int m_width = 0;
    int m_height = 0;
    bool m_selected = false;
    bool m_expanded = true;
    // Formats and destinations given without a parent. Undo commands may swap them back in while
    // the output lives, so they are only freed with the output.
    QList<QPointer<QObject>> m_adopted;
};

// The clipboard record of an output ("application/com.tallux.brelvo.batch.output").
QDataStream &operator<<(QDataStream &stream, const BatchOutput &output);
// Reads into an output made with the parent-only constructor. The record is read whole before
// any of it is applied: one with an unknown property, a value of another type than its property's,
// an unknown format or destination code, or a setting the kind does not have is refused, the
// stream's status becomes ReadCorruptData and the output stays as it was.
QDataStream &operator>>(QDataStream &stream, BatchOutput &output);

} // namespace Export
} // namespace Project
