#pragma once

#include <QPrintPreviewWidget>

class QMenu;
class QPushButton;

// The page preview of the print dialog: Qt's preview on the dialog's printer, on a dark
// background, with a zoom button floating in its top-left corner and a menu of zoom levels.
class PrintPreviewWidget : public QPrintPreviewWidget
{
    Q_OBJECT

public:
    PrintPreviewWidget(QPrinter *printer, QWidget *parent = nullptr);
    ~PrintPreviewWidget() override;

    QPushButton *zoomButton() const { return m_zoomButton; }
    QMenu *zoomMenu() const { return m_zoomMenu; }

private:
    QPushButton *m_zoomButton;
    QMenu *m_zoomMenu;
};
