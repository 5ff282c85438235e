/*
 * Declares a list whose public methods change rows and selection and whose virtual methods let a
 * subclass decide what a drag carries. A dragged row leaves as the bytes of mimeData under the
 * name mimeType, and the receiving list turns them back into a row with widgetFromMimeData. A
 * subclass that overrides one of these hooks must keep the three in step.
 */
#pragma once

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class WidgetListItem;

// A vertical container of rows with its own selection (none, single, or multiple with Ctrl and
// Shift) and drag-and-drop reordering within and between lists through overridable payload hooks.
class WidgetList : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetList(QWidget *parent = nullptr);

    int count() const;
    void clearSelection(bool emitSignal, WidgetListItem *except);
    int currentIndex(int defaultIndex) const;
    bool hasSelection() const;
    QList<WidgetListItem *> selectedWidgets() const;
    QList<QPair<int, WidgetListItem *>> selectedWidgetsWithIndex() const;
    void setDragEnabled(bool enabled);
    void setContentsMargins(int left, int top, int right, int bottom);
    void setSpacing(int spacing);
    void setSelectionMode(int mode);
    int selectionMode() const { return m_selectionMode; }

    int contentHeight() const;
    int dropIndexAt(int y) const;

    // Lists that return the same name accept each other's rows; the name is both what a drag
    // offers and what dragEnterEvent looks for.
    virtual QString mimeType() const;
    virtual QByteArray mimeData(int index) const;
    virtual WidgetListItem *widgetFromMimeData(const QByteArray &data);

signals:
    void itemsChanged();
    // When a selection is replaced, deselected holds all of the former selection; when rows are
    // added with keepExistingSelection, it is empty and selected holds the whole selection.
    void selectionChanged(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected);

public slots:
    void setWidgetSelected(WidgetListItem *widget, bool keepExistingSelection = false);
    void setWidgetSelectedAndFocused(WidgetListItem *widget, bool keepExistingSelection = false,
                                     Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    int indexOf(WidgetListItem *widget) const;
    WidgetListItem *widgetAt(int index) const;
    void addWidget(WidgetListItem *widget, bool setSelected = false);
    void addWidgetAt(WidgetListItem *widget, int index, bool setSelected = false);
    virtual void moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy = false);
    virtual void deleteWidget(WidgetListItem *widget);
    void deleteAllWidgets();

protected slots:
    void updateLayout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void selectAlone(WidgetListItem *widget);
    void takeRow(WidgetListItem *widget);
    void showLaterWithUpdates();
    int dropPositionAt(int y) const;
    int freeSpaceAbove() const;

    QVBoxLayout *m_layout;
    QList<WidgetListItem *> m_rows;
    // 0 is no selection, 1 a single row, 2 several with Ctrl and Shift.
    int m_selectionMode = 1;
    // Guarded: rows may be destroyed while the list still remembers them.
    QPointer<WidgetListItem> m_anchor;
    bool m_dragEnabled = false;
    QPixmap m_dragPixmap;
    QPoint m_dragStartPosition;
    // The index of the row pressed for a drag, or -1; in a list that receives a row from elsewhere
    // it stays -1.
    int m_dragIndex = -1;
    QPointer<WidgetListItem> m_dragRow;
    QWidget *m_dropIndicator;
    // Parallel to m_dropIndices: entry i of one is the y of a boundary, entry i of the other the
    // row index a drop there leads to.
    QList<int> m_dropPositions;
    QList<int> m_dropIndices;
};
