/*
 * Builds a collapsible panel with a layer dropdown and two text fields, and keeps them in step
 * with the project and the settings. Text typed into a field goes through storeOverride into the
 * App::Override scope. In the other direction updateFromProject refills the panel, and
 * updateFromLayer shows what it reads from the chosen layer's file. Both refills block the text
 * fields' signals, because text that reached the typing handlers would be stored as an override.
 * Call setProject first and updateFromProject after it, since setProject refreshes nothing.
 */
#include "ui/export/MetadataControls.h"

#include "app/Settings.h"
#include "project/ImageLayer.h"
#include "project/export/MetadataImport.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/PanelHeader.h"
#include "ui/widgets/ToggleButton.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QUuid>
#include <QVBoxLayout>

#include <exiv2/image.hpp>

namespace {

// Both keys are read in two ways: without a scope for the value in effect, and with App::Override
// for what was set in this panel.
const QString creatorKey = QStringLiteral("metadata/creator");
const QString copyrightKey = QStringLiteral("metadata/copyright");

QLabel *propertyLabel(const QString &name, const QString &text, const QString &tip, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setProperty("type", QStringLiteral("tlpropertylabel"));
    label->setToolTip(tip);
    return label;
}

} // namespace

// The connections come last, so setting up the dropdown and fields runs none of the handlers. The
// dropdown stays disabled until updateFromProject finds an image layer to offer.
MetadataControls::MetadataControls(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MetadataControls"));
    setWindowTitle(QStringLiteral("Form"));
    setProperty("type", QStringLiteral("tltoolwidget"));
    resize(393, 116);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new PanelHeader(tr("Metadata (EXIF, XMP, IPTC)"), this);
    m_toggle = header->toggle();
    layout->addWidget(header);

    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    auto *contentsLayout = new QVBoxLayout(m_contents);
    contentsLayout->setSpacing(5);
    contentsLayout->setContentsMargins(8, 8, 8, 8);
    // The text is a placeholder: the label is hidden below, and updateFromLayer sets the real
    // message just before showing it.
    m_warning = new QLabel(QStringLiteral("<warning>"), m_contents);
    m_warning->setObjectName(QStringLiteral("warning"));
    m_warning->setProperty("type", QStringLiteral("tllabel-warning"));
    contentsLayout->addWidget(m_warning);
    auto *grid = new QGridLayout;
    grid->setSpacing(5);
    contentsLayout->addLayout(grid);
    const QString layerTip = tr("Specifies where to copy existing metadata from.");
    const QString creatorTip = tr("The creator metadata to add.");
    const QString copyrightTip = tr("The copyright metadata to add.");
    grid->addWidget(propertyLabel(QStringLiteral("labelLayer"), tr("Copy from layer"), layerTip, m_contents), 0, 0);
    grid->addWidget(propertyLabel(QStringLiteral("labelCreator"), tr("Creator"), creatorTip, m_contents), 1, 0);
    grid->addWidget(propertyLabel(QStringLiteral("labelCopyright"), tr("Copyright"), copyrightTip, m_contents), 2, 0);
    m_inputLayer = new DropdownBox(m_contents);
    m_inputLayer->setObjectName(QStringLiteral("inputLayer"));
    m_inputLayer->setToolTip(layerTip);
    grid->addWidget(m_inputLayer, 0, 1);
    m_inputCreator = new QLineEdit(m_contents);
    m_inputCreator->setObjectName(QStringLiteral("inputCreator"));
    m_inputCreator->setToolTip(creatorTip);
    grid->addWidget(m_inputCreator, 1, 1);
    m_inputCopyright = new QLineEdit(m_contents);
    m_inputCopyright->setObjectName(QStringLiteral("inputCopyright"));
    m_inputCopyright->setToolTip(copyrightTip);
    grid->addWidget(m_inputCopyright, 2, 1);
    layout->addWidget(m_contents);

    m_warning->hide();
    // The value -1 stands for no layer; the other options carry a layer's id.
    m_inputLayer->addOption(-1, tr("None"));
    m_inputLayer->setInitialValue(-1);
    m_inputLayer->setEnabled(false);
    connect(m_toggle, &QPushButton::toggled, this, &MetadataControls::toggleContents);
    connect(m_inputLayer, &DropdownBox::valueChanged, this, &MetadataControls::updateFromLayer);
    connect(m_inputCreator, &QLineEdit::textChanged, this, &MetadataControls::creatorUpdated);
    connect(m_inputCopyright, &QLineEdit::textChanged, this, &MetadataControls::copyrightUpdated);
}

MetadataControls::~MetadataControls() = default;

// A plain QWidget subclass does not draw its style sheet background by itself, so the style is
// asked to draw it here.
void MetadataControls::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void MetadataControls::setProject(Project::Project *project)
{
    m_project = project;
}

void MetadataControls::toggleContents(bool newState)
{
    m_contents->setVisible(newState);
}

