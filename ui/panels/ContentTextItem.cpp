#include "ui/panels/ContentTextItem.h"

#include "app/Log.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerItemRemove.h"
#include "project/commands/LayerItemTextChange.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/ActionController.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/ExpandingTextEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QUndoStack>

namespace {

const char *const contentTextItemLog = "ui_content-controls";

// One flag for every text row, apart from the image rows' flag.
bool textMenuOpening = false;

} // namespace

ContentTextItem::ContentTextItem(Project::TextLayerItem *item, Project::MultiLayer *layer, Project::Project *project,
                                 QWidget *parent)
    : WidgetListItem(parent), m_project(project), m_layer(layer), m_item(item)
{
    registerPanelResources();
    buildForm();
    installEventFilter(this);
    if (layer)
        connect(layer, &Project::MultiLayer::itemStateChanged, this, &ContentTextItem::itemStateChanged);
    m_editor->installEventFilter(this);
    m_editor->setLineWrapMode(QTextEdit::NoWrap);
    m_editor->setExpandMode(ExpandingTextEdit::Vertical);
    m_editor->setPlainText(item ? item->text() : QString());
    connect(m_editor, &QTextEdit::textChanged, this, &ContentTextItem::textEdited);
    m_label->setElideMode(Qt::ElideRight);
    m_label->setSingleLine(true);
    m_label->setText(item ? item->text() : QString());
    toggleEditor(layer && item && layer->indexOfItem(item) == layer->currentIndex());

    m_menu = new QMenu(this);
    m_removeAction = m_menu->addAction(tr("Remove"), this, &ContentTextItem::deleteItem);
    m_removeAction->setShortcuts(ActionController::shared()->shortcuts(ActionController::Delete));
    m_removeAction->setShortcutContext(Qt::WidgetShortcut);
    m_removeAction->setShortcutVisibleInContextMenu(true);
    connect(m_menuToggle, &QPushButton::pressed, this, [this] {
        m_menu->adjustSize();
        openMenu(QPoint(width() - 1 - m_menu->width(), height() - 1));
    });
}

void ContentTextItem::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ContentTextItem"));
    setWindowTitle(QStringLiteral("Form"));
    resize(272, 28);
    setMinimumSize(0, 28);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(1, 1, 0, 1);
    m_editor = new ExpandingTextEdit(this);
    m_editor->setObjectName(QStringLiteral("input_text"));
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_editor);
    m_label = new ElidedLabel(this);
    m_label->setObjectName(QStringLiteral("label_text"));
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_label);
    m_menuToggle = new QPushButton(this);
    m_menuToggle->setObjectName(QStringLiteral("menuToggle"));
    m_menuToggle->setFixedSize(26, 26);
    m_menuToggle->setFocusPolicy(Qt::TabFocus);
    m_menuToggle->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    m_menuToggle->setFlat(true);
    m_menuToggle->setCheckable(true);
    m_menuToggle->setChecked(true);
    QIcon caret(QStringLiteral(":/images/icon/caret-down-normal.png"));
    caret.addFile(QStringLiteral(":/images/icon/caret-down-disabled.png"), QSize(), QIcon::Disabled);
    m_menuToggle->setIcon(caret);
    m_menuToggle->setIconSize(QSize(8, 8));
    layout->addWidget(m_menuToggle);
}

QUuid ContentTextItem::uuid() const
{
    return m_item ? m_item->id() : WidgetListItem::uuid();
}

bool ContentTextItem::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == this || watched == m_editor) && event->type() == QEvent::FocusIn)
        emit focused();
    return WidgetListItem::eventFilter(watched, event);
}

void ContentTextItem::toggleEditor(bool visible)
{
    m_editorShown = visible;
    m_label->setVisible(!visible);
    m_editor->setVisible(visible);
}

void ContentTextItem::textEdited()
{
    const QString text = m_editor->toPlainText();
    setProperty("valid", !text.isEmpty());
    style()->unpolish(this);
    style()->polish(this);
    if (m_project && m_layer && m_item)
        m_project->undoStack()->push(new Project::Commands::LayerItemTextChange(m_layer, m_item, text, false));
    m_label->setText(text);
}

void ContentTextItem::itemStateChanged(Project::LayerItem *item)
{
    if (item != m_item || !m_item)
        return;
    m_label->setText(m_item->text());
    if (!m_editor->hasFocus()) {
        const bool wasBlocked = m_editor->blockSignals(true);
        m_editor->setPlainText(m_item->text());
        m_editor->blockSignals(wasBlocked);
    }
}

void ContentTextItem::deleteItem()
{
    if (!m_layer || !m_project || m_layer->itemCount() < 2)
        return;
    LOG_INFO(contentTextItemLog) << "ContentTextItem::deleteItem()";
    m_project->undoStack()->push(new Project::Commands::LayerItemRemove(m_layer, m_item));
}

void ContentTextItem::showContextMenu(const QPoint &pos)
{
    openMenu(pos);
}

void ContentTextItem::openMenu(const QPoint &pos)
{
    if (textMenuOpening) {
        textMenuOpening = false;
        return;
    }
    textMenuOpening = true;
    m_removeAction->setEnabled(m_layer && m_layer->itemCount() > 1);
    m_menu->exec(mapToGlobal(pos));
}
