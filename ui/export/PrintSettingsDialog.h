#pragma once

#include "ui/widgets/TabChain.h"

#include <QDialog>
#include <QJsonObject>
#include <QMap>
#include <QMarginsF>
#include <QPageSize>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QPrinterInfo>
#include <QSizeF>
#include <QVariant>

#include <memory>

class CheckBox;
class DialogFrame;
class DoubleSpinBox;
class DropdownBox;
class PrintPreviewWidget;
class QButtonGroup;
class QLabel;
class QPrinter;
class QPushButton;
class QTimer;
class QVBoxLayout;
class SpinBox;

namespace Project {
class Project;
namespace Export {
class DestinationPrint;
}
}

// Lays the rendered canvas out on the chosen printer's paper (copies, scale, position, margins),
// previews it live, prints it, and on closing, however it closes, gives the project these settings
// as its print settings when they are not the ones it opened with.
class PrintSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    PrintSettingsDialog(const QPixmap &canvas, Project::Project *project, QWidget *parent = nullptr);
    ~PrintSettingsDialog() override;

    // The canvas's rectangle on the paper, in printer device pixels from the paper's corner.
    QRect placementRect() const;

    QPrinter *printer() const { return m_printer.get(); }
    PrintPreviewWidget *preview() const { return m_preview; }
    double scale() const { return m_scale; }
    QPointF position() const { return m_position; }
    QMarginsF margins() const { return m_margins; }
    QString pageKey() const { return m_pageKey; }

    DropdownBox *printerInput() const { return m_inputPrinter; }
    DropdownBox *pageSizeInput() const { return m_inputPageSize; }
    QPushButton *portraitButton() const { return m_btnPortrait; }
    QPushButton *landscapeButton() const { return m_btnLandscape; }
    SpinBox *copiesInput() const { return m_inputCopies; }
    CheckBox *scaleToFitInput() const { return m_inputScaleToFit; }
    DoubleSpinBox *scalePercentInput() const { return m_inputScalePercent; }
    DoubleSpinBox *scaleWidthInput() const { return m_inputScaleWidth; }
    DoubleSpinBox *scaleHeightInput() const { return m_inputScaleHeight; }
    CheckBox *positionAutoInput() const { return m_inputPosAuto; }
    DoubleSpinBox *positionXInput() const { return m_inputPosX; }
    DoubleSpinBox *positionYInput() const { return m_inputPosY; }
    DropdownBox *marginModeInput() const { return m_inputMarginMode; }
    DoubleSpinBox *marginInput(Qt::Edge edge) const;
    QWidget *customMarginsWidget() const { return m_widgetCustomMargins; }
    CheckBox *showMarginsInput() const { return m_inputShowMargins; }
    QLabel *warningLabel() const { return m_messagePageSettings; }
    QLabel *pageSummaryLabel() const { return m_labelPageFormatSummary; }
    QLabel *printerStatusLabel() const { return m_labelPrinterStatus; }
    QLabel *propertyLabel(const QString &objectName) const;
    QPushButton *printButton() const { return m_btnPrint; }
    QPushButton *closeButton2() const { return m_btnClose2; }

protected slots:
    void printerNameChanged(const QVariant &printerName);
    void printerChanged(const QPrinterInfo &printerInfo);
    void orientationChanged(int buttonId);
    void pageSizeChanged(const QVariant &value);
    void numCopiesChanged(int value);
    void positionAutoChanged(bool enabled);
    void positionXChanged(double value);
    void positionYChanged(double value);
    void updatePosInputs();
    void scaleToFitChanged(bool enabled);
    void scalePercentChanged(double value);
    void scaleWidthChanged(double value);
    void scaleHeightChanged(double value);
    void updateScalePercentToFit();
    void updateScaleInputs();
    void marginModeChanged(const QVariant &marginMode);
    void marginTopChanged(double value);
    void marginBottomChanged(double value);
    void marginLeftChanged(double value);
    void marginRightChanged(double value);
    void showMarginsChanged(bool enabled);
    void updateMarginValidation(float width, float height, QPageSize::Unit prevUnit, QPageSize::Unit nextUnit);
    void updatePrinterState();
    void showOSPrinterSettingsDialog();
    void pausePreviews();
    void resumePreviews();
    void updatePreview();
    void previewRequested(QPrinter *printer);
    // False when the printer refused the painter or ended in an error.
    bool paintToPrinter(QPrinter *printer, bool isPreview);
    void updateClippingWarning(bool checkPrev);
    void updateClippingWarning();
    void showWarning(const QString &text);
    void clearWarning();
    void print();
    void updateLayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void done(int result) override;