// The old state has to be read before setValue replaces it. Storing "Ann" over "Ann" leaves the
// project's modified flag alone, while a first value marks the project even if it is empty.
// Without a project the override is still written.
void MetadataControls::storeOverride(const QString &key, const QString &value)
{
    App::Settings &settings = App::Settings::instance();
    const bool had = settings.contains(key, App::Override);
    const QString before = had ? settings.value(key, App::Override, QString()).toString() : QString();
    settings.setValue(key, value, App::Override);
    // The overrides are saved with the project: a change must prompt for a save like any edit.
    if (m_project && (!had || before != value))
        m_project->setModified(true);
}

// QLineEdit emits textChanged for setText as well as for typing, so code that fills the field has
// to block its signals.
void MetadataControls::creatorUpdated(const QString &newValue)
{
    storeOverride(creatorKey, newValue);
}

void MetadataControls::copyrightUpdated(const QString &newValue)
{
    storeOverride(copyrightKey, newValue);
}

// Both callers block the two fields' signals first; otherwise the settings' own values would come
// back as overrides.
void MetadataControls::showEffectiveValues()
{
    const App::Settings &settings = App::Settings::instance();
    m_inputCreator->setText(settings.value(creatorKey, QString()).toString());
    m_inputCopyright->setText(settings.value(copyrightKey, QString()).toString());
}

void MetadataControls::updateFromProject()
{
    if (!m_project)
        return;
    // A valueChanged emitted while the dropdown is refilled would run updateFromLayer, which
    // clears the project's copyMetaFrom before it is read further down.
    const QSignalBlocker layerBlocker(m_inputLayer);
    const QSignalBlocker creatorBlocker(m_inputCreator);
    const QSignalBlocker copyrightBlocker(m_inputCopyright);
    m_inputLayer->clear();
    m_inputLayer->addOption(-1, tr("None"));
    m_inputLayer->setCurrentValue(-1);
    m_inputLayer->setEnabled(false);
    for (Project::Layer *layer : m_project->layers()) {
        if (layer->type() == Project::Layer::Image)
            m_inputLayer->addOption(layer->id(), layer->name());
    }
    // "None" is one option by itself, so a count above 1 means that at least one image layer was
    // added.
    if (m_inputLayer->count() > 1)
        m_inputLayer->setEnabled(true);
    showEffectiveValues();
    Project::Layer *source = m_project->copyMetaFrom();
    // The source is selected only if it is among the layers just listed. With the dropdown's
    // signals blocked, updateFromLayer has to be called by hand.
    if (source && m_inputLayer->hasOption(source->id())) {
        m_inputLayer->setCurrentValue(source->id());
        updateFromLayer(source->id());
    }
}

void MetadataControls::updateFromLayer(const QVariant &newLayer)
{
    if (!m_project)
        return;
    // The source is cleared up front, so each early return below leaves the project without one.
    // It is set again once the layer proves to have a file.
    m_project->setCopyMetaFrom(nullptr);
    m_warning->hide();
    if (!newLayer.isValid())
        return;
    const QSignalBlocker creatorBlocker(m_inputCreator);
    const QSignalBlocker copyrightBlocker(m_inputCopyright);
    // The "None" value becomes the text "-1", which is no valid UUID and gives a null QUuid. A
    // missing layer, or one that is not an ImageLayer, ends up with an empty file name.
    auto *layer = qobject_cast<Project::ImageLayer *>(m_project->layerById(QUuid(newLayer.toString())));
    const QString file = layer ? layer->fileName() : QString();
    if (file.isEmpty()) {
        showEffectiveValues();
        return;
    }
    m_project->setCopyMetaFrom(layer);
    QString exifCopyright, iptcCopyright, iptcWriter;
    {
        // The image lives only inside this block; the three strings are copied out for use after
        // it is gone.
        const Project::Import::MetadataImage image = Project::Import::readMetadata(file);
        exifCopyright = Project::Import::exifValue(image, QStringLiteral("Exif.Image.Copyright"), QString()).toString();
        iptcCopyright = Project::Import::iptcValue(image, QStringLiteral("Iptc.Application2.Copyright"), QString()).toString();
        iptcWriter = Project::Import::iptcValue(image, QStringLiteral("Iptc.Application2.Writer"), QString()).toString();
    }
    m_inputCopyright->setText(iptcCopyright.isEmpty() ? exifCopyright : iptcCopyright);
    m_inputCreator->setText(iptcWriter);
    const App::Settings &settings = App::Settings::instance();
    const QString creatorOverride = settings.value(creatorKey, App::Override, QString()).toString();
    const QString copyrightOverride = settings.value(copyrightKey, App::Override, QString()).toString();
    // A non-empty override replaces the file's value. An empty one does not, so with "A" in the
    // file and "" stored the field shows "A".
    if (!creatorOverride.isEmpty())
        m_inputCreator->setText(creatorOverride);
    if (!copyrightOverride.isEmpty())
        m_inputCopyright->setText(copyrightOverride);
    // The test looks at the file's values and not at the fields, so the warning can appear beside
    // overrides that fill both of them.
    if (exifCopyright.isEmpty() && iptcCopyright.isEmpty() && iptcWriter.isEmpty()) {
        m_warning->setText(tr("Selected layer has no EXIF/IPTC data available."));
        m_warning->show();
    }
}
