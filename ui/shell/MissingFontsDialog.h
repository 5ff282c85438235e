#pragma once

#include "ui/widgets/DialogFrame.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStyledItemDelegate>

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QVBoxLayout;

// Paints a missing-fonts row: the selection background, the missing-layer icon at the left edge and
// the row's text right after it.
class MissingFontItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Tells the user which fonts of an opened project are not installed, one row per (layer, font) pair
// as the project reported them. It only informs: the text is rendered in a default font.
class MissingFontsDialog : public QDialog
{
    Q_OBJECT

public:
    // Each pair is (layer name, font family).
    MissingFontsDialog(const QList<QPair<QString, QString>> &layersAndFonts, QWidget *parent = nullptr);

public slots:
    void updateLayout();

private:
    DialogFrame m_frame;
    QVBoxLayout *m_contentsLayout = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
};
