// The controls of each mask type, built once by the row for its mask.
#include "ui/panels/MaskItem.h"

#include "project/Project.h"
#include "project/commands/MaskPropertyChange.h"
#include "project/masks/AreaMask.h"
#include "project/masks/ColorMask.h"
#include "project/masks/EdgeMask.h"
#include "project/masks/GradientMask.h"
#include "project/masks/LuminanceMask.h"
#include "project/masks/VectorMask.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DoubleSpinBoxPair.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QUndoStack>

namespace {

// Sets widgets from the mask with their signals blocked, restoring each blocking state after.
class MaskControlSignalBlock
{
public:
    // Each object is stored with the state blockSignals returns, which is the one it had before,
    // not the new one. The objects must not be null and must outlive the block, since the
    // destructor calls them again.
    explicit MaskControlSignalBlock(std::initializer_list<QObject *> objects)
    {
        for (QObject *object : objects)
            m_blocked.append(qMakePair(object, object->blockSignals(true)));
    }
    // Going backwards matters if an object is listed twice. The first entry then holds its true
    // old state, say false, and the second holds true, set by the first; undoing the second before
    // the first ends at false, while the other order would leave the object blocked.
    ~MaskControlSignalBlock()
    {
        for (int i = m_blocked.size() - 1; i >= 0; --i)
            m_blocked.at(i).first->blockSignals(m_blocked.at(i).second);
    }

private:
    QList<QPair<QObject *, bool>> m_blocked;
};

// The limits go in before the value, so the starting value meets the final range and not the one a
// new slider comes with. Callers connect the signals afterwards, so this first value cannot reach
// the undo stack. The slider has no parent until a layout takes it.
DoubleSliderSpinBox *maskControlSlider(int decimals, double minimum, double maximum, double value)
{
    auto *slider = new DoubleSliderSpinBox;
    slider->setDecimals(decimals);
    slider->setMinimum(minimum);
    slider->setMaximum(maximum);
    slider->setValue(value);
    return slider;
}

// The stretch after the input takes the spare width of the grid cell, so a check box or spin box
// keeps its own size at the left. The container becomes the input's parent, so a caller that needs
// the editor itself must keep its own pointer to it.
QWidget *maskControlLeftAligned(QWidget *input, int spacing = 0)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input);
    layout->addStretch(1);
    return container;
}

// left and right are expected in percent already: a mask that stores 0.25 is passed in as 25. The
// way back to fractions is in maskControlPoint and maskControlSize. Limits, decimals and suffix
// are shared by both halves.
DoubleSpinBoxPair *maskControlPercentPair(double minimum, double maximum, const QString &leftPrefix, const QString &leftTip,
                               const QString &rightPrefix, const QString &rightTip, double left, double right)
{
    auto *pair = new DoubleSpinBoxPair;
    pair->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pair->setMinimum(minimum, DoubleSpinBoxPair::BOTH);
    pair->setMaximum(maximum, DoubleSpinBoxPair::BOTH);
    pair->setDecimals(2, DoubleSpinBoxPair::BOTH);
    pair->setSuffix(QStringLiteral("%"), DoubleSpinBoxPair::BOTH);
    pair->setPrefix(leftPrefix, DoubleSpinBoxPair::LEFT);
    pair->setPrefix(rightPrefix, DoubleSpinBoxPair::RIGHT);
    pair->setToolTip(leftTip, DoubleSpinBoxPair::LEFT);
    pair->setToolTip(rightTip, DoubleSpinBoxPair::RIGHT);
    pair->setValue(left, DoubleSpinBoxPair::LEFT);
    pair->setValue(right, DoubleSpinBoxPair::RIGHT);
    return pair;
}

// Turns the pair's percentages back into the fractions the mask stores: left 25 and right 50 give
// (0.25, 0.5). A key missing from the map counts as 0.
QPointF maskControlPoint(const QVariantMap &pair)
{
    return QPointF(pair.value(QStringLiteral("left")).toDouble() / 100.0,
                   pair.value(QStringLiteral("right")).toDouble() / 100.0);
}

// The same division as for a point, but the result is a QSizeF, the type in which an area mask
// gives its size: 150 by 80 becomes 1.5 by 0.8.
QSizeF maskControlSize(const QVariantMap &pair)
{
    return QSizeF(pair.value(QStringLiteral("left")).toDouble() / 100.0,
                  pair.value(QStringLiteral("right")).toDouble() / 100.0);
}

// Used when the mask has changed and the pair must follow. Unblocked, the first setValue could
// report the new left half with the old right half and have that mix pushed as an edit.
void maskControlSetPair(DoubleSpinBoxPair *pair, double left, double right)
{
    const bool blocked = pair->blockSignals(true);
    pair->setValue(left, DoubleSpinBoxPair::LEFT);
    pair->setValue(right, DoubleSpinBoxPair::RIGHT);
    pair->blockSignals(blocked);
}

