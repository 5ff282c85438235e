/*
 * Asks for a name and adds a batch item made from the project's current layers, as one undo
 * command. The field starts with its text selected, so typing replaces it, and each change of the
 * text decides whether OK is enabled. OK runs addBatchItem, which checks the name again before it
 * pushes; Cancel closes the dialog without touching the project.
 */
#include "ui/export/CustomExportItemCreateDialog.h"

#include "project/commands/CustomExportItemAdd.h"
#include "project/export/BatchItem.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/DialogFrame.h"
#include "ui/widgets/TextValidator.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QUndoStack>

CustomExportItemCreateDialog::CustomExportItemCreateDialog(Project::Project *project, QWidget *parent)
    : QDialog(parent)
    , m_project(project)
{
    setObjectName(QStringLiteral("CustomExportItemCreateDialog"));
    resize(420, 122);
    auto *contents = new QHBoxLayout;
    // The frame takes over the layout for its contents widget; updateLayout later reaches it
    // through that widget.
    m_frame = new DialogFrame(this, tr("Add batch item"), contents);
    auto *label = new QLabel(tr("Batch item name:"), m_frame->contents);
    label->setObjectName(QStringLiteral("label_name"));
    label->setWordWrap(true);
    contents->addWidget(label);
    m_inputName = new QLineEdit(tr("Untitled item"), m_frame->contents);
    m_inputName->setObjectName(QStringLiteral("input_name"));
    contents->addWidget(m_inputName);
    m_cancel = m_frame->addFooterButton(QStringLiteral("btn_cancel"), tr("Cancel"));
    // Not auto-default: Return on Cancel goes on to OK, the dialog's default button.
    m_cancel->setAutoDefault(false);
    m_ok = m_frame->addFooterButton(QStringLiteral("btn_ok"), tr("OK"), true);

    m_inputName->setMaxLength(60);
    m_inputName->selectAll();
    m_inputName->setFocus(Qt::OtherFocusReason);
    m_validator = new TextValidator(this);
    connect(m_validator, &TextValidator::validChanged, this, &CustomExportItemCreateDialog::restyleNameEditor);
    // Without a validator, hasAcceptableInput would be true for any text, and OK would never be
    // disabled.
    m_inputName->setValidator(m_validator);
    // OK is offered only for a name the validator accepts: not an empty one, nor white space alone.
    connect(m_inputName, &QLineEdit::textChanged, this, [this] { m_ok->setEnabled(m_inputName->hasAcceptableInput()); });
    connect(m_cancel, &QPushButton::released, this, &QDialog::close);
    connect(m_ok, &QPushButton::released, this, &CustomExportItemCreateDialog::addBatchItem);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &CustomExportItemCreateDialog::updateLayout);
}

CustomExportItemCreateDialog::~CustomExportItemCreateDialog()
{
    // Deleted here, before the base class destroys the dialog's remaining children.
    delete m_frame;
}

void CustomExportItemCreateDialog::addBatchItem()
{
    // Checked again because this slot is public and can be called without the button; the dialog
    // then stays open.
    if (!m_inputName->hasAcceptableInput() || !m_project)
        return;
    QList<Project::Layer *> layers;
    for (Project::Layer *layer : m_project->layers())
        layers.append(layer);
    // The item gets the layers in the order in which the project lists them.
    auto *item = new Project::Export::BatchItem(layers, m_inputName->text(), m_project);
    m_project->undoStack()->push(new Project::Commands::CustomExportItemAdd(item, m_project));
    close();
}

void CustomExportItemCreateDialog::restyleNameEditor(bool isValid)
{
    m_inputName->setProperty("valid", isValid);
    // Makes the style sheet look at the changed property again, which it does not do by itself.
    m_inputName->style()->unpolish(m_inputName);
    m_inputName->style()->polish(m_inputName);
}

void CustomExportItemCreateDialog::updateLayout()
{
    // The conversion drops the fraction: a scaled size of 9.375 becomes 9.
    const auto size = [](double units) { return int(StyleHelper::shared()->size(units)); };
    m_frame->contents->layout()->setContentsMargins(size(0.625), size(0.625), size(0.625), size(0.625));
    m_frame->contents->layout()->setSpacing(size(0.625));
    resize(size(26.25), size(7.5));
    m_frame->updateLayout();
}
