/*
 * Builds the row of one batch item and turns what the user does in it into undo commands. The name
 * field stays disabled until an event caught by the filter, or a direct call, starts an edit;
 * ending the edit pushes a name change or restores the stored name, then disables the field again.
 * The row never writes to the item itself: a changed name comes back through the item's
 * nameChanged signal.
 */
#include "ui/export/CustomExportItem.h"

#include "project/commands/CustomExportItemNameChange.h"
#include "project/commands/CustomExportItemRemove.h"
#include "project/export/BatchItem.h"
#include "ui/export/ExportResources.h"
#include "ui/widgets/InlineNameEdit.h"
#include "ui/widgets/TextValidator.h"
#include "ui/widgets/ToggleButton.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QUndoStack>
#include <QVBoxLayout>

// A null batchItem gives a row with an empty name and empty contents, and no later edit or removal
// then pushes a command.
CustomExportItem::CustomExportItem(Project::Export::BatchItem *batchItem, Project::Project *project, QWidget *parent)
    : WidgetListItem(parent)
    , m_project(project)
    , m_batchItem(batchItem)
{
    // Comes before the delete button's icon is loaded, because that icon's path points into the
    // resources.
    registerExportResources();
    setObjectName(QStringLiteral("CustomExportItem"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 55);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *preview = new QWidget(this);
    preview->setObjectName(QStringLiteral("container_preview"));
    auto *previewLayout = new QHBoxLayout(preview);
    previewLayout->setSpacing(0);
    previewLayout->setContentsMargins(5, 5, 5, 5);
    m_toggleContents = new ToggleButton(preview);
    m_toggleContents->setObjectName(QStringLiteral("btn_toggleContents"));
    m_toggleContents->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_toggleContents->setCheckable(true);
    m_toggleContents->setChecked(false);
    previewLayout->addWidget(m_toggleContents);
    m_inputName = new QLineEdit(tr("Batch item name"), preview);
    m_inputName->setObjectName(QStringLiteral("input_name"));
    m_inputName->setPlaceholderText(tr("Batch item name"));
    previewLayout->addWidget(m_inputName);
    previewLayout->addSpacing(5);
    m_delete = new QPushButton(preview);
    m_delete->setObjectName(QStringLiteral("btn_delete"));
    m_delete->setFlat(true);
    m_delete->setMinimumSize(16, 2);
    m_delete->setMaximumSize(16, 16);
    m_delete->setStyleSheet(QStringLiteral("min-height: 0;"));
    m_delete->setIcon(QIcon(QStringLiteral(":/images/icon/close-normal.png")));
    m_delete->setToolTip(tr("Remove item"));
    m_delete->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    previewLayout->addWidget(m_delete);
    layout->addWidget(preview);
    m_containerContents = new QWidget(this);
    m_containerContents->setObjectName(QStringLiteral("container_contents"));
    auto *contentsLayout = new QVBoxLayout(m_containerContents);
    contentsLayout->setSpacing(5);
    contentsLayout->setContentsMargins(10, 0, 5, 5);
    m_labelContents = new QLabel(m_containerContents);
    m_labelContents->setObjectName(QStringLiteral("label_contents"));
    contentsLayout->addWidget(m_labelContents);
    layout->addWidget(m_containerContents);

    m_toggleContents->setToolTip(tr("Show/hide contents"));
    // A filter sees an event before the field does, so an edit can start from an event on the
    // field even while it is disabled.
    m_inputName->installEventFilter(this);
    m_inputName->setMaxLength(60);
    m_inputName->setText(batchItem ? batchItem->name() : QString());
    m_inputName->setEnabled(false);
    if (batchItem)
        connect(batchItem, &Project::Export::BatchItem::nameChanged, this, &CustomExportItem::updateFromModel);
    m_validator = new TextValidator(this);
    connect(m_validator, &TextValidator::validChanged, this, &CustomExportItem::restyleNameEditor);
    m_inputName->setValidator(m_validator);
    // Read once, here: a later nameChanged refreshes the name field but not this text.
    m_labelContents->setText(batchItem ? batchItem->displayName(QStringLiteral("\n")) : QString());
    m_containerContents->hide();
    connect(m_toggleContents, &QPushButton::released, this, &CustomExportItem::toggleContents);
    connect(m_delete, &QPushButton::released, this, &CustomExportItem::deleteItem);
}

bool CustomExportItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_inputName)
        return WidgetListItem::eventFilter(watched, event);
    // The helper decides which events begin or end an edit and calls back accordingly; a true
    // result consumes the event, so the field never gets it.
    if (filterInlineNameEdit(m_inputName, event, [this] { startEditingName(); },
                             [this](bool accept) { stopEditingName(accept); }))
        return true;
    return WidgetListItem::eventFilter(watched, event);
}

// A call during a running edit returns at once, which keeps the user's caret and selection.
void CustomExportItem::startEditingName()
{
    if (m_inputName->isEnabled())
        return;
    // Enabled first, since a disabled widget cannot take the focus.
    m_inputName->setEnabled(true);
    m_inputName->setFocus(Qt::OtherFocusReason);
    m_inputName->selectAll();
}

// With the stored name "A", accepting "B" pushes one command, accepting "A" pushes none and so
// adds no empty undo step, and cancelling puts "A" back.
void CustomExportItem::stopEditingName(bool acceptChanges)
{
    const QString text = m_inputName->text();
    // A name the validator does not accept, empty or of white space alone, leaves the old one.
    if (acceptChanges && m_inputName->hasAcceptableInput()) {
        if (m_project && m_batchItem && text != m_batchItem->name())
            m_project->undoStack()->push(new Project::Commands::CustomExportItemNameChange(m_batchItem, text));
    } else if (m_batchItem) {
        m_inputName->setText(m_batchItem->name());
    }
    // Disabling a focused field takes its focus away, so this comes last, when the text is
    // settled.
    m_inputName->setEnabled(false);
}

void CustomExportItem::restyleNameEditor(bool isValid)
{
    m_inputName->setProperty("valid", isValid);
    // A style sheet rule that tests a property is not evaluated again when the property changes;
    // unpolishing and polishing forces it.
    m_inputName->style()->unpolish(m_inputName);
    m_inputName->style()->polish(m_inputName);
}

// The row only pushes the command. CustomExportList rebuilds its rows when the project reports
// changed batch items, which may delete this row, so nothing here may use members after the push.
void CustomExportItem::deleteItem()
{
    if (m_project && m_batchItem)
        m_project->undoStack()->push(new Project::Commands::CustomExportItemRemove(m_batchItem, m_project));
}

void CustomExportItem::toggleContents()
{
    // Tests isHidden and not isVisible, which is also false while a parent is hidden; the toggle
    // therefore works before the row is on screen.
    m_containerContents->setVisible(m_containerContents->isHidden());
}

// Covers name changes made elsewhere too, not just those that started in this row.
void CustomExportItem::updateFromModel()
{
    if (m_batchItem)
        m_inputName->setText(m_batchItem->name());
}