// The name comes with its full prefix here, unlike in maskModeIcon: "mask-close" leads to
// :/images/icon/mask-close-normal.png and its active and disabled companions.
QIcon maskControlIcon(const QString &name)
{
    QIcon icon;
    const QString base = QStringLiteral(":/images/icon/%1-").arg(name);
    icon.addFile(base + QStringLiteral("normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(base + QStringLiteral("active.png"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(base + QStringLiteral("disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

} // namespace

void MaskItem::generateAlphaMaskControls()
{
    propertiesLayout()->setColumnMinimumWidth(0, 70);
    const QString tip = tr("Inverts the luminance selection.");
    auto *invert = new CheckBox;
    invert->setChecked(m_mask->inverted());
    invert->setToolTip(tip);
    propertiesLayout()->addWidget(propertyLabel(tr("Invert"), QStringLiteral("inverted"), tip), 0, 0);
    propertiesLayout()->addWidget(invert, 0, 1);
    connect(invert, &CheckBox::toggled, this, [this](bool checked) { changedValue(QStringLiteral("inverted"), checked); });
    // Brings the box up to date after a change that did not come from it, such as an undo.
    // Unblocked, setChecked would emit toggled and push a new command in answer to the old one.
    // With the row as context, the connection ends when the row is destroyed, so the lambda cannot
    // run on a row that is gone.
    connect(m_mask, &Project::Masks::Mask::renderChanged, this, [this, invert] {
        MaskControlSignalBlock block({invert});
        invert->setChecked(m_mask->inverted());
    });
}

void MaskItem::generateEdgeMaskControls()
{
    // The unchecked cast is sound because generatePropertyControls calls this function for masks
    // of type Edge alone. The same holds for the other functions that begin with such a cast.
    auto *mask = static_cast<Project::Masks::EdgeMask *>(m_mask.data());
    auto *invert = new CheckBox;
    invert->setChecked(mask->inverted());
    auto *size = new DoubleSliderSpinBox;
    size->setUnit(QStringLiteral("%"));
    size->setDecimals(0);
    size->setMinimum(0.0);
    size->setMaximum(100.0);
    size->setValue(mask->size());
    propertiesLayout()->addWidget(propertyLabel(tr("Invert"), QStringLiteral("inverted")), 0, 0);
    propertiesLayout()->addWidget(invert, 0, 1);
    propertiesLayout()->addWidget(propertyLabel(tr("Size"), QStringLiteral("size")), 1, 0);
    propertiesLayout()->addWidget(size, 1, 1);
    connect(invert, &CheckBox::toggled, this, [this](bool checked) { changedValue(QStringLiteral("inverted"), checked); });
    // The slider reports in two stages: valueChanging carries values on the way and goes to
    // changingValue, valueChanged carries the settled one and goes to changedValue. The other
    // sliders follow the same pattern.
    connect(size, &DoubleSliderSpinBox::valueChanging, this, [this](double v) { changingValue(QStringLiteral("size"), v); });
    connect(size, &DoubleSliderSpinBox::valueChanged, this, [this](double v) { changedValue(QStringLiteral("size"), v); });
    connect(mask, &Project::Masks::Mask::renderChanged, this, [mask, invert, size] {
        MaskControlSignalBlock block({invert, size});
        invert->setChecked(mask->inverted());
        size->setValue(mask->size());
    });
}

void MaskItem::generateLuminanceMaskControls()
{
    auto *mask = static_cast<Project::Masks::LuminanceMask *>(m_mask.data());
    propertiesLayout()->setColumnMinimumWidth(0, 70);

    const QString invertTip = tr("Inverts the luminance selection.");
    auto *invert = new CheckBox;
    invert->setChecked(mask->inverted());
    invert->setToolTip(invertTip);

    // The three sliders show the mask's own numbers without scaling. Tone runs from 0 to 1 with
    // two decimals, so its single step is 0.01, while range and softness run from 0 to 100 with
    // one decimal.
    auto *tone = maskControlSlider(2, 0.0, 1.0, mask->tone());
    tone->setSingleStep(0.01);
    tone->setSmartStep(0.1);
    tone->setTrackBackground(QStringLiteral("tone"));
    auto *range = maskControlSlider(1, 0.0, 100.0, mask->range());
    auto *softness = maskControlSlider(1, 0.0, 100.0, mask->softness());

    struct Row { QString label; QString property; QString tip; DoubleSliderSpinBox *slider; };
    const QList<Row> rows = {
        {tr("Tone"), QStringLiteral("tone"), tr("The center tone of the luminance tone range to select."), tone},
        {tr("Range"), QStringLiteral("range"), tr("The range above and below the selected luminance tone."), range},
        {tr("Softness"), QStringLiteral("softness"), tr("The softness at the edge of the luminance range."), softness},
    };
    propertiesLayout()->addWidget(propertyLabel(tr("Invert"), QStringLiteral("inverted"), invertTip), 0, 0);
    propertiesLayout()->addWidget(invert, 0, 1);
    connect(invert, &CheckBox::toggled, this, [this](bool checked) { changedValue(QStringLiteral("inverted"), checked); });
    // Row 0 already holds Invert, hence i + 1: Tone lands in row 1, Range in row 2 and Softness in
    // row 3.
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        row.slider->setToolTip(row.tip);
        propertiesLayout()->addWidget(propertyLabel(row.label, row.property, row.tip), i + 1, 0);
        propertiesLayout()->addWidget(row.slider, i + 1, 1);
        // The lambdas need a copy of the name, as rows is gone when this function returns and the
        // sliders live on.
        const QString property = row.property;
        connect(row.slider, &DoubleSliderSpinBox::valueChanging, this, [this, property](double v) { changingValue(property, v); });
        connect(row.slider, &DoubleSliderSpinBox::valueChanged, this, [this, property](double v) { changedValue(property, v); });
    }
    connect(mask, &Project::Masks::Mask::renderChanged, this, [mask, invert, tone, range, softness] {
        // All four widgets are blocked for the whole refresh, so setting one cannot push a command
        // while the others still show old values.
        MaskControlSignalBlock block({invert, tone, range, softness});
        invert->setChecked(mask->inverted());
        tone->setValue(mask->tone());
        range->setValue(mask->range());
        softness->setValue(mask->softness());
    });
}

void MaskItem::generateColorMaskControls()
{
    auto *mask = static_cast<Project::Masks::ColorMask *>(m_mask.data());
    // The selector edits six settings at once and reports them as one map, so its changes go
    // through pushMultiPropertyChange and not through one command per property.
    auto *selector = new ColorSelector;
    selector->setPreviewVisible(false);
    // Kept as a lambda because it is needed twice: now, before anything is connected and so
    // without a block, and again on renderChanged, where the caller must block the selector first.
    auto showMask = [mask, selector] {
        selector->setHueSpan(mask->hueSpan());
        selector->setHue(mask->hue());
        selector->setMinSaturation(mask->minSaturation());
        selector->setMaxSaturation(mask->maxSaturation());
        selector->setInvert(mask->inverted());
        selector->setSoftness(mask->softness());
    };
    showMask();
    propertiesLayout()->addWidget(selector, 0, 0, 1, 2);

    // Maps the selector's names and units to those of the mask. A hue of 359 becomes 1.0, a
    // saturation or softness of 40 becomes 0.4, and "invert" is renamed "inverted". Keys missing
    // from the input come out as 0 or false, so the result has all six entries even for an empty
    // map.
    auto toProperties = [](const QVariantMap &values) {
        return QVariantMap{
            {QStringLiteral("hue"), values.value(QStringLiteral("hue")).toDouble() / 359.0},
            {QStringLiteral("hueSpan"), values.value(QStringLiteral("hueSpan")).toDouble() / 359.0},
            {QStringLiteral("minSaturation"), values.value(QStringLiteral("minSaturation")).toDouble() * 0.01},
            {QStringLiteral("maxSaturation"), values.value(QStringLiteral("maxSaturation")).toDouble() * 0.01},
            {QStringLiteral("inverted"), values.value(QStringLiteral("invert")).toBool()},
            {QStringLiteral("softness"), values.value(QStringLiteral("softness")).toDouble() * 0.01},
        };
    };
    connect(selector, &ColorSelector::valuesChanging, this,
            [this, toProperties](const QVariantMap &values) { pushMultiPropertyChange(toProperties(values), false); });
    connect(selector, &ColorSelector::valuesChanged, this,
            [this, toProperties](const QVariantMap &values) { pushMultiPropertyChange(toProperties(values), true); });
    connect(selector, &ColorSelector::isEditing, this, &MaskItem::setColorPicking);
    // A hue taken with the eye-dropper is one entry of the mask's settings (see PickEdit).
    selector->pickEdit()->bind(
        [this, mask = QPointer<Project::Masks::Mask>(mask), toProperties]() -> PickEdit::Target {
            // The mask is captured here as a QPointer because this function is held by the pick
            // and can be called after the mask is gone; the signal connections below end with the
            // mask that sends them. An empty target is returned when there is nothing to edit.
            if (!mask || !m_project)
                return {};
            // The settings the selector edits, as the mask names them.
            QVariantMap kept = toProperties(QVariantMap());
            // The empty map above served only to get the six key names. Its zeros are replaced
            // here with the mask's present values, which are then in the mask's units and need no
            // conversion.
            for (auto it = kept.begin(); it != kept.end(); ++it)
                it.value() = mask->property(qPrintable(it.key()));
            // Sets the properties on the mask directly, with no undo entry. The mask is tested
            // again at each step, since setting a property may run code that destroys it.
            const auto write = [mask](const QVariant &value) {
                const QVariantMap properties = value.toMap();
                for (auto it = properties.begin(); it != properties.end() && mask; ++it)
                    mask->setProperty(qPrintable(it.key()), it.value());
            };
            // Only the final values are used, and they go in as one closing command for all six
            // settings. The value before the pick is left unnamed because this command does not
            // ask for it.
            const auto push = [this](const QVariant &, const QVariant &final) {
                pushMultiPropertyChange(final.toMap(), true);
            };
            return {kept, write, push};
        },
        [toProperties](const QVariant &values) { return QVariant(toProperties(values.toMap())); });

    struct Row { QString label; QString property; QString tip; double value; };
    const QList<Row> rows = {
        {tr("Protect skintones"), QStringLiteral("protectSkintones"), tr("How much to protect skintones."), mask->protectSkintones()},
        {tr("Protect greys"), QStringLiteral("protectGreys"), tr("How much to protect greys."), mask->protectGreys()},
        {tr("Protect black/white"), QStringLiteral("protectBlackWhite"), tr("How much to protect black/white."), mask->protectBlackWhite()},
    };
    // The selector's softness row joins the grid, in line with the sliders under it.
    selector->placeSoftnessRow(propertiesLayout(), 1);
    QList<DoubleSliderSpinBox *> sliders;
    // The selector fills row 0 and its softness row takes row 1, hence i + 2: the three protect
    // sliders stand in rows 2, 3 and 4.
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        auto *slider = maskControlSlider(2, 0.0, 1.0, row.value);
        slider->setSingleStep(0.01);
        slider->setSmartStep(0.1);
        slider->setToolTip(row.tip);
        propertiesLayout()->addWidget(propertyLabel(row.label, row.property, row.tip), i + 2, 0);
        propertiesLayout()->addWidget(slider, i + 2, 1);
        const QString property = row.property;
        connect(slider, &DoubleSliderSpinBox::valueChanging, this, [this, property](double v) { changingValue(property, v); });
        connect(slider, &DoubleSliderSpinBox::valueChanged, this, [this, property](double v) { changedValue(property, v); });
        sliders << slider;
    }
    connect(mask, &Project::Masks::Mask::renderChanged, this, [mask, selector, sliders, showMask] {
        {
            MaskControlSignalBlock block({selector});
            showMask();
        }
        // The order and number must match rows above, as sliders were appended in that order:
        // index 1 is Protect greys in both. A slider added there without a value here would read
        // past the end of the array.
        const double values[] = {mask->protectSkintones(), mask->protectGreys(), mask->protectBlackWhite()};
        for (int i = 0; i < sliders.size(); ++i) {
            MaskControlSignalBlock block({sliders.at(i)});
            sliders.at(i)->setValue(values[i]);
        }
    });
}

