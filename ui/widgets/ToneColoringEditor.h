#pragma once

#include "ui/widgets/ToneColoringHandle.h"

#include <QVariantMap>
#include <QWidget>

class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class SpinBox;
class ToneColoringBoard;

// Edits a hue and an amount for each of four tonal ranges (global, shadows, midtones, highlights)
// with handles on a hue board and integer inputs. The whole state travels as one map of eight
// numbers ("tone-coloring-editor").
class ToneColoringEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ToneColoringEditor(const QVariantMap &initialValues = QVariantMap(), QWidget *parent = nullptr);
    ~ToneColoringEditor() override;

    void setValues(const QVariantMap &values);
    QVariantMap values() const;

signals:
    void valuesChanging(QVariantMap values);
    void valuesChanged(QVariantMap values);

public slots:
    void handleMoved(ToneColoringHandle::Role role, QPointF pos);
    void handleReleased();
    void handleReset(ToneColoringHandle::Role role);
    void updateHandles();
    void updateSpinners();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QLabel *label = nullptr;
        SpinBox *hueInput = nullptr;
        SpinBox *amountInput = nullptr;
        ToneColoringHandle *handle = nullptr;
        double hue = 0.0;
        double amount = 0.0;
    };

    void buildForm();
    void fitBoard();
    Row &row(ToneColoringHandle::Role role) { return m_rows[role]; }

    QGraphicsView *m_colorBoard = nullptr;
    QGraphicsScene *m_scene = nullptr;
    bool m_dragging = false;
    ToneColoringBoard *m_board = nullptr;
    Row m_rows[4];
    QGraphicsRectItem *m_disabledOverlay = nullptr;
    QVariantMap m_initialValues;
};