private:
    void buildForm();
    void requestPreview();
    double dpi() const;
    double toUnit(double millimetres) const;
    double fromUnit(double value) const;
    void setMarginInputs();
    void afterMarginChange();
    // The scale that prints the canvas side of canvasPixels at the length value in the unit shown,
    // typed or stepped in sideInput.
    void setScaleFromPrintedSide(double value, int canvasPixels, const DoubleSpinBox *sideInput);
    // What follows a new scale from changedInput: the other inputs, the position and the preview.
    void afterScaleChange(const DoubleSpinBox *changedInput);
    // Shows the scale in its three inputs, all but changedInput (none when null).
    void showScale(const DoubleSpinBox *changedInput);
    // Sets the largest scale the three inputs offer.
    void updateScaleLimit();
    // The canvas's printed width and height at the scale, in the unit shown.
    QSizeF printedSize(double scale) const;
    // The paper inside the margins, in printer device pixels from the paper's corner.
    QRect availableArea() const;
    // The canvas's size scaled to fit the available area.
    QSize fittedSize() const;
    void setPrintEnabled(bool enabled, const QString &reason);
    // The settings in force, as the project keeps them.
    std::unique_ptr<Project::Export::DestinationPrint> settingsInForce() const;

    PrintPreviewWidget *m_preview = nullptr;
    bool m_previewsEnabled = true;
    TabChain m_tabChain{TabChain::Enabled, 1};
    QTimer *m_statusTimer = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    QMap<QString, QPageSize> m_pageSizes;
    QString m_defaultPageKey;
    QString m_pageKey;
    bool m_scaleToFit = true;
    double m_scale = 0;
    double m_scaleLimit = 10;
    bool m_positionAuto = true;
    QPointF m_position;
    int m_marginMode = 0;
    QMarginsF m_margins;
    QSizeF m_pageSizeMm;
    QPageSize::Unit m_unit = QPageSize::Millimeter;
    bool m_overlapShown = false;
    bool m_nothingPlacedShown = false;
    bool m_showMargins = true;
    QPointer<Project::Project> m_project;
    // The settings in force once the dialog had opened, as the project would keep them, and whether they
    // were the project's own stored settings.
    QJsonObject m_settingsOpenedWith;
    bool m_openedFromStored = false;
    QPixmap m_canvas;
    QPixmap m_scaledCanvas;

    DialogFrame *m_frame = nullptr;
    QWidget *m_previewContainer = nullptr;
    QVBoxLayout *m_previewLayout = nullptr;
    QLabel *m_labelPageFormatSummary = nullptr;
    DropdownBox *m_inputPrinter = nullptr;
    QLabel *m_labelPrinterStatus = nullptr;
    QPushButton *m_btnPrinterSettings = nullptr;
    DropdownBox *m_inputPageSize = nullptr;
    QPushButton *m_btnPortrait = nullptr;
    QPushButton *m_btnLandscape = nullptr;
    QButtonGroup *m_printOrientation = nullptr;
    SpinBox *m_inputCopies = nullptr;
    CheckBox *m_inputScaleToFit = nullptr;
    DoubleSpinBox *m_inputScalePercent = nullptr;
    DoubleSpinBox *m_inputScaleWidth = nullptr;
    DoubleSpinBox *m_inputScaleHeight = nullptr;
    CheckBox *m_inputPosAuto = nullptr;
    DoubleSpinBox *m_inputPosX = nullptr;
    DoubleSpinBox *m_inputPosY = nullptr;
    DropdownBox *m_inputMarginMode = nullptr;
    QWidget *m_widgetCustomMargins = nullptr;
    DoubleSpinBox *m_inputMarginTop = nullptr;
    DoubleSpinBox *m_inputMarginBottom = nullptr;
    DoubleSpinBox *m_inputMarginLeft = nullptr;
    DoubleSpinBox *m_inputMarginRight = nullptr;
    CheckBox *m_inputShowMargins = nullptr;
    QLabel *m_messagePageSettings = nullptr;
    QPushButton *m_btnClose2 = nullptr;
    QPushButton *m_btnPrint = nullptr;
    QList<QLabel *> m_resetLabels;
    // Set when the printer offers no paper this dialog can lay out on.
    bool m_noUsablePaper = false;
};
