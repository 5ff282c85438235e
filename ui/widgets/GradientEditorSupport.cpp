/*
 * Converts gradient stops between the bar's list and a QVariantList of maps, and builds form
 * pieces for a gradient editor. The functions keep no state: buildBar hands its layouts back
 * through the two pointers, which must not be null, and the editor passed in owns what is built.
 * The grid comes back empty for the caller to fill.
 */
#include "ui/widgets/GradientEditorSupport.h"

#include "ui/widgets/DoubleSpinBox.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QVariantMap>

// red(), green(), blue() and alpha() return 8-bit values, so a colour made with QColor::fromRgbF
// loses its finer steps on the way through the list.
QVariantList GradientEditorSupport::stopsToList(const QList<GradientSlider::Stop> &stops)
{
    QVariantList list;
    for (const GradientSlider::Stop &stop : stops)
        list.append(QVariantMap{{QStringLiteral("position"), stop.first},
                                {QStringLiteral("r"), stop.second.red()},
                                {QStringLiteral("g"), stop.second.green()},
                                {QStringLiteral("b"), stop.second.blue()},
                                {QStringLiteral("a"), stop.second.alpha()}});
    return list;
}

QList<GradientSlider::Stop> GradientEditorSupport::stopsFromList(const QVariantList &list)
{
    QList<GradientSlider::Stop> stops;
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        QColor color;
        // A missing key reads as 0, so an entry without "a" becomes fully transparent rather than
        // opaque.
        color.setRgb(map.value(QStringLiteral("r")).toInt(), map.value(QStringLiteral("g")).toInt(),
                     map.value(QStringLiteral("b")).toInt(), map.value(QStringLiteral("a")).toInt());
        stops.append(GradientSlider::Stop(map.value(QStringLiteral("position")).toReal(), color));
    }
    return stops;
}

GradientSlider *GradientEditorSupport::buildBar(QWidget *editor, QVBoxLayout **layout, QGridLayout **grid)
{
    editor->setWindowTitle(QStringLiteral("Form"));
    editor->resize(400, 144);
    *layout = new QVBoxLayout(editor);
    (*layout)->setObjectName(QStringLiteral("verticalLayout"));
    (*layout)->setSpacing(5);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    auto *bar = new GradientSlider(editor);
    bar->setObjectName(QStringLiteral("gradientSlider"));
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setMinimumSize(0, 26);
    // Equal minimum and maximum heights pin the bar at 26 pixels; only its width follows the
    // editor.
    bar->setMaximumSize(16777215, 26);
    (*layout)->addWidget(bar);
    *grid = new QGridLayout;
    (*grid)->setObjectName(QStringLiteral("gridLayout"));
    (*grid)->setSpacing(5);
    (*layout)->addLayout(*grid);
    // Right-clicks on the editor itself arrive as mouse events, and no parent's context menu opens
    // for them.
    editor->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

DoubleSpinBox *GradientEditorSupport::percentInput(QWidget *parent, const char *name, const QString &prefix,
                                                   const QString &toolTip)
{
    auto *input = new DoubleSpinBox(parent);
    input->setObjectName(QLatin1String(name));
    input->setFocusPolicy(Qt::StrongFocus);
    input->setPrefix(prefix);
    input->setSuffix(QStringLiteral("%"));
    input->setMinimum(-9999);
    input->setMaximum(9999);
    input->setSmallStep(0.01);
    input->setSmartStep(10);
    input->setBigStep(10);
    input->setToolTip(toolTip);
    return input;
}
