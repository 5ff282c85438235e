/*
 * Joins a collapsible header and its add button to an OutputList, and passes the edit commands on
 * to that list. Selecting items in the list makes the panel active and emits activated; deactivate
 * drops that state together with the selection. New outputs are not put into the list directly:
 * addOutput pushes a command on the project's undo stack.
 */
#include "ui/export/OutputControls.h"

#include "project/commands/OutputAdd.h"
#include "project/export/BatchOutput.h"
#include "ui/export/ExportResources.h"
#include "ui/export/OutputList.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/PanelHeader.h"
#include "ui/widgets/ToggleButton.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QUndoStack>
#include <QVBoxLayout>

OutputControls::OutputControls(QWidget *parent)
    : QWidget(parent)
{
    registerExportResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("OutputControls"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 94);
    setProperty("type", QStringLiteral("tltoolwidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new PanelHeader(tr("Output"), this);
    m_toggle = header->toggle();
    m_addButton = new QPushButton(header);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setToolTip(tr("Add an output"));
    m_addButton->setProperty("type", QStringLiteral("tltoolwidget-add"));
    m_addButton->setIcon(PanelHeader::addIcon());
    header->addButton(m_addButton);
    layout->addWidget(header);

    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    auto *contentsLayout = new QVBoxLayout(m_contents);
    contentsLayout->setSpacing(5);
    contentsLayout->setContentsMargins(8, 0, 8, 0);
    m_list = new OutputList(m_contents);
    m_list->setObjectName(QStringLiteral("contentsInner"));
    m_list->setProperty("type", QStringLiteral("tltoolwidget-container"));
    contentsLayout->addWidget(m_list);
    layout->addWidget(m_contents);

    m_list->setDragEnabled(true);
    connect(m_toggle, &QPushButton::toggled, this, &OutputControls::toggleContents);
    connect(m_addButton, &QPushButton::pressed, this, &OutputControls::addOutput);
    connect(m_list, &OutputList::itemsSelected, this, &OutputControls::activate);
    // The signal connected below reports later style changes only, so the icon size is set once by
    // hand.
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &OutputControls::updateLayout);
}

OutputControls::~OutputControls() = default;

// Without this a QWidget subclass would leave its style sheet background undrawn.
void OutputControls::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// The list keeps its own project, so both have to be changed together.
void OutputControls::setProject(Project::Project *newProject)
{
    m_project = newProject;
    m_list->setProject(newProject);
}

void OutputControls::setContentVariations(bool contentVariations)
{
    m_list->setContentVariations(contentVariations);
}

void OutputControls::deleteItems()
{
    m_list->deleteSelectedItems();
}

void OutputControls::cutItems()
{
    m_list->cutSelectedItems();
}

void OutputControls::copyItems()
{
    m_list->copySelectedItems();
}

void OutputControls::pasteItems()
{
    m_list->pasteItems();
}

void OutputControls::duplicateItems()
{
    m_list->duplicateSelectedItems();
}

bool OutputControls::isActive()
{
    return m_active;
}

// The signal is emitted on each call, even if the panel was active already.
void OutputControls::activate()
{
    m_active = true;
    emit activated();
}

// Unlike activate, this emits no signal of the panel's own.
void OutputControls::deactivate()
{
    m_active = false;
    m_list->clearSelection(true, nullptr);
}

void OutputControls::addOutput()
{
    if (!m_project)
        return;
    // The output starts at the canvas size of the project, which is why a project is required
    // first.
    auto *output = new Project::Export::BatchOutput(m_project->width(), m_project->height());
    // The user tells outputs apart by their names: a new one takes the first of "Default",
    // "Default 2", "Default 3" ... that no output has.
    QSet<QString> names;
    for (const Project::Export::BatchOutput *existing : m_project->batchOutputs())
        names.insert(existing->name());
    const QString base = output->name();
    // With "Default" and "Default 2" taken, the loop tries "Default 2", then stops at "Default 3".
    // Numbers are appended to the saved base, so they do not pile up as in "Default 2 3".
    for (int number = 2; names.contains(output->name()); ++number)
        output->setName(QStringLiteral("%1 %2").arg(base).arg(number));
    // Selected before the push, because QUndoStack runs the command's redo at once and the output
    // should arrive in its final state.
    output->setSelected(true);
    m_project->undoStack()->push(new Project::Commands::OutputAdd(m_project, output));
}

void OutputControls::toggleContents(bool newState)
{
    m_contents->setVisible(newState);
}

void OutputControls::updateLayout()
{
    // The scaled size is cut to whole pixels, and one value serves both sides to keep the icon
    // square.
    const int side = int(StyleHelper::shared()->size(0.75));
    m_addButton->setIconSize(QSize(side, side));
}
