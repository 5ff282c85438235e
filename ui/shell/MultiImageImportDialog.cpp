/*
 * Offers two ways to bring the chosen files into a project and carries out the one pressed. Both
 * slots take the same path: hide the dialog, read the files through PictureImport, build image
 * layers from the assets that read whole, then push the commands inside one undo macro. The read
 * runs an event loop, so the project pointer is tested after it, and layers are built only then.
 * The optional canvas resize goes into the open macro behind the command that adds the layers, so
 * an undo takes the resize back first.
 */
#include "ui/shell/MultiImageImportDialog.h"

#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/commands/CanvasSettingsChange.h"
#include "project/commands/LayerAdd.h"
#include "project/commands/LayerAddMultiple.h"
#include "ui/shell/PictureCanvas.h"
#include "ui/shell/PictureImport.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/HeaderDrag.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/PrimaryButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// With a Fixed vertical policy a band stays at the height its layout asks for, so spare height
// goes to the contents, which is Preferred. Qt style sheets can select by the object name and by
// the dynamic property.
QWidget *band(QWidget *parent, const char *name, const char *type, QSizePolicy::Policy vertical)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setProperty("type", QLatin1String(type));
    widget->setSizePolicy(QSizePolicy::Preferred, vertical);
    return widget;
}

} // namespace

MultiImageImportDialog::MultiImageImportDialog(const QStringList &files, Project::Project *project, QWidget *parent)
    : QDialog(parent)
    , m_files(files)
    , m_project(project)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MultiImageImportDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    // Only a starting size: updateLayout(), called below, sets the final one from the style.
    resize(420, 120);
    const QString count = QString::number(files.size());

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    QWidget *header = band(this, "header", "tldialog-header", QSizePolicy::Fixed);
    m_headerLayout = new QHBoxLayout(header);
    m_headerLayout->setSpacing(0);
    m_headerLayout->setContentsMargins(0, 5, 0, 5);
    auto *title = new QLabel(QStringLiteral("Multiple image import"), header);
    title->setObjectName(QStringLiteral("title"));
    m_headerLayout->addWidget(title);
    m_headerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(header);
    HeaderDrag::install(header);

    QWidget *contents = band(this, "contents", "tldialog-contents", QSizePolicy::Preferred);
    contents->setMinimumSize(0, 0);
    m_contentsLayout = new QVBoxLayout(contents);
    m_contentsLayout->setSpacing(10);
    m_contentsLayout->setContentsMargins(10, 10, 10, 10);
    // arg() replaces both %1 in one call, so with 3 files the message says 3 images and 3 layers.
    auto *label = new QLabel(QStringLiteral("You selected %1 images to import. Would you like to create %1 layers, or a "
                                            "single layer with all the images?").arg(count), contents);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    m_contentsLayout->addWidget(label);
    layout->addWidget(contents);

    QWidget *footer = band(this, "footer", "tldialog-footer", QSizePolicy::Fixed);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setSpacing(10);
    footerLayout->setContentsMargins(10, 10, 10, 10);
    m_resizeToFit = new QCheckBox(QStringLiteral("Resize canvas to fit largest"), footer);
    m_resizeToFit->setObjectName(QStringLiteral("input_resizeToFit"));
    m_resizeToFit->setProperty("qaid", QStringLiteral("multi-import-import__resize"));
    m_resizeToFit->setChecked(false);
    footerLayout->addWidget(m_resizeToFit);
    footerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *multipleButton = new QPushButton(QStringLiteral("%1 layers").arg(count), footer);
    multipleButton->setObjectName(QStringLiteral("multipleLayerButton"));
    multipleButton->setProperty("qaid", QStringLiteral("multi-import-import__multiple"));
    footerLayout->addWidget(multipleButton);
    auto *singleButton = new QPushButton(QStringLiteral("Single layer"), footer);
    singleButton->setObjectName(QStringLiteral("singleLayerButton"));
    singleButton->setProperty("qaid", QStringLiteral("multi-import-import__single"));
    footerLayout->addWidget(singleButton);
    layout->addWidget(footer);
    PrimaryButton::mark(singleButton);

    // pressed fires as the mouse button goes down, so the import starts without waiting for the
    // release.
    connect(multipleButton, &QAbstractButton::pressed, this, &MultiImageImportDialog::insertMultipleLayers);
    connect(singleButton, &QAbstractButton::pressed, this, &MultiImageImportDialog::insertSingleLayer);
    // Must come after both layouts exist, since it writes their margins without a null check.
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &MultiImageImportDialog::updateLayout);
}

// A size replaces the pick only when both its sides are greater: after 100x50, 60x200 changes
// nothing, while 300x300 takes over. An empty list gives back the starting (-1, -1), which
// resizeCanvasTo() turns away.
QSize MultiImageImportDialog::largestSize(const QList<QSize> &sizes)
{
    QSize largest(-1, -1);
    for (const QSize &size : sizes) {
        if (size.width() > largest.width() && size.height() > largest.height())
            largest = size;
    }
    return largest;
}

