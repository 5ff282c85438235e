#include "ui/panels/ContentTextItem.h"

#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/TextLayerItem.h"
#include "project/commands/Command.h"
#include "project/commands/LayerItemTextChange.h"
#include "ui/panels/PanelResources.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/ExpandingTextEdit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QUndoStack>

#include <algorithm>

namespace {

// Where the text after a change stops differing from the text before it, as a position in the text
// after it.
int endOfChange(const QString &before, const QString &after)
{
    const int shorter = std::min(before.size(), after.size());
    int start = 0;
    while (start < shorter && before.at(start) == after.at(start))
        ++start;
    int end = 0;
    while (end < shorter - start && before.at(before.size() - 1 - end) == after.at(after.size() - 1 - end))
        ++end;
    return after.size() - end;
}

} // namespace

ContentTextItem::ContentTextItem(Project::TextLayerItem *item, Project::MultiLayer *layer, Project::Project *project,
                                 QWidget *parent)
    : ContentListItem(item, layer, project, parent), m_item(item)
{
    registerPanelResources();
    buildForm();
    installEventFilter(this);
    if (layer)
        connect(layer, &Project::MultiLayer::itemStateChanged, this, &ContentTextItem::itemStateChanged);
    m_editor->installEventFilter(this);
    // The document's history is the only one: the typing is in it, and the undo and redo keys go to
    // the window's Undo and Redo (eventFilter).
    m_editor->setUndoRedoEnabled(false);
    m_editor->setLineWrapMode(QTextEdit::NoWrap);
    m_editor->setExpandMode(ExpandingTextEdit::Vertical);
    // Tab and Shift+Tab move on through the panels, as from every other field, and type no tab.
    m_editor->setTabChangesFocus(true);
    // One line of text in this margin and the editor's frame fit the row's height, so opening the
    // editor leaves the row as tall as the label does.
    m_editor->document()->setDocumentMargin(3);
    m_editor->setPlainText(item ? item->text() : QString());
    connect(m_editor, &QTextEdit::textChanged, this, &ContentTextItem::textEdited);
    m_label->setElideMode(Qt::ElideRight);
    m_label->setSingleLine(true);
    m_label->setText(item ? item->text() : QString());
    toggleEditor(layer && item && layer->indexOfItem(item) == layer->currentIndex());

    m_menu = new QMenu(this);
    addRemoveAction();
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
    // The label fills the row as the open editor does, and its text starts where the editor's does:
    // past the editor's border (1 pixel), its padding (4 across, none down) and its document's margin
    // (3). The editor does not centre its line, so neither does the label, whatever the font's height.
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_label->setContentsMargins(8, 4, 0, 0);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_label);
    makeMenuToggle(QSize(26, 26))->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_menuToggle);
}

bool ContentTextItem::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == this || watched == m_editor) && event->type() == QEvent::FocusIn)
        emit focused();
    // The editor's own menu takes the keyboard for a moment; the typing goes on after it.
    if (watched == m_editor && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        finishTyping();
    // Left unaccepted, the undo and redo keys reach the window's Undo and Redo.
    if (watched == m_editor && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo))
            return true;
    }
    return WidgetListItem::eventFilter(watched, event);
}

void ContentTextItem::toggleEditor(bool visible)
{
    m_editorShown = visible;
    m_label->setVisible(!visible);
    m_editor->setVisible(visible);
    // The click that chose the row gave the row the keyboard: the editor it opens takes it over.
    if (visible && hasFocus())
        focusEditor();
}

void ContentTextItem::focusEditor()
{
    m_editor->moveCursor(QTextCursor::End);
    m_editor->setFocus(Qt::OtherFocusReason);
}

void ContentTextItem::focusEditorSelectingText()
{
    m_editor->selectAll();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void ContentTextItem::textEdited()
{
    const QString text = m_editor->toPlainText();
    showValidity(text);
    // The keys typed go on in the undo entry of the keys typed before them, until another step of the
    // history comes between or the user leaves the editor.
    if (m_project && m_layer && m_item) {
        m_project->undoStack()->push(new Project::Commands::LayerItemTextChange(m_layer, m_item, text, false));
        m_typedAtStep = Project::Commands::Command::historySteps();
    }
    m_label->setText(text);
}

void ContentTextItem::finishTyping()
{
    if (m_typedAtStep == 0)
        return;
    // The text typed is closed in its own entry, so that no later change of the text joins it (the
    // on-canvas editor pushes the text it accepts as one closing change). That goes once the keyboard
    // has moved: views that follow the history must not rebuild their widgets while a window hands its
    // focus on. And only while the typing is still the last step of the history: after an undo, or
    // another edit, there is nothing to close.
    QMetaObject::invokeMethod(
        this,
        [this, typedAtStep = m_typedAtStep] {
            if (typedAtStep != Project::Commands::Command::historySteps() || !m_project || !m_layer || !m_item)
                return;
            m_project->undoStack()->push(
                new Project::Commands::LayerItemTextChange(m_layer, m_item, m_editor->toPlainText(), true));
        },
        Qt::QueuedConnection);
    m_typedAtStep = 0;
}

void ContentTextItem::itemStateChanged(Project::LayerItem *item)
{
    if (item != m_item || !m_item)
        return;
    const QString text = m_item->text();
    m_label->setText(text);
    // Typing comes back here with the editor's own text, which stays as typed; any other change, such
    // as an undo or redo, shows in the editor with the cursor where the text changed.
    const QString shown = m_editor->toPlainText();
    if (text == shown)
        return;
    {
        const QSignalBlocker blocker(m_editor);
        m_editor->setPlainText(text);
    }
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(endOfChange(shown, text));
    m_editor->setTextCursor(cursor);
    showValidity(text);
}

void ContentTextItem::showValidity(const QString &text)
{
    setProperty("valid", !text.isEmpty());
    style()->unpolish(this);
    style()->polish(this);
}
