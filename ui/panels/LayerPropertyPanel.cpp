/*
 * Lays out the frame of a layer property panel and carries its edits to the project. A single
 * value goes through pushLayerProperty as a command; a colour pick writes to the layer directly
 * while it runs and ends in one command, and both routes meet in pushEdit. The activation hooks
 * restyle the inner contents box, so buildFrame has to create that box before the panel can become
 * active.
 */
#include "ui/panels/LayerPropertyPanel.h"

#include "project/Layer.h"
#include "project/Project.h"
#include "project/commands/LayerPropertyChange.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/PanelHeader.h"

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <QUndoStack>
#include <QVBoxLayout>

LayerPropertyPanel::LayerPropertyPanel(QWidget *parent) : SidePanel(SidePanel::Activation::OnChange, parent)
{
}

// Call it once per panel: a widget holds one layout, so Qt would refuse a second root and leave
// the new header and contents unplaced.
PanelHeader *LayerPropertyPanel::buildFrame(const QString &heading, const char *rootLayoutName,
                                            const char *resetButtonName, const QString &resetToolTip,
                                            const char *contentsLayoutName, const char *innerLayoutName)
{
    auto *root = new QVBoxLayout(this);
    root->setObjectName(QString::fromLatin1(rootLayoutName));
    root->setSpacing(0);
    root->setContentsMargins(0, 0, 0, 0);

    auto *header = new PanelHeader(heading, this);
    m_toggle = header->toggle();
    m_title = header->heading();
    m_resetButton = new QPushButton(header);
    m_resetButton->setObjectName(QString::fromLatin1(resetButtonName));
    m_resetButton->setIcon(stateIcon(QStringLiteral(":/images/icon/reset")));
    m_resetButton->setToolTip(resetToolTip);
    m_resetButton->setProperty("type", QStringLiteral("tltoolwidget-reset"));
    header->addButton(m_resetButton);
    root->addWidget(header);

    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contentsLayout = new QVBoxLayout(m_contents);
    m_contentsLayout->setObjectName(QString::fromLatin1(contentsLayoutName));
    m_contentsInner = new QWidget(m_contents);
    m_contentsInner->setObjectName(QStringLiteral("contentsInner"));
    m_contentsInner->setProperty("type", QStringLiteral("tltoolwidget-contents"));
    m_contentsLayout->addWidget(m_contentsInner);
    m_innerLayout = new QVBoxLayout(m_contentsInner);
    m_innerLayout->setObjectName(QString::fromLatin1(innerLayoutName));
    root->addWidget(m_contents);
    return header;
}

void LayerPropertyPanel::pushLayerProperty(Project::Layer *layer, const char *property, const QVariant &value,
                                           bool closing)
{
    // m_project is a guarded pointer, so an edit arriving after the project is gone ends here, as
    // does one without a layer.
    if (!layer || !m_project)
        return;
    activate();
    pushEdit(new Project::Commands::LayerPropertyChange(layer, QString::fromLatin1(property), value, closing));
}

// Callers check m_project first. The stack takes ownership of the command and runs its redo at
// once.
void LayerPropertyPanel::pushEdit(Project::Commands::Command *change)
{
    m_project->undoStack()->push(change);
}

// The lambdas keep property as a bare pointer after this call returns, so it must point to lasting
// storage such as a string literal.
void LayerPropertyPanel::editPicks(ColorPickerWell *well, const char *property, std::function<Project::Layer *()> layer)
{
    well->pickEdit()->bind([this, property, layer]() -> PickEdit::Target {
        // A pick still open as the selection changes ends on the layer it began on.
        const QPointer<Project::Layer> picked = layer();
        if (!picked || !m_project)
            return {};
        // Writes without a command, so the values passed through during a pick leave no undo
        // entries.
        const auto write = [this, picked, property](const QVariant &value) {
            if (!picked)
                return;
            activate();
            picked->setProperty(property, value);
        };
        const auto push = [this, picked, property](const QVariant &kept, const QVariant &final) {
            if (!picked || !m_project)
                return;
            activate();
            // By now write() may have changed the layer, so the earlier value is passed
            // explicitly: for a pick from red to blue, final is blue and kept is red.
            pushEdit(new Project::Commands::LayerPropertyChange(picked, QString::fromLatin1(property), final, kept, true));
        };
        return {picked->property(property), write, push};
    });
}

void LayerPropertyPanel::activationStarted()
{
    setContentsType(QStringLiteral("tltoolwidget-contents-focus"));
}

void LayerPropertyPanel::activationEnded()
{
    setContentsType(QStringLiteral("tltoolwidget-contents"));
}

void LayerPropertyPanel::setContentsType(const QString &type)
{
    m_contentsInner->setProperty("type", type);
    // Qt doesn't re-evaluate style sheet rules when a dynamic property changes; unpolishing and
    // polishing again makes the new type take effect.
    m_contentsInner->style()->unpolish(m_contentsInner);
    m_contentsInner->style()->polish(m_contentsInner);
}

int LayerPropertyPanel::panelSize(double units)
{
    // The fraction is cut off, not rounded: a scaled size of 7.9 gives 7.
    return int(StyleHelper::shared()->size(units));
}

QIcon LayerPropertyPanel::stateIcon(const QString &base)
{
    QIcon icon;
    icon.addFile(base + QStringLiteral("-normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    // The "-active" picture is tied to the On state, so it shows on a checked button, not on
    // hover.
    icon.addFile(base + QStringLiteral("-active.png"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(base + QStringLiteral("-disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}
