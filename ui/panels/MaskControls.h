#pragma once

#include "ui/panels/EditableListPanel.h"

class MaskList;
class QMimeData;

// The masks side panel of the edit page: the selected layer's masks in a mask list under a header
// with a collapse toggle, the layer's mask display mode and the add-mask menu. Every change is an
// undo command on the project's stack; the panel follows the layer's signals.
class MaskControls : public EditableListPanel
{
    Q_OBJECT

public:
    explicit MaskControls(QWidget *parent = nullptr);
    ~MaskControls() override;

    MaskList *maskList() const;

public slots:
    void showAddMenu();
    void addMask(int type);

protected:
    QPushButton *createAddButton(QWidget *header) override;
    EditableItemList *createList(QWidget *contents, QVBoxLayout *contentsLayout) override;
    void followLayer(Project::Layer *layer) override;
    void clearList() override;
    int displayMode(const Project::Layer &layer) const override;
    QString displayModeText(int mode) const override;
    QVariant displayModeValue(int mode) const override;

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool acceptsDrop(const QMimeData *data) const;

    MenuButton *m_addButton = nullptr;
    QWidget *m_dropIndicator = nullptr;
    QMenu *m_addMenu = nullptr;
};
