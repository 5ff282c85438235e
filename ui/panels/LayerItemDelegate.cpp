/*
 * Paints a layer row by hand from the model's roles and turns edits made on the row into undo
 * commands. Painting and clicks share rectangles computed from the row's, so the eye is hit just
 * where it is drawn. The roles carry what the row shows; the layer itself is looked up in the
 * current project, by the id in LayerIdRole, when a picture, a name or the visibility needs it.
 * Pictures are read in the background: a row whose picture is not read yet is painted without it,
 * and again when BackgroundThumbnails reports it ready.
 */
#include "ui/panels/LayerItemDelegate.h"

#include "app/Log.h"
#include "project/ImageLayerItem.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/commands/LayerPropertyChange.h"
#include "ui/panels/ItemThumbnail.h"
#include "ui/panels/LayerListRoles.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/HighDpiPixmap.h"
#include "ui/widgets/TextValidator.h"
#include "ui/widgets/UndoLineEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QUndoStack>

namespace {

const char *const layerRowLog = "ui_layer-list";
constexpr int rowHeight = 40;

qreal rowDevicePixelRatio(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->devicePixelRatioF() : 1.0;
}

// The program's icons have an "@2x" rendition drawn at the plain one's size, sharp on high-density screens.
QPixmap rowIconPixmap(const QString &name, qreal ratio = 1.0)
{
    return highDpiPixmap(QStringLiteral(":/images/icon/%1.png").arg(name), ratio);
}

// The natural size of an icon: its pixmap at 1x, whichever file is drawn.
QSize rowIconSize(const QString &name)
{
    return rowIconPixmap(name).size();
}

QPoint centredInThumbnail(const QRect &box, const QSize &size)
{
    return QPoint(box.left() + int((box.width() - size.width()) * 0.5),
                  box.top() + int((box.height() - size.height()) * 0.5));
}

void drawCentredInThumbnail(QPainter *painter, const QRect &box, const QPixmap &pixmap)
{
    painter->drawPixmap(centredInThumbnail(box, logicalSize(pixmap)), pixmap);
}

QRect rowLockRect(const QRect &row)
{
    const QSize lock = rowIconSize(QStringLiteral("locked-normal"));
    // Counted from the right: in a row 300 wide and 40 high at x 0, the lock ends at x 248
    // whatever its width, and the thumbnail begins at 262.
    return QRect(row.right() - row.height() - lock.width() - 10,
                 row.top() + int((row.height() - lock.height()) * 0.5), lock.width(), lock.height());
}

} // namespace

LayerItemDelegate::LayerItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_validator(new TextValidator(this))
{
    registerPanelResources();
    // Thumbnails are read off the window's thread: the rows are painted again as they come in.
    if (auto *view = qobject_cast<QAbstractItemView *>(parent)) {
        // The viewport is the context object, so the connection ends with it. A parent that is no
        // item view gets no repaint, and its thumbnails appear at the next paint that comes for
        // another reason.
        connect(BackgroundThumbnails::instance(), &BackgroundThumbnails::ready, view->viewport(),
                QOverload<>::of(&QWidget::update));
    }
}

void LayerItemDelegate::setProject(Project::Project *project)
{
    m_project = project;
}

Project::Project *LayerItemDelegate::project() const
{
    // The guarded pointer turns null when the project is destroyed, so the lookup runs again then.
    // What it finds is kept until that project goes or setProject replaces it, which is why
    // m_project is mutable.
    if (!m_project) {
        // The application object publishes its current project as a property.
        m_project = qobject_cast<Project::Project *>(
            QCoreApplication::instance()->property("currentProject").value<QObject *>());
    }
    return m_project;
}

Project::Layer *LayerItemDelegate::layerForIndex(const QModelIndex &index) const
{
    Project::Project *current = project();
    if (!current || !index.isValid())
        return nullptr;
    return current->layerById(index.data(LayerIdRole).toUuid());
}

QRect LayerItemDelegate::visibilityIconRect(const QRect &row)
{
    const QSize eye = rowIconSize(QStringLiteral("visible-normal"));
    return QRect(row.left() + 10, row.top() + int((row.height() - eye.height()) * 0.5), eye.width(), eye.height());
}