void MaskItem::generateGradientMaskControls()
{
    auto *mask = static_cast<Project::Masks::GradientMask *>(m_mask.data());
    propertiesLayout()->setColumnMinimumWidth(0, 70);
    // The mask keeps its points as fractions and the editors show percent, so a start x of 0.25
    // appears as 25. The limits reach from -9999 to 9999, so values below 0 and above 100 can be
    // entered as well.
    const QPointF start = mask->startPoint();
    const QPointF end = mask->endPoint();
    auto *from = maskControlPercentPair(-9999.0, 9999.0, QStringLiteral("x"), tr("The start X position of the gradient line."),
                             QStringLiteral("y"), tr("The start Y position of the gradient line."), start.x() * 100.0,
                             start.y() * 100.0);
    auto *to = maskControlPercentPair(-9999.0, 9999.0, QStringLiteral("x"), tr("The end X position of the gradient line."),
                           QStringLiteral("y"), tr("The end Y position of the gradient line."), end.x() * 100.0,
                           end.y() * 100.0);
    propertiesLayout()->addWidget(
        propertyLabel(tr("From"), QStringLiteral("startPoint"), tr("The start position of the gradient line.")), 0, 0);
    propertiesLayout()->addWidget(from, 0, 1);
    propertiesLayout()->addWidget(
        propertyLabel(tr("To"), QStringLiteral("endPoint"), tr("The end position of the gradient line.")), 1, 0);
    propertiesLayout()->addWidget(to, 1, 1);

    // Both pairs are wired alike and differ only in the property they write. An entry of x 25 and
    // y 50 passes through maskControlPoint and arrives as the point (0.25, 0.5), in both stages of
    // an edit.
    for (auto [pair, property] : {qMakePair(from, QStringLiteral("startPoint")), qMakePair(to, QStringLiteral("endPoint"))}) {
        connect(pair, &DoubleSpinBoxPair::valueChanging, this,
                [this, property](const QVariantMap &v) { changingValue(property, maskControlPoint(v)); });
        connect(pair, &DoubleSpinBoxPair::valueChanged, this,
                [this, property](const QVariantMap &v) { changedValue(property, maskControlPoint(v)); });
    }
    // The way back multiplies by 100 again. It must stay the exact counterpart of
    // maskControlPoint, or each refresh would show something other than what was entered.
    connect(mask, &Project::Masks::Mask::renderChanged, this, [mask, from, to] {
        maskControlSetPair(from, mask->startPoint().x() * 100.0, mask->startPoint().y() * 100.0);
        maskControlSetPair(to, mask->endPoint().x() * 100.0, mask->endPoint().y() * 100.0);
    });
}