// Runs once from the constructor and again at each style notification, so it sets absolute values
// and never adds to what is there. If a style unit were 16 pixels, 0.625, 26.25 and 7.5 would come
// to 10, 420 and 120, the figures the constructor starts with.
void MultiImageImportDialog::updateLayout()
{
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    const int margin = int(style->size(0.625));
    m_contentsLayout->setContentsMargins(margin, margin, margin, margin);
    m_contentsLayout->setSpacing(margin);
    // The title starts where the message does.
    const QMargins header = m_headerLayout->contentsMargins();
    m_headerLayout->setContentsMargins(margin, header.top(), margin, header.bottom());
    // The message wraps at the dialog's width, and the style sheet's fonts and band heights decide how
    // tall that makes it: the dialog is at least as tall as its layout needs at that width.
    ensurePolished();
    // The width is settled first because the wrapped message's height depends on it. The minimum
    // hint keeps the footer's buttons from being squeezed when the fonts are large.
    const int width = std::max(int(style->size(26.25)), minimumSizeHint().width());
    resize(width, std::max(int(style->size(7.5)), heightForWidth(width)));
}

void MultiImageImportDialog::insertMultipleLayers()
{
    hide();
    // Every picture shows on the canvas, one layer each.
    const QList<Project::AssetItemPtr> assets = readWhole([](int) { return true; });
    // Taken from the QPointer only now: the project may have been deleted while the read's event
    // loop ran, and the pointer is then null.
    Project::Project *project = m_project;
    if (assets.isEmpty() || !project)
        return;
    const int insertionIndex = project->firstSelectedIndex(0);
    QList<QPair<int, Project::Layer *>> layers;
    QList<QSize> sizes;
    for (const Project::AssetItemPtr &asset : assets) {
        // Each layer gets its own index, counting up from the insertion point: with 2 as the
        // insertion point, three pictures go to 2, 3 and 4, in the order of the files.
        layers.append({insertionIndex + layers.size(), new Project::ImageLayer(asset, project)});
        sizes.append(QSize(asset->width(), asset->height()));
    }
    // The flag covers the whole macro and is cleared after endMacro(). A return put in between
    // would leave it set and the macro open.
    project->setAddingLayers(true);
    QUndoStack *undoStack = project->undoStack();
    undoStack->beginMacro(QStringLiteral("Import %1 images as layers").arg(m_files.size()));
    undoStack->push(new Project::Commands::LayerAddMultiple(project, layers));
    // The sizes come from the assets that were read, so a refused file has no say in the canvas
    // size.
    if (m_resizeToFit->isChecked()) {
        QList<Project::Layer *> added;
        for (const QPair<int, Project::Layer *> &layer : layers)
            added.append(layer.second);
        resizeCanvasTo(largestSize(sizes), added);
    }
    undoStack->endMacro();
    project->setAddingLayers(false);
}

void MultiImageImportDialog::insertSingleLayer()
{
    hide();
    // The layer shows its first item.
    const QList<Project::AssetItemPtr> assets = readWhole([](int place) { return place == 0; });
    Project::Project *project = m_project;
    // A layer without a single readable image would only be an empty frame in the list.
    if (assets.isEmpty() || !project)
        return;
    auto *layer = new Project::ImageLayer(project);
    QList<QSize> sizes;
    // Holds back the project's signals while the items go in, as the layer itself is added only by
    // the command below. The former state is put back rather than false, so a block set by a
    // caller outlasts this one.
    const bool wasBlocked = project->blockSignals(true);
    for (const Project::AssetItemPtr &asset : assets) {
        layer->addItem(asset);
        sizes.append(QSize(asset->width(), asset->height()));
    }
    project->blockSignals(wasBlocked);
    QUndoStack *undoStack = project->undoStack();
    undoStack->beginMacro(QStringLiteral("Import %1 images as new layer").arg(m_files.size()));
    undoStack->push(new Project::Commands::LayerAdd(project, layer, project->firstSelectedIndex(0), true));
    // The size is picked among all the items, not just the first one.
    if (m_resizeToFit->isChecked())
        resizeCanvasTo(largestSize(sizes), {layer});
    undoStack->endMacro();
}

// Refusals are reported once the read is over, one message per refused entry, and the good files
// are still returned. When the read was cut short or the project went, the refusal list is empty,
// so no message appears.
QList<Project::AssetItemPtr> MultiImageImportDialog::readWhole(const std::function<bool(int place)> &shown)
{
    PictureImport import(m_project);
    const QList<Project::AssetItemPtr> assets = import.read(m_files, shown);
    for (const PictureImport::Refusal &refusal : import.refusals())
        reportFailure(refusal.file, refusal.reason);
    return assets;
}

void MultiImageImportDialog::reportFailure(const QString &file, const QString &message)
{
    // The parent is the dialog's own parent, because the dialog is already hidden by now. The
    // two-argument arg() fills both places in one pass, so a %2 inside a file name is left as it
    // is.
    showErrorModal(parentWidget(), QStringLiteral("Image could not be imported"),
                   QStringLiteral("'%1' failed to import. %2").arg(file, message), QString());
}

void MultiImageImportDialog::resizeCanvasTo(const QSize &size, const QList<Project::Layer *> &layers)
{
    // Stops the (-1, -1) of largestSize() and pictures with an empty side before they become a
    // canvas.
    if (size.width() < 1 || size.height() < 1)
        return;
    Project::Project *project = m_project;
    // Larger than the device draws: the largest canvas of the picture's proportions, the pictures
    // scaled down with it.
    const PictureCanvas canvas(size);
    // The command takes the whole set of canvas settings, so the ones that stay are passed with
    // the project's present values. The caller must have a macro open, or this push and the scales
    // after it become separate undo steps.
    project->undoStack()->push(new Project::Commands::CanvasSettingsChange(
        project, project->templateId(), canvas.size(), project->dpi(), project->background(),
        project->workspaceProfile(), project->renderingIntent()));
    canvas.pushLayerScales(project, layers);
}