QRect LayerItemDelegate::thumbnailRect(const QRect &row)
{
    const int h = row.height();
    // A row 300 wide and 40 high gives a square of 37 pixels from x 262 to 298, one pixel below
    // the row's top.
    return QRect(row.width() - h + 2, row.top() + 1, h - 3, h - 3);
}

void LayerItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    const QRect row = option.rect;
    const QRect eye = visibilityIconRect(row);
    const QRect lock = rowLockRect(row);
    const QRect thumb = thumbnailRect(row);
    const int nameHeight = int(style->size(1));
    const QRect name(int(style->size(1) + eye.right()), int((row.height() - nameHeight) * 0.5 + row.top()),
                     int(row.width() - eye.width() - lock.width() - thumb.width() - style->size(3)), nameHeight);

    // The style draws the ground and the selection only. Text and features must be cleared after
    // initStyleOption, which fills them from the model; otherwise the style would draw the name a
    // second time under the one painted below.
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    background.text.clear();
    background.showDecorationSelected = false;
    background.features = QStyleOptionViewItem::None;
    QStyle *widgetStyle = option.widget ? option.widget->style() : QApplication::style();
    widgetStyle->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool visible = index.data(LayerVisibleRole).toBool();
    const bool selected = option.state & QStyle::State_Selected;
    const qreal ratio = rowDevicePixelRatio(option);
    const QString eyeState = !visible ? QStringLiteral("disabled-light")
                             : selected ? QStringLiteral("normal")
                                        : QStringLiteral("active");
    painter->drawPixmap(eye, rowIconPixmap(QStringLiteral("visible-") + eyeState, ratio));

    painter->save();
    painter->setPen(style->color(visible ? StyleHelper::ColorKey::WidgetForeground
                                         : StyleHelper::ColorKey::WidgetForegroundDisabled));
    QFont font(style->font(StyleHelper::FontKey::Default));
    font.setPixelSize(qMax(1, int(style->size(0.75))));
    font.setWeight(75);
    painter->setFont(font);
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                       name.width());
    painter->drawText(name, text, QTextOption());
    painter->restore();

    if (index.data(LayerLockedRole).toBool()) {
        painter->drawPixmap(lock, rowIconPixmap(visible ? QStringLiteral("locked-normal")
                                                     : QStringLiteral("locked-disabled"),
                                             ratio));
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The checkerboard goes down first, so it shows through a translucent solid colour or picture
    // and behind the text and adjustment icons. A layer type without a case below leaves it bare.
    painter->drawTiledPixmap(thumb, QPixmap(QStringLiteral(":/preview-checkerboard-tile.png")), QPoint(0, 0));
    const QString typeName = index.data(LayerTypeRole).toString();
    switch (Project::Layer::layerTypeFromName(typeName)) {
    case Project::Layer::Solid:
        painter->fillRect(thumb, QBrush(index.data(SolidColorRole).value<QColor>()));
        break;
    case Project::Layer::Text:
        drawCentredInThumbnail(painter, thumb, rowIconPixmap(QStringLiteral("text-layer-normal"), ratio));
        break;
    case Project::Layer::Adjustment:
        drawCentredInThumbnail(painter, thumb, rowIconPixmap(QStringLiteral("adjustment-layer-normal"), ratio));
        break;
    case Project::Layer::Image: {
        // A picture whose file is gone or cannot be read has no thumbnail, whatever was kept of it before.
        Project::ImageLayerItem *item = index.data(CurrentItemOnlineRole).toBool() ? currentImageItem(index) : nullptr;
        const bool readable = ItemThumbnail::readable(item);
        // Null while the picture is still being read; the ready signal connected in the
        // constructor then repaints the rows, and this call asks again under the same key. The key
        // is made only for a readable item.
        const QPixmap picture =
            readable ? BackgroundThumbnails::instance()->thumbnail(
                           ItemThumbnail::cacheKey(project(), layerForIndex(index), item), thumb.size(), ratio,
                           BackgroundThumbnails::Fitting::WithinTheBox, ItemThumbnail::reader(item))
                     : QPixmap();
        ItemThumbnail::drawItem(*painter, thumb, picture, readable, ratio);
        break;
    }
    }
    painter->restore();
}