void MaskItem::generateAreaMaskControls()
{
    auto *mask = static_cast<Project::Masks::AreaMask *>(m_mask.data());
    propertiesLayout()->setColumnMinimumWidth(0, 70);

    auto *invert = new CheckBox;
    invert->setChecked(mask->inverted());
    // Width and height start at 0 here, while the centre below may be negative. Both are stored as
    // fractions and shown as percent.
    auto *size = maskControlPercentPair(0.0, 9999.0, QStringLiteral("w"), tr("The width of the area."), QStringLiteral("h"),
                             tr("The height of the area"), mask->size().width() * 100.0, mask->size().height() * 100.0);
    auto *center = maskControlPercentPair(-9999.0, 9999.0, QStringLiteral("x"), tr("The center X position of the area."),
                               QStringLiteral("y"), tr("The center Y position of the area."), mask->center().x() * 100.0,
                               mask->center().y() * 100.0);
    auto *rotation = new DoubleSpinBox;
    rotation->setDecimals(0);
    rotation->setMinimum(0.0);
    rotation->setMaximum(360.0);
    rotation->setSuffix(QStringLiteral("°"));
    rotation->setSmartStep(15.0);
    rotation->setSmallStep(1.0);
    rotation->setBigStep(10.0);
    rotation->setValue(mask->rotation());
    // Curvature and softness are stored as fractions and shown times 100, but opacity is taken as
    // it is: a curvature of 0.35 shows as 35, an opacity of 35 also as 35. Softness may go up to
    // 500, which is 5.0 in the mask.
    auto *curvature = maskControlSlider(0, 0.0, 100.0, mask->curvature() * 100.0);
    curvature->setUnit(QStringLiteral("%"));
    auto *softness = maskControlSlider(2, 0.0, 500.0, mask->softness() * 100.0);
    softness->setUnit(QStringLiteral("%"));
    auto *opacity = maskControlSlider(0, 0.0, 100.0, mask->opacity());
    opacity->setUnit(QStringLiteral("%"));

    // editor is the widget that takes the tooltip and the test property; cell is what goes into
    // the grid. They differ for Invert and Rotation, whose editors sit inside a left-aligned
    // container, and are the same widget in the other rows.
    struct Row { QString label; QString property; QString labelTip; QWidget *editor; QWidget *cell; QString editorTip; };
    const QList<Row> rows = {
        {tr("Invert"), QStringLiteral("inverted"), tr("Inverts the selection made by the area."), invert, maskControlLeftAligned(invert),
         tr("Inverts the selection made by the area.")},
        {tr("Size"), QStringLiteral("size"), tr("The width and height of the area."), size, size, QString()},
        {tr("Center"), QStringLiteral("center"), tr("The center position of the area."), center, center, QString()},
        {tr("Rotation"), QStringLiteral("rotation"), tr("The rotation of the area."), rotation, maskControlLeftAligned(rotation),
         tr("The rotation of the area.")},
        {tr("Curvature"), QStringLiteral("curvature"), tr("The curvature of the area's corners."), curvature, curvature,
         tr("The curvature of the area corners.")},
        {tr("Softness"), QStringLiteral("softness"), tr("How much the edge of the area is feathered."), softness, softness,
         tr("How much the edge of the area is feathered.")},
        {tr("Opacity"), QStringLiteral("opacity"), tr("The opacity of the mask."), opacity, opacity, tr("The opacity of the mask.")},
    };
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        QLabel *label = propertyLabel(row.label, row.property, row.labelTip);
        // The name is built from the property, so the Size row gets "size-label" on its label and
        // "size" on its editor.
        label->setProperty("qaid", row.property + QStringLiteral("-label"));
        row.editor->setProperty("qaid", row.property);
        if (!row.editorTip.isEmpty())
            row.editor->setToolTip(row.editorTip);
        propertiesLayout()->addWidget(label, i, 0);
        propertiesLayout()->addWidget(row.cell, i, 1);
    }

    connect(invert, &CheckBox::toggled, this, [this](bool checked) { changedValue(QStringLiteral("inverted"), checked); });
    connect(size, &DoubleSpinBoxPair::valueChanging, this,
            [this](const QVariantMap &v) { changingValue(QStringLiteral("size"), maskControlSize(v)); });
    connect(size, &DoubleSpinBoxPair::valueChanged, this,
            [this](const QVariantMap &v) { changedValue(QStringLiteral("size"), maskControlSize(v)); });
    connect(center, &DoubleSpinBoxPair::valueChanging, this,
            [this](const QVariantMap &v) { changingValue(QStringLiteral("center"), maskControlPoint(v)); });
    connect(center, &DoubleSpinBoxPair::valueChanged, this,
            [this](const QVariantMap &v) { changedValue(QStringLiteral("center"), maskControlPoint(v)); });
    // Rotation is a spin box and is wired by other signals than the sliders. Here valueChanged
    // brings the values on the way, and editingFinished, which carries no number, settles the edit
    // with the value read from the box.
    connect(rotation, &DoubleSpinBox::valueChanged, this, [this](double v) { changingValue(QStringLiteral("rotation"), v); });
    connect(rotation, &DoubleSpinBox::editingFinished, this,
            [this, rotation] { changedValue(QStringLiteral("rotation"), rotation->value()); });
    // Divides by 100 to undo the scaling used for display: 35 on the slider is written as 0.35.
    // Softness does the same below, while opacity is passed on unscaled.
    connect(curvature, &DoubleSliderSpinBox::valueChanging, this,
            [this](double v) { changingValue(QStringLiteral("curvature"), v / 100.0); });
    connect(curvature, &DoubleSliderSpinBox::valueChanged, this,
            [this](double v) { changedValue(QStringLiteral("curvature"), v / 100.0); });
    connect(softness, &DoubleSliderSpinBox::valueChanging, this,
            [this](double v) { changingValue(QStringLiteral("softness"), v / 100.0); });
    connect(softness, &DoubleSliderSpinBox::valueChanged, this,
            [this](double v) { changedValue(QStringLiteral("softness"), v / 100.0); });
    connect(opacity, &DoubleSliderSpinBox::valueChanging, this, [this](double v) { changingValue(QStringLiteral("opacity"), v); });
    connect(opacity, &DoubleSliderSpinBox::valueChanged, this, [this](double v) { changedValue(QStringLiteral("opacity"), v); });

    connect(mask, &Project::Masks::Mask::renderChanged, this, [mask, invert, softness, center, size, rotation, curvature, opacity] {
        // The block covers every editor of the mask. The halves of size and center are set one
        // after the other, and rotation reports through valueChanged, so an open signal here could
        // send half a change or a fresh command back to the mask.
        MaskControlSignalBlock block({invert, softness, center, size, rotation, curvature, opacity});
        invert->setChecked(mask->inverted());
        softness->setValue(mask->softness() * 100.0);
        center->setValue(mask->center().x() * 100.0, DoubleSpinBoxPair::LEFT);
        center->setValue(mask->center().y() * 100.0, DoubleSpinBoxPair::RIGHT);
        size->setValue(mask->size().width() * 100.0, DoubleSpinBoxPair::LEFT);
        size->setValue(mask->size().height() * 100.0, DoubleSpinBoxPair::RIGHT);
        rotation->setValue(mask->rotation());
        curvature->setValue(mask->curvature() * 100.0);
        opacity->setValue(mask->opacity());
    });
}

