/*
 * Builds the notice that lists a project's missing fonts, and paints its rows. The constructor
 * fills a model with one line of text per pair and hands it to a read-only list, whose delegate
 * draws each row. Sizes come from the shared style helper, read afresh at each paint and each
 * layout update.
 */
#include "ui/shell/MissingFontsDialog.h"

#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/HighDpiPixmap.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

void MissingFontItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The style draws a copy stripped of its content, so that only the row's background comes from
    // it. The stripping has to follow initStyleOption, which fills the text and features in from
    // the model.
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    background.text.clear();
    background.features = QStyleOptionViewItem::None;
    background.showDecorationSelected = false;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const int side = int(StyleHelper::shared()->size(1));
    const QPixmap icon = highDpiPixmap(QStringLiteral(":/images/icon/missing-layer-normal.png"),
                                       option.widget ? option.widget->devicePixelRatioF() : 1.0);
    // Centres the icon in the row: a row 30 high at 60 with a 16 pixel icon gives 60 + 7 = 67.
    const int top = int(option.rect.top() + (option.rect.height() - side) * 0.5);
    painter->drawPixmap(QRect(0, top, side, side), icon);

    painter->drawText(option.rect.adjusted(side, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
}

// The layout is read back out of the frame, so m_frame must stay declared before m_contentsLayout:
// members are initialised in the order of their declaration.
MissingFontsDialog::MissingFontsDialog(const QList<QPair<QString, QString>> &layersAndFonts, QWidget *parent)
    : QDialog(parent)
    , m_frame(this, QStringLiteral("Missing fonts"), new QVBoxLayout)
    , m_contentsLayout(static_cast<QVBoxLayout *>(m_frame.contents->layout()))
    , m_model(new QStandardItemModel(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MissingFontsDialog"));
    resize(420, 322);
    QWidget *contents = m_frame.contents;
    auto *label = new QLabel(contents);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    label->setText(QStringLiteral(
        "<html><head/><body><p>The following fonts referenced in the project could not be found on this computer.</p>"
        "<p>Text on these layers will be rendered in a default font. If you make changes to these layers, font "
        "properties may be overwritten when you save.</p></body></html>"));
    m_contentsLayout->addWidget(label);
    m_list = new QListView(contents);
    m_list->setObjectName(QStringLiteral("missingFontList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFrameShadow(QFrame::Plain);
    m_list->setLineWidth(0);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_contentsLayout->addWidget(m_list);

    m_frame.footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPushButton *ok = m_frame.addFooterButton(QStringLiteral("inputOk"), QStringLiteral("OK"), true);

    // A view does not own its delegate; the list is given as parent so that it deletes it.
    m_list->setItemDelegate(new MissingFontItemDelegate(m_list));
    connect(m_frame.closeButton, &QAbstractButton::pressed, this, &QDialog::accept);
    connect(ok, &QAbstractButton::pressed, this, &QDialog::accept);

    // The pair ("Title", "Arial") becomes "Arial (used on Title)". Passing both strings to one arg
    // call keeps a "%1" inside a name from being replaced in turn. A repeated pair gets a row each
    // time.
    for (const auto &layerAndFont : layersAndFonts)
        m_model->appendRow(new QStandardItem(QStringLiteral("%1 (used on %2)").arg(layerAndFont.second, layerAndFont.first)));
    m_list->setModel(m_model);

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &MissingFontsDialog::updateLayout);
}

// Runs once the widgets exist and again at each style update, which also undoes a size the user
// gave the dialog.
void MissingFontsDialog::updateLayout()
{
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    const int margin = int(style->size(0.625));
    m_contentsLayout->setContentsMargins(margin, margin, margin, margin);
    m_contentsLayout->setSpacing(margin);
    resize(int(style->size(26.25)), int(style->size(20)));
    m_frame.updateLayout();
}