Project::ImageLayerItem *LayerItemDelegate::currentImageItem(const QModelIndex &index) const
{
    // An invalid index, a layer of another kind and a multi-layer without a current item all end
    // in null, as both casts pass null through.
    auto *multiLayer = qobject_cast<Project::MultiLayer *>(layerForIndex(index));
    return multiLayer ? dynamic_cast<Project::ImageLayerItem *>(multiLayer->currentItem()) : nullptr;
}

QSize LayerItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // LayerList turns on uniform item sizes, which relies on this height being the same for every
    // row.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowHeight);
}

QWidget *LayerItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &) const
{
    // The undo and redo keys typed while renaming step the document's history, as in every field.
    auto *editor = new UndoLineEdit(parent);
    QStyle *widgetStyle = option.widget ? option.widget->style() : QApplication::style();
    editor->setFrame(widgetStyle->styleHint(QStyle::SH_ItemView_DrawDelegateFrame, nullptr, option.widget));
    editor->setValidator(m_validator);
    // One validator serves every editor this delegate makes. The editor is the context object, so
    // its connection ends when it is destroyed. Style sheet rules that test the valid property are
    // not worked out again when it changes; unpolish and polish force that.
    connect(m_validator, &TextValidator::validChanged, editor, [editor](bool isValid) {
        editor->setProperty("valid", isValid);
        editor->style()->unpolish(editor);
        editor->style()->polish(editor);
    });
    return editor;
}

void LayerItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    Project::Project *current = project();
    Project::Layer *layer = layerForIndex(index);
    if (!current || !layer)
        return;
    const QByteArray userProperty = editor->metaObject()->userProperty().name();
    QString name = editor->property(userProperty.constData()).toString();
    // Return fixes the text up before it commits, but the view also commits an open editor when
    // its current row moves: every commit goes through the same filter, and what it cannot make
    // acceptable (an empty name or one of white space alone among it) leaves the old name,
    // and the name unchanged is no edit.
    if (!acceptableName(name)) {
        LOG_INFO(layerRowLog) << "LayerItemDelegate::setModelData() refused the name" << name << "for" << layer->name();
        return;
    }
    if (name == layer->name())
        return;
    // The row is not written here, which is why the model goes unused: the name changes on the
    // layer, through the command.
    current->undoStack()->push(new Project::Commands::LayerPropertyChange(layer, QStringLiteral("name"), name, true));
}

bool LayerItemDelegate::acceptableName(QString &name) const
{
    // The first validate asks about the name as typed; fixup then changes it in place and the
    // second validate decides. After a false result the caller's string may already be altered, so
    // it is fit for the log alone.
    int position = 0;
    if (m_validator->validate(name, position) == QValidator::Acceptable)
        return true;
    m_validator->fixup(name);
    return m_validator->validate(name, position) == QValidator::Acceptable;
}

void LayerItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    // In a row 300 by 40 at x 0 the editor spans x 30 to 251 and is 32 high: it stops short of the
    // thumbnail at 262 and covers the lock.
    editor->setGeometry(option.rect.adjusted(30, 4, -48, -4));
}

bool LayerItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Taken on the release and consumed there; the press has already gone the ordinary way to the
    // base class. The modifiers must be Alt exactly: Alt with Shift is a plain toggle.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (visibilityIconRect(option.rect).contains(mouse->pos())) {
            toggleVisibility(index, mouse->modifiers() == Qt::AltModifier);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool LayerItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (!event || !view)
        return false;
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void LayerItemDelegate::toggleVisibility(const QModelIndex &index, bool solo)
{
    Project::Project *current = project();
    Project::Layer *layer = layerForIndex(index);
    if (!current || !layer)
        return;
    QUndoStack *stack = current->undoStack();
    if (!solo) {
        stack->push(new Project::Commands::LayerPropertyChange(layer, QStringLiteral("visible"),
                                                               !index.data(LayerVisibleRole).toBool(), true));
        return;
    }
    // With layers A, B and C, a solo on B pushes hidden, visible, hidden. A second solo on B
    // pushes the same values, so it does not bring the others back; undo does.
    stack->beginMacro(tr("Change layer visibility"));
    for (Project::Layer *each : current->layers())
        stack->push(new Project::Commands::LayerPropertyChange(each, QStringLiteral("visible"), each == layer, true));
    stack->endMacro();
}