void MaskItem::generateVectorMaskControls()
{
    auto *mask = static_cast<Project::Masks::VectorMask *>(m_mask.data());
    propertiesLayout()->setColumnMinimumWidth(0, 70);

    const QString invertTip = tr("Inverts the path’s selection.");
    auto *invert = new CheckBox;
    invert->setChecked(mask->inverted());
    invert->setToolTip(invertTip);
    propertiesLayout()->addWidget(propertyLabel(tr("Invert"), QStringLiteral("inverted"), invertTip), 0, 0);
    propertiesLayout()->addWidget(maskControlLeftAligned(invert), 0, 1);

    // A plain QLabel, not one from propertyLabel: this row stands for actions on the path, so a
    // double click on the label resets nothing.
    auto *pathLabel = new QLabel(tr("Path"));
    pathLabel->setProperty("type", QStringLiteral("tlpropertylabel"));
    auto *closePath = new QPushButton;
    closePath->setCheckable(true);
    closePath->setIcon(maskControlIcon(QStringLiteral("mask-close")));
    auto *slicePath = new QPushButton(tr("Slice path"));
    slicePath->setCheckable(true);
    slicePath->setToolTip(tr("Slice path open by clicking segment"));
    slicePath->setIcon(maskControlIcon(QStringLiteral("mask-break")));
    auto *pathButtons = new QWidget;
    auto *pathLayout = new QHBoxLayout(pathButtons);
    pathLayout->setSpacing(5);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->addWidget(closePath);
    pathLayout->addWidget(slicePath);
    pathLayout->addStretch(1);
    propertiesLayout()->addWidget(pathLabel, 1, 0);
    propertiesLayout()->addWidget(pathButtons, 1, 1);

    auto *pointGroup = new QWidget;
    auto *pointLayout = new QGridLayout(pointGroup);
    pointLayout->setSpacing(5);
    pointLayout->setContentsMargins(0, 0, 0, 0);
    pointLayout->setColumnMinimumWidth(0, 70);
    auto *pointLabel = new QLabel(tr("Point"));
    pointLabel->setProperty("type", QStringLiteral("tlpropertylabel"));
    pointLabel->setToolTip(tr("The control types for a selected point."));
    pointLayout->addWidget(pointLabel, 0, 0);
    // row and column give the place in the grid. The place in the list matters too: it is used
    // further down as the type number of a point, so the entries cannot be reordered without
    // changing what each button does.
    struct Handle { QString text; int row; int column; QString tip; QString icon; };
    const QList<Handle> handles = {
        {tr("Straight"), 0, 1, tr("Make selected handle(s) straight"), QStringLiteral("mask-square-handle")},
        {tr("Mirrored"), 0, 2, tr("Make selected handle(s) mirrored curves"), QStringLiteral("mask-mirrored-handle")},
        {tr("Asymmetric"), 1, 1, tr("Make selected handle(s) asymmetric curves"), QStringLiteral("mask-asymmetrical-handle")},
        {tr("Disconnected"), 1, 2, tr("Make selected handle(s) disconnected curves"), QStringLiteral("mask-disconnected-handle")},
    };
    QList<QToolButton *> handleButtons;
    for (const Handle &handle : handles) {
        auto *button = new QToolButton;
        button->setText(handle.text);
        button->setToolTip(handle.tip);
        button->setIcon(maskControlIcon(handle.icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedWidth(108);
        // No point counts as selected at first. showHandles enables the buttons when the mask next
        // reports a selection or a change.
        button->setEnabled(false);
        pointLayout->addWidget(button, handle.row, handle.column);
        handleButtons << button;
    }
    // An expanding spacer in column 3 of each row takes the spare width, so the buttons, fixed at
    // 108, stay together at the left.
    pointLayout->addItem(new QSpacerItem(0, 5, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    pointLayout->addItem(new QSpacerItem(0, 5, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);
    propertiesLayout()->addWidget(pointGroup, 2, 0, 1, 2);

    const QString softnessTip = tr("How much the path is feathered.");
    auto *softness = maskControlSlider(2, 0.0, 100.0, mask->softness());
    softness->setSuffix(QStringLiteral("%"));
    softness->setToolTip(softnessTip);
    auto *opacity = maskControlSlider(0, 0.0, 100.0, mask->opacity());
    opacity->setSuffix(QStringLiteral("%"));
    opacity->setToolTip(tr("The opacity of the mask."));
    propertiesLayout()->addWidget(propertyLabel(tr("Softness"), QStringLiteral("softness"), softnessTip), 3, 0);
    propertiesLayout()->addWidget(softness, 3, 1);
    QLabel *opacityLabel = propertyLabel(tr("Opacity"), QStringLiteral("opacity"),
                                         tr("The opacity of the filled area of the vector mask."));
    propertiesLayout()->addWidget(opacityLabel, 4, 0);
    propertiesLayout()->addWidget(opacity, 4, 1);

    // The text of the button tells the present state and its tooltip what a click will do: a
    // closed path reads "Path closed" with the tip "Open path". Slicing is enabled only for a
    // closed path.
    auto showPath = [closePath, slicePath](const Project::Masks::VectorMask *mask) {
        const bool closed = mask->closed();
        closePath->setChecked(closed);
        closePath->setText(closed ? tr("Path closed") : tr("Path open"));
        closePath->setToolTip(closed ? tr("Open path") : tr("Close path"));
        slicePath->setChecked(mask->editMode() == Project::Masks::VectorMask::Slice);
        slicePath->setEnabled(closed);
    };
    // Called before slicePath is connected, so showing the present edit mode does not set it on
    // the mask again.
    showPath(mask);
    auto showHandles = [mask, handleButtons](const QList<ProjectVectorMaskPoint> &selection) {
        // With no point selected, the buttons are cleared and disabled. With one, they act as a
        // display of its type. With several, they can be pressed but not checked, since the points
        // may differ in type.
        if (selection.isEmpty()) {
            for (QToolButton *button : handleButtons) {
                button->setChecked(false);
                button->setEnabled(false);
            }
        } else if (selection.size() == 1) {
            // The point is fetched from the mask again by its id, so the type shown is the mask's
            // current one and not that of the copy in the selection.
            const ProjectVectorMaskPoint point = mask->pointById(selection.first().id);
            for (int type = 0; type < handleButtons.size(); ++type) {
                QToolButton *button = handleButtons.at(type);
                button->setEnabled(true);
                // Must come before setChecked, which Qt ignores on a button that is not checkable;
                // the buttons are in that state at first and after a selection of several points.
                button->setCheckable(true);
                button->setChecked(int(point.type) == type);
            }
        } else {
            for (QToolButton *button : handleButtons) {
                button->setChecked(false);
                button->setCheckable(false);
                button->setEnabled(true);
            }
        }
    };
    // The path and point rows are shown only while the mask is selected. Invert, softness and
    // opacity are left out and stay in view.
    auto setSelectedVisible = [pathLabel, pathButtons, pointGroup](bool visible) {
        pathLabel->setVisible(visible);
        pathButtons->setVisible(visible);
        pointGroup->setVisible(visible);
    };
    setSelectedVisible(mask->selected());

    connect(invert, &CheckBox::toggled, this, [this](bool checked) { changedValue(QStringLiteral("inverted"), checked); });
    connect(softness, &DoubleSliderSpinBox::valueChanging, this, [this](double v) { changingValue(QStringLiteral("softness"), v); });
    connect(softness, &DoubleSliderSpinBox::valueChanged, this, [this](double v) { changedValue(QStringLiteral("softness"), v); });
    connect(opacity, &DoubleSliderSpinBox::valueChanging, this, [this](double v) { changingValue(QStringLiteral("opacity"), v); });
    connect(opacity, &DoubleSliderSpinBox::valueChanged, this, [this](double v) { changedValue(QStringLiteral("opacity"), v); });
    // The new value is taken from the mask and not from the button, whose own checked state has
    // already flipped when released arrives. showPath sets the button to the mask's state on the
    // next refresh.
    connect(closePath, &QPushButton::released, this,
            [this, mask] { changedValue(QStringLiteral("closed"), !mask->closed()); });
    // The edit mode is set on the mask directly and makes no undo entry. As this listens to
    // toggled, the refresh below has to block slicePath.
    connect(slicePath, &QPushButton::toggled, this, [mask](bool checked) {
        mask->setEditMode(checked ? Project::Masks::VectorMask::Slice : Project::Masks::VectorMask::SelectPoints);
    });
    for (int type = 0; type < handleButtons.size(); ++type) {
        QToolButton *button = handleButtons.at(type);
        connect(button, &QToolButton::released, this, [this, mask, button, type] {
            const QList<ProjectVectorMaskPoint> selection = mask->selectedPoints();
            if (selection.isEmpty() || !m_project)
                return;
            QList<ProjectVectorMaskPoint> points;
            if (type == ProjectVectorMaskPoint::Straight) {
                // The points property is replaced as a whole, so the change starts from all points
                // and not just the selected ones. Those whose id is in the selection become
                // straight and have both control points set to (0, 0); the rest pass through as
                // they are.
                points = mask->points();
                for (ProjectVectorMaskPoint &point : points) {
                    if (std::any_of(selection.cbegin(), selection.cend(),
                                    [&point](const ProjectVectorMaskPoint &s) { return s.id == point.id; })) {
                        point.type = ProjectVectorMaskPoint::Straight;
                        point.controlPoint1 = QPointF(0.0, 0.0);
                        point.controlPoint2 = QPointF(0.0, 0.0);
                    }
                }
            } else {
                // For the curved types the mask works out the new points itself, and it is given
                // the project's width and height for that.
                points = mask->pointsWithSelectedType(m_project->width(), m_project->height(), type);
            }
            // Nothing changed, so no command is pushed. With one straight point selected, a click
            // on Straight has just unchecked the button, and checking it again restores the right
            // display. With several points selected the button is not checkable and the call has
            // no effect.
            if (points == mask->points()) {
                button->setChecked(true);
                return;
            }
            changedValue(QStringLiteral("points"), QVariant::fromValue(points));
        });
    }
    // The ids in the signal are not used; the mask is asked for the selected points themselves,
    // which is what showHandles takes.
    connect(mask, &Project::Masks::VectorMask::selectionChanged, this,
            [mask, showHandles](const QList<QUuid> &) { showHandles(mask->selectedPoints()); });
    connect(mask, &Project::Masks::Mask::selectedChanged, this, setSelectedVisible);
    connect(mask, &Project::Masks::Mask::renderChanged, this, [mask, invert, closePath, slicePath, showPath, showHandles] {
        // slicePath is the one that needs this most, as its toggled signal writes the edit mode.
        // The handle buttons are not listed because they are wired by released, which setChecked
        // does not emit.
        MaskControlSignalBlock block({invert, closePath, slicePath});
        invert->setChecked(mask->inverted());
        showPath(mask);
        showHandles(mask->selectedPoints());
    });
    // A second handler for the same signal, with a block of its own, brings the two sliders up to
    // date. Both show the mask's numbers unscaled, unlike the softness of an area mask.
    connect(mask, &Project::Masks::Mask::renderChanged, this, [mask, softness, opacity] {
        MaskControlSignalBlock block({softness, opacity});
        softness->setValue(mask->softness());
        opacity->setValue(mask->opacity());
    });
}
