// The property editors of an effect row, one builder per control type the plug-in metadata declares.
#include "ui/panels/EffectItem.h"

#include "app/Log.h"
#include "project/effects/Effect.h"
#include "render/plugin-host/PluginTextureCache.h"
#include "ui/panels/EffectColorValue.h"
#include "ui/widgets/BlendModePicker.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/ColorExplorerButton.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/CurvesEditor.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DoubleSpinBoxPair.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/FilePicker.h"
#include "ui/widgets/LevelsEditor.h"
#include "ui/widgets/LinearGradientEditor.h"
#include "ui/widgets/OpenGLView.h"
#include "ui/widgets/QuadEditor.h"
#include "ui/widgets/RadialGradientEditor.h"
#include "ui/widgets/RotationDialSpinBox.h"
#include "ui/widgets/SaturationEditor.h"
#include "ui/widgets/TabButtons.h"
#include "ui/widgets/ToneColoringEditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

#include <functional>
#include <stdexcept>
#include <utility>

namespace {

const char *const effectControlsLog = "ui_effect-list";

// The conversion goes through variantToDouble, as the slider and number pair do for the property's
// own value. A missing key hands it an invalid variant, so callers test effectConfigHas first and
// leave the widget's own setting alone when the plug-in gave none.
double effectConfigDouble(const QVariantMap &config, const char *key)
{
    return Project::Effects::variantToDouble(config.value(QLatin1String(key)));
}

// QVariant::toInt gives 0 for a missing key or for text that is no number. Callers therefore check
// effectConfigHas first: without that test, a config lacking "max" would set the maximum to 0.
int effectConfigInt(const QVariantMap &config, const char *key)
{
    return config.value(QLatin1String(key)).toInt();
}

// A missing key reads as empty text, the same as a key holding empty text. That is why units,
// prefixes and tooltips are tested with isEmpty() instead of effectConfigHas.
QString effectConfigText(const QVariantMap &config, const char *key)
{
    return config.value(QLatin1String(key)).toString();
}

// Tests only that the key is there, so a key with a null value counts as given and its converted
// value is applied.
bool effectConfigHas(const QVariantMap &config, const char *key)
{
    return config.contains(QLatin1String(key));
}

// A value outside the drop-down's options (an old project, a preset or a plug-in naming one that is
// gone) leaves it showing no selection instead of escaping as an exception from a slot.
void effectDropdownShow(DropdownBox *box, const QVariant &value, bool initial)
{
    // Callers run this inside followValue's setter, where an exception would skip the step that
    // turns the widget's signals back on. Only std::runtime_error is caught; another exception
    // type still leaves the function.
    try {
        if (initial)
            box->setInitialValue(value);
        else
            box->setCurrentValue(value);
    } catch (const std::runtime_error &error) {
        LOG_WARNING(effectControlsLog) << QString::fromUtf8(error.what());
        // Only the text on the button is cleared. The value is not written back to the effect, so
        // the property keeps what it holds until the user picks an option.
        box->selectedItemButton()->setText(QString());
    }
}

} // namespace

// Builds the rows in the order the effect lists its properties, because each builder appends below
// the last row of the grid. Nothing here removes existing rows, so a second call on a filled grid
// adds a second set of editors. The check for a missing effect also covers the builders, several
// of which use m_effect without testing it again.
void EffectItem::generatePropertyControls()
{
    if (!m_effect)
        return;
    // The list is held in a local so that the reference taken in the loop stays valid while the
    // builders run. They in turn take their info by value.
    const QList<EffectPropertyInfo> properties = m_effect->properties();
    for (int i = 0; i < properties.size(); ++i) {
        const EffectPropertyInfo &info = properties.at(i);
        // A new control type needs a case here as well as a builder. Invalid is logged as an error
        // in the metadata, while a number outside the listed types falls through to the default
        // and gives no row and no message.
        switch (EffectPropertyType(info.uiType)) {
        case EffectPropertyType::Invalid:
            LOG_CRITICAL_ALWAYS(effectControlsLog) << "Property" << i << "has type invalid in effect" << m_effect->type();
            break;
        case EffectPropertyType::Separator: generateSeparatorControl(info); break;
        case EffectPropertyType::Tabs: generateTabsControl(info); break;
        case EffectPropertyType::Checkbox: generateCheckboxControl(info); break;
        case EffectPropertyType::Dropdown: generateDropdownControl(info); break;
        case EffectPropertyType::NumberSlider: generateNumberSliderControl(info); break;
        case EffectPropertyType::NumberPair: generateNumberPairControl(info); break;
        case EffectPropertyType::Number: generateNumberControl(info); break;
        case EffectPropertyType::Angle: generateAngleControl(info); break;
        case EffectPropertyType::ColorPickerWell: generateColorPickerWellControl(info); break;
        case EffectPropertyType::ColorExplorerButton: generateColorExplorerButtonControl(info); break;
        case EffectPropertyType::GradientEditorLinear: generateGradientControl<LinearGradientEditor>(info); break;
        case EffectPropertyType::GradientEditorRadial: generateGradientControl<RadialGradientEditor>(info); break;
        case EffectPropertyType::SaturationEditor: generateSaturationEditorControl(info); break;
        case EffectPropertyType::ToneColoringEditor: generateToneColoringEditorControl(info); break;
        case EffectPropertyType::ColorSelector: generateColorSelectorControl(info); break;
        case EffectPropertyType::CurvesEditor: generateCurvesEditorControl(info); break;
        case EffectPropertyType::LevelsEditor: generateLevelsEditorControl(info); break;
        case EffectPropertyType::BlendMode: generateBlendModeControl(info); break;
        case EffectPropertyType::QuadEditor: generateQuadEditorControl(info); break;
        case EffectPropertyType::OpenGLView: generateOpenGLViewControl(info); break;
        case EffectPropertyType::FilePicker: generateFilePickerControl(info); break;
        default: break;
        }
    }
    // Comes after the loop, so it runs once with the editors in place and not once per property.
    toggleResetButton();
}

// Puts an editor into the next free row and returns that row, which the caller hands to
// followRowVisibility. The editor may be a plain container around the real control; toolTipTarget
// then names that inner control, which gets the automation id and the tooltip. With a null target
// the editor itself takes the id and its own tooltip stays as it is, which the number pair needs
// for its separate tooltip per side.
int EffectItem::placeEditor(const EffectPropertyInfo &info, QWidget *editor, QWidget *toolTipTarget)
{
    // The row must be read before anything is added, because adding a widget raises the count. An
    // empty QGridLayout already reports one row, so in a fresh grid the first editor lands in row
    // 1, the count becomes 2 and the next editor lands in row 2.
    const int row = propertiesLayout()->rowCount();
    // The control itself carries the property's name as its automation id.
    (toolTipTarget ? toolTipTarget : editor)->setProperty("qaid", info.name);
    if (!info.label.isEmpty()) {
        auto *label = new QLabel(info.label);
        label->setProperty("type", QStringLiteral("tlpropertylabel"));
        // The label carries the same tag as the control, so code that receives an event from the
        // label through this row's eventFilter can tell which property it belongs to.
        label->setProperty("effect-property", info.name);
        label->installEventFilter(this);
        if (!info.tooltip.isEmpty()) {
            label->setToolTip(info.tooltip);
            if (toolTipTarget)
                toolTipTarget->setToolTip(info.tooltip);
        }
        propertiesLayout()->addWidget(label, row, 0);
        propertiesLayout()->addWidget(editor, row, 1);
    } else {
        // Without a label the editor takes both columns. itemAtPosition then finds the same widget
        // for column 0 and column 1 of this row, so hiding by row still works.
        propertiesLayout()->addWidget(editor, row, 0, 1, 2);
    }
    return row;
}

// For editors that need the full width and show no label from info. The row number is not
// returned; a builder that needs it reads rowCount() just before calling this.
void EffectItem::placeSpanning(QWidget *editor)
{
    propertiesLayout()->addWidget(editor, propertiesLayout()->rowCount(), 0, 1, 2);
}

// Shows or hides whatever stands in both columns of a row, so a label and a container vanish
// together with the control that carries the tag. The signal arrives for any property of the
// effect, and the tag on the control picks out the right one. The row number is fixed when
// connecting, so the widgets must stay in the row they were placed in.
void EffectItem::followRowVisibility(QWidget *tagged, int row)
{
    QGridLayout *grid = propertiesLayout();
    // The grid is the context object, so the connection may outlive the tagged control. The
    // QPointer turns null when that control is deleted and the lambda then does nothing.
    connect(m_effect, &Project::Effects::Effect::uiVisibilityChange, grid, [tagged = QPointer<QWidget>(tagged), grid, row](const QString &name, bool visible) {
        if (!tagged || tagged->property("effect-property").toString() != name)
            return;
        // In a spanning row both passes reach the same widget, and the second call changes
        // nothing. An empty cell gives a null item, and an item that is a layout or spacer has no
        // widget, so both are skipped.
        for (int column = 0; column < 2; ++column)
            if (QLayoutItem *item = grid->itemAtPosition(row, column); item && item->widget())
                item->widget()->setVisible(visible);
    });
}

// The counterpart of followRowVisibility for editors that fill a row alone: only the tagged widget
// is shown or hidden. That widget is also the context of the connection, so Qt drops the
// connection when it is deleted and the plain pointer in the lambda cannot dangle.
void EffectItem::followEditorVisibility(QWidget *tagged)
{
    connect(m_effect, &Project::Effects::Effect::uiVisibilityChange, tagged, [tagged](const QString &name, bool visible) {
        if (tagged->property("effect-property").toString() == name)
            tagged->setVisible(visible);
    });
}

// Carries values from the effect to the editor, for instance after an undo, while the builders'
// own connections carry them the other way. The setter gets the raw property value and converts it
// to what its widget takes. It must not throw, because the line that restores the widget's signals
// would be skipped.
template<typename Setter>
void EffectItem::followValue(QWidget *tagged, Setter setter)
{
    connect(m_effect, &Project::Effects::Effect::valueChanged, tagged, [tagged, setter](const QString &name, const QVariant &value) {
        if (tagged->property("effect-property").toString() != name)
            return;
        // Without the block, a widget that reports programmatic changes would send the value
        // straight back through changedValue as a new edit. The block covers signals sent by the
        // tagged widget itself and not those of its children.
        const bool blocked = tagged->blockSignals(true);
        setter(value);
        // Restores the earlier state instead of plain false, so a widget that was already blocked
        // by an outer caller stays blocked.
        tagged->blockSignals(blocked);
    });
}

// Feeds an editor the textures the plug-in publishes under the property's name: first the one
// already cached, then each later change. The editor must have its "effect-property" tag before
// this call, since the name is read from it. It must also offer the invokable method chosen by the
// flag, and the slot uiTextureChanged.
void EffectItem::attachTextures(QWidget *editor, bool histogram)
{
    if (!m_effect)
        return;
    PluginTextureCache *cache = PluginTextureCache::instance();
    const QString name = editor->property("effect-property").toString();
    // The cache's signal only tells of changes from now on, so a texture that arrived before the
    // editor was built has to be handed over here, or the editor would stay empty until the next
    // one.
    if (cache->hasTexture(m_effect->id(), name)) {
        const std::shared_ptr<QOpenGLTexture> texture = cache->texture(m_effect->id(), name);
        // The method is called by name because the editors reach this code as plain QWidget
        // pointers. A wrong method name or argument type therefore shows up only at run time, as a
        // failed call, and not when compiling.
        QMetaObject::invokeMethod(editor, histogram ? "updateHistogram" : "setTexture", Qt::DirectConnection,
                                  Q_ARG(std::shared_ptr<QOpenGLTexture>, texture));
    }
    // The slot hears about textures of any effect and property, so it is given the id and the name
    // to compare. Builders that call attachTextures set both as properties on the editor.
    connect(cache, SIGNAL(textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)), editor,
            SLOT(uiTextureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)));
}

// A heading between properties. It has no value to edit or follow, so only its visibility is
// connected. The tag sits on the container, so the margins around the text disappear with it.
void EffectItem::generateSeparatorControl(EffectPropertyInfo info)
{
    auto *container = new QWidget;
    container->setProperty("effect-property", info.name);
    container->setProperty("type", QStringLiteral("tlpropertygroup-container"));
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 6, 0, 6);
    auto *text = new QLabel(info.label);
    text->setProperty("type", QStringLiteral("tlpropertygroup"));
    if (!info.tooltip.isEmpty())
        text->setToolTip(info.tooltip);
    layout->addWidget(text);
    placeSpanning(container);
    followEditorVisibility(container);
}

void EffectItem::generateTabsControl(EffectPropertyInfo info)
{
    // Tabs without options would be an empty row, so no row is made at all.
    if (!info.uiConfig.contains(QStringLiteral("options")))
        return;
    auto *tabs = new TabButtons;
    tabs->setProperty("effect-property", info.name);
    const QString defaultValue = info.defaultValue.toString();
    for (const QVariant &entry : info.uiConfig.value(QStringLiteral("options")).toList()) {
        const QVariantMap option = entry.toMap();
        const QString value = option.value(QStringLiteral("value")).toString();
        // The last argument marks the tab that stands for the default value. With a default of
        // "soft", the option whose value is "soft" gets true and the others get false. The
        // selected tab is set separately below from the current value.
        tabs->addButton(value, option.value(QStringLiteral("text")).toString(), option.value(QStringLiteral("tooltip")).toString(),
                        value == defaultValue);
    }
    // The buttons must exist before one can be selected, and the value is set before the signal is
    // connected, so building the row does not record an edit.
    tabs->setValue(info.value.toString());
    placeSpanning(tabs);
    const QString name = info.name;
    connect(tabs, &TabButtons::selectedChanged, tabs, [this, name](const QString &value) { changedValue(name, value); });
    followValue(tabs, [tabs](const QVariant &value) { tabs->setValue(value.toString()); });
    followEditorVisibility(tabs);
}

void EffectItem::generateCheckboxControl(EffectPropertyInfo info)
{
    auto *box = new CheckBox;
    box->setProperty("effect-property", info.name);
    // The starting value is set before toggled is connected. In the other order, a property that
    // starts as true would call changedValue while the panel is being built and leave an edit the
    // user did not make. The other builders that show a starting value keep this order too.
    box->setChecked(info.value.toBool());
    const int row = placeEditor(info, box, box);
    const QString name = info.name;
    connect(box, &CheckBox::toggled, box, [this, name](bool checked) { changedValue(name, checked); });
    followValue(box, [box](const QVariant &value) { box->setChecked(value.toBool()); });
    followRowVisibility(box, row);
}

// The control and an optional unit label share a container, so that both fit in one grid cell. The
// property tag goes on the drop-down and not on the container, because the drop-down is what the
// value and visibility connections look at.
void EffectItem::generateDropdownControl(EffectPropertyInfo info)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new DropdownBox;
    box->setProperty("effect-property", info.name);
    layout->addWidget(box);
    const QString unit = effectConfigText(info.uiConfig, "unit");
    if (!unit.isEmpty())
        layout->addWidget(new QLabel(unit));
    // The options must be in place before the value is shown, since the value is looked up among
    // them. Option values stay variants here, so a pick returns the plug-in's own value type.
    for (const QVariant &entry : info.uiConfig.value(QStringLiteral("options")).toList()) {
        const QVariantMap option = entry.toMap();
        box->addOption(option.value(QStringLiteral("value")), option.value(QStringLiteral("text")).toString());
    }
    if (info.value.isValid())
        effectDropdownShow(box, info.value, true);
    // The size hint is taken after the options are added and the value is shown.
    container->setMinimumSize(box->sizeHint());
    const int row = placeEditor(info, container, box);
    const QString name = info.name;
    connect(box, &DropdownBox::valueChanged, box, [this, name](const QVariant &value) { changedValue(name, value); });
    followValue(box, [box](const QVariant &value) { effectDropdownShow(box, QVariant(value.toString()), false); });
    followRowVisibility(box, row);
}

// Settings the metadata leaves out keep the widget's own defaults. Range and decimals are applied
// before the value, so the value meets the configured range and not the default one.
void EffectItem::generateNumberSliderControl(EffectPropertyInfo info)
{
    auto *slider = new DoubleSliderSpinBox;
    slider->setProperty("effect-property", info.name);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QVariantMap &config = info.uiConfig;
    if (effectConfigHas(config, "decimals"))
        slider->setDecimals(effectConfigInt(config, "decimals"));
    if (effectConfigHas(config, "min"))
        slider->setMinimum(effectConfigDouble(config, "min"));
    if (effectConfigHas(config, "max"))
        slider->setMaximum(effectConfigDouble(config, "max"));
    if (!effectConfigText(config, "unit").isEmpty())
        slider->setUnit(effectConfigText(config, "unit"));
    if (!effectConfigText(config, "prefix").isEmpty())
        slider->setPrefix(effectConfigText(config, "prefix"));
    if (effectConfigHas(config, "step"))
        slider->setSingleStep(effectConfigDouble(config, "step"));
    if (effectConfigHas(config, "smartStep"))
        slider->setSmartStep(effectConfigDouble(config, "smartStep"));
    if (effectConfigHas(config, "smallStep"))
        slider->setSmallStep(effectConfigDouble(config, "smallStep"));
    if (effectConfigHas(config, "bigStep"))
        slider->setBigStep(effectConfigDouble(config, "bigStep"));
    if (effectConfigHas(config, "trackBg"))
        slider->setTrackBackground(effectConfigText(config, "trackBg"));
    if (info.value.isValid())
        slider->setValue(Project::Effects::variantToDouble(info.value));
    const int row = placeEditor(info, slider, slider);
    const QString name = info.name;
    // Running values go to changingValue and the finished one to changedValue. If a drag reports
    // 0.2 and 0.3 through valueChanging and then 0.3 through valueChanged, changingValue is called
    // twice and changedValue once, which closes the edit.
    connect(slider, &DoubleSliderSpinBox::valueChanging, slider, [this, name](double v) { changingValue(name, v); });
    connect(slider, &DoubleSliderSpinBox::valueChanged, slider, [this, name](double v) { changedValue(name, v); });
    followValue(slider, [slider](const QVariant &value) { slider->setValue(Project::Effects::variantToDouble(value)); });
    // For properties that ask for it, the effect is told which property is being edited, and is
    // given an empty name when editing ends. The two signals must stay paired, or the effect would
    // keep the name after the edit. m_effect is checked each time because the effect can be
    // deleted while the widget still exists.
    if (info.watchIsActive) {
        connect(slider, &DoubleSliderSpinBox::editingStarted, slider, [this, name] {
            if (m_effect)
                m_effect->setActiveWatchProperty(name);
        });
        connect(slider, &DoubleSliderSpinBox::editingFinished, slider, [this] {
            if (m_effect)
                m_effect->setActiveWatchProperty(QString());
        });
    }
    followRowVisibility(slider, row);
}

// Edits two numbers as one property whose value is a map with the keys "left" and "right". Each
// signal delivers a whole map, so one edit stores both sides together.
void EffectItem::generateNumberPairControl(EffectPropertyInfo info)
{
    auto *pair = new DoubleSpinBoxPair;
    pair->setProperty("effect-property", info.name);
    pair->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Applies one block of settings to one side or to both. The flag is false for the shared
    // block, so a "tooltip" under "both" is not used and tooltips come only from the "left" and
    // "right" blocks.
    auto configure = [pair](const QVariantMap &config, DoubleSpinBoxPair::Side side, bool withToolTip) {
        if (effectConfigHas(config, "min"))
            pair->setMinimum(effectConfigDouble(config, "min"), side);
        if (effectConfigHas(config, "max"))
            pair->setMaximum(effectConfigDouble(config, "max"), side);
        if (effectConfigHas(config, "decimals"))
            pair->setDecimals(effectConfigInt(config, "decimals"), side);
        if (!effectConfigText(config, "unit").isEmpty())
            pair->setUnit(effectConfigText(config, "unit"), side);
        if (!effectConfigText(config, "prefix").isEmpty())
            pair->setPrefix(effectConfigText(config, "prefix"), side);
        if (withToolTip && !effectConfigText(config, "tooltip").isEmpty())
            pair->setToolTip(effectConfigText(config, "tooltip"), side);
        if (effectConfigHas(config, "step"))
            pair->setSingleStep(effectConfigDouble(config, "step"), side);
        if (effectConfigHas(config, "smartStep"))
            pair->setSmartStep(effectConfigDouble(config, "smartStep"), side);
        if (effectConfigHas(config, "smallStep"))
            pair->setSmallStep(effectConfigDouble(config, "smallStep"), side);
        if (effectConfigHas(config, "bigStep"))
            pair->setBigStep(effectConfigDouble(config, "bigStep"), side);
    };
    // The shared block has to come first so that the blocks for one side can override it. With
    // "both" giving min 0 and max 100 and "left" giving max 50, the left side ends at 0 to 50 and
    // the right side at 0 to 100.
    if (info.uiConfig.contains(QStringLiteral("both")))
        configure(info.uiConfig.value(QStringLiteral("both")).toMap(), DoubleSpinBoxPair::BOTH, false);
    if (info.uiConfig.contains(QStringLiteral("left")))
        configure(info.uiConfig.value(QStringLiteral("left")).toMap(), DoubleSpinBoxPair::LEFT, true);
    if (info.uiConfig.contains(QStringLiteral("right")))
        configure(info.uiConfig.value(QStringLiteral("right")).toMap(), DoubleSpinBoxPair::RIGHT, true);
    if (info.value.isValid()) {
        const QVariantMap value = info.value.toMap();
        // A side missing from the stored map is skipped and keeps the number the widget already
        // shows.
        if (value.contains(QStringLiteral("left")))
            pair->setValue(Project::Effects::variantToDouble(value.value(QStringLiteral("left"))), DoubleSpinBoxPair::LEFT);
        if (value.contains(QStringLiteral("right")))
            pair->setValue(Project::Effects::variantToDouble(value.value(QStringLiteral("right"))), DoubleSpinBoxPair::RIGHT);
    }
    const int row = placeEditor(info, pair, nullptr);
    const QString name = info.name;
    connect(pair, &DoubleSpinBoxPair::valueChanging, pair, [this, name](const QVariantMap &v) { changingValue(name, v); });
    connect(pair, &DoubleSpinBoxPair::valueChanged, pair, [this, name](const QVariantMap &v) { changedValue(name, v); });
    // Both sides are written on each change, so a value set on the effect should carry both keys.
    // A missing one reaches variantToDouble as an invalid variant.
    followValue(pair, [pair](const QVariant &value) {
        const QVariantMap map = value.toMap();
        pair->setValue(Project::Effects::variantToDouble(map.value(QStringLiteral("left"))), DoubleSpinBoxPair::LEFT);
        pair->setValue(Project::Effects::variantToDouble(map.value(QStringLiteral("right"))), DoubleSpinBoxPair::RIGHT);
    });
    followRowVisibility(pair, row);
}

// A plain number field with no running values: each valueChanged is a finished edit, so
// changingValue is not used here. The "unit" setting becomes the suffix of the field.
void EffectItem::generateNumberControl(EffectPropertyInfo info)
{
    auto *spin = new DoubleSpinBox;
    spin->setProperty("effect-property", info.name);
    spin->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QVariantMap &config = info.uiConfig;
    if (effectConfigHas(config, "min"))
        spin->setMinimum(effectConfigDouble(config, "min"));
    if (effectConfigHas(config, "max"))
        spin->setMaximum(effectConfigDouble(config, "max"));
    if (effectConfigHas(config, "decimals"))
        spin->setDecimals(effectConfigInt(config, "decimals"));
    if (!effectConfigText(config, "unit").isEmpty())
        spin->setSuffix(effectConfigText(config, "unit"));
    if (!effectConfigText(config, "prefix").isEmpty())
        spin->setPrefix(effectConfigText(config, "prefix"));
    if (effectConfigHas(config, "step"))
        spin->setSingleStep(effectConfigDouble(config, "step"));
    if (effectConfigHas(config, "smartStep"))
        spin->setSmartStep(effectConfigDouble(config, "smartStep"));
    if (effectConfigHas(config, "smallStep"))
        spin->setSmallStep(effectConfigDouble(config, "smallStep"));
    if (effectConfigHas(config, "bigStep"))
        spin->setBigStep(effectConfigDouble(config, "bigStep"));
    if (info.value.isValid())
        spin->setValue(info.value.toDouble());
    // With a null target, the property's tooltip goes on the label only and the field keeps its
    // own.
    const int row = placeEditor(info, spin, nullptr);
    const QString name = info.name;
    connect(spin, &DoubleSpinBox::valueChanged, spin, [this, name](double v) { changedValue(name, v); });
    followValue(spin, [spin](const QVariant &value) { spin->setValue(value.toDouble()); });
    followRowVisibility(spin, row);
}

// Limits and values are read and reported as int, so an edit made with the dial stores a whole
// number in the property.
void EffectItem::generateAngleControl(EffectPropertyInfo info)
{
    auto *dial = new RotationDialSpinBox;
    dial->setProperty("effect-property", info.name);
    if (effectConfigHas(info.uiConfig, "min"))
        dial->setMinimum(effectConfigInt(info.uiConfig, "min"));
    if (effectConfigHas(info.uiConfig, "max"))
        dial->setMaximum(effectConfigInt(info.uiConfig, "max"));
    if (info.value.isValid())
        dial->setValue(info.value.toInt());
    const int row = placeEditor(info, dial, dial);
    const QString name = info.name;
    connect(dial, &RotationDialSpinBox::valueChanging, dial, [this, name](int v) { changingValue(name, v); });
    connect(dial, &RotationDialSpinBox::valueChanged, dial, [this, name](int v) { changedValue(name, v); });
    followValue(dial, [dial](const QVariant &value) { dial->setValue(value.toInt()); });
    followRowVisibility(dial, row);
}

// Works like the drop-down, except that no options are added here, so the metadata only has to
// supply the value. The picker is a DropdownBox, which is why the same helper and the same signal
// serve it.
void EffectItem::generateBlendModeControl(EffectPropertyInfo info)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picker = new BlendModePicker;
    picker->setProperty("effect-property", info.name);
    layout->addWidget(picker);
    if (info.value.isValid())
        effectDropdownShow(picker, info.value, true);
    container->setMinimumSize(picker->sizeHint());
    const int row = placeEditor(info, container, picker);
    const QString name = info.name;
    connect(picker, &DropdownBox::valueChanged, picker, [this, name](const QVariant &value) { changedValue(name, value); });
    followValue(picker, [picker](const QVariant &value) { effectDropdownShow(picker, QVariant(value.toString()), false); });
    followRowVisibility(picker, row);
}

void EffectItem::generateFilePickerControl(EffectPropertyInfo info)
{
    auto *picker = new FilePicker(effectConfigText(info.uiConfig, "filter"));
    picker->setProperty("effect-property", info.name);
    // The effect is used without a check because generatePropertyControls returns early when there
    // is none. Calling such a builder from elsewhere needs the same test first.
    picker->setProperty("effect-id", m_effect->id());
    if (info.value.isValid())
        picker->setFilePath(info.value.toString());
    // The picker is placed without placeEditor, so the tooltip has to be set here.
    if (!info.tooltip.isEmpty())
        picker->setToolTip(info.tooltip);
    placeSpanning(picker);
    const QString name = info.name;
    connect(picker, &FilePicker::fileSelected, picker, [this, name](const QString &path) { changedValue(name, path); });
    followValue(picker, [picker](const QVariant &value) { picker->setFilePath(value.toString()); });
    followEditorVisibility(picker);
}

void EffectItem::editPicks(PickEdit *edit, const QString &name, std::function<QVariant(const QVariant &)> stored)
{
    // The live values of a pick are set on the effect outside the history, and the value it ends on is
    // the one edit pushed.
    edit->bind([this, name]() -> PickEdit::Target {
        const QPointer<Project::Effects::Effect> effect = m_effect;
        // An empty target is returned when the effect or the project is gone, since there is then
        // nothing to write to and no history to push the edit into.
        if (!effect || !m_project)
            return {};
        // The writer holds its own guarded pointer to the effect, so a live value that arrives
        // after the effect was deleted is dropped.
        const auto write = [effect, name](const QVariant &value) {
            if (effect)
                effect->setValue(name, value);
        };
        // The target holds the value before the pick, the writer for live values and the step that
        // finishes the pick. That step ignores its first argument and passes only the final value
        // to changedValue, the same path as an ordinary finished edit.
        return {effect->value(name), write, [this, name](const QVariant &, const QVariant &final) { changedValue(name, final); }};
    }, std::move(stored));
}

// Colours are edited only through picks here, so there are no changingValue or changedValue
// connections besides editPicks. The property stores a map while the well works with a QColor, so
// values are converted in both directions.
void EffectItem::generateColorPickerWellControl(EffectPropertyInfo info)
{
    auto *container = new QWidget;
    container->setFixedHeight(30);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *well = new ColorPickerWell;
    well->setProperty("effect-property", info.name);
    // Without a stored value the well gets an invalid QColor, which is not the same as black.
    well->setColor(info.value.isValid() ? variantMapToColor(info.value.toMap()) : QColor());
    well->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(well);
    if (!info.uiConfig.isEmpty()) {
        const QString unit = effectConfigText(info.uiConfig, "unit");
        if (!unit.isEmpty())
            layout->addWidget(new QLabel(unit));
        if (effectConfigHas(info.uiConfig, "alpha"))
            well->setIncludeAlpha(info.uiConfig.value(QStringLiteral("alpha")).toBool());
    }
    layout->addItem(new QSpacerItem(0, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const int row = placeEditor(info, container, well);
    const QString name = info.name;
    // The pick delivers a QColor, and this turns it into the map form the property holds. Without
    // it the effect would receive a colour that variantMapToColor could not read back from
    // value.toMap().
    editPicks(well->pickEdit(), name,
              [](const QVariant &color) { return QVariant(colorToVariantMap(color.value<QColor>())); });
    followValue(well, [well](const QVariant &value) {
        // While the picker is open the well is left alone, so a value arriving from the effect
        // cannot replace the colour being picked.
        if (!well->isPickerVisible())
            well->setColor(variantMapToColor(value.toMap()));
    });
    if (info.watchIsActive) {
        connect(well, &ColorPickerWell::pickingStarted, well, [this, name] {
            if (m_effect)
                m_effect->setActiveWatchProperty(name);
        });
        connect(well, &ColorPickerWell::pickingEnded, well, [this] {
            if (m_effect)
                m_effect->setActiveWatchProperty(QString());
        });
    }
    followRowVisibility(well, row);
}

// This button only starts picks and writes their result. It shows no current colour, so it gets no
// starting value and does not follow the property's changes.
void EffectItem::generateColorExplorerButtonControl(EffectPropertyInfo info)
{
    auto *container = new QWidget;
    container->setFixedHeight(30);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new ColorExplorerButton;
    button->setProperty("effect-property", info.name);
    button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(button);
    layout->addItem(new QSpacerItem(0, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const int row = placeEditor(info, container, button);
    const QString name = info.name;
    editPicks(button->pickEdit(), name,
              [](const QVariant &color) { return QVariant(colorToVariantMap(color.value<QColor>())); });
    if (info.watchIsActive) {
        connect(button, &ColorExplorerButton::pickingStarted, button, [this, name] {
            if (m_effect)
                m_effect->setActiveWatchProperty(name);
        });
        connect(button, &ColorExplorerButton::pickingEnded, button, [this] {
            if (m_effect)
                m_effect->setActiveWatchProperty(QString());
        });
    }
    followRowVisibility(button, row);
}

// Serves both gradient editors, which must offer the same setters, signals and pickEdit(). The
// template is defined in this source file, so it can be instantiated only from here, which the
// switch in generatePropertyControls does for both types.
template <class GradientEditor>
void EffectItem::generateGradientControl(EffectPropertyInfo info)
{
    auto *editor = new GradientEditor;
    editor->setProperty("effect-property", info.name);
    if (effectConfigHas(info.uiConfig, "maxStops"))
        editor->setMaxStops(effectConfigInt(info.uiConfig, "maxStops"));
    if (info.value.isValid())
        editor->setValues(info.value.toMap());
    placeSpanning(editor);
    const QString name = info.name;
    connect(editor, &GradientEditor::valuesChanging, editor, [this, name](const QVariantMap &v) { changingValue(name, v); });
    connect(editor, &GradientEditor::valuesChanged, editor, [this, name](const QVariantMap &v) { changedValue(name, v); });
    // No conversion is given, so a pick's value is stored in the form the editor delivers it.
    // Picks and the two signals above are separate routes into the same property.
    editPicks(editor->pickEdit(), name);
    followValue(editor, [editor](const QVariant &value) { editor->setValues(value.toMap()); });
    followEditorVisibility(editor);
}

// The value of this property is a list and not a map, unlike that of the other colour editors, so
// each conversion here uses toList().
void EffectItem::generateSaturationEditorControl(EffectPropertyInfo info)
{
    auto *editor = new SaturationEditor;
    editor->setProperty("effect-property", info.name);
    if (effectConfigHas(info.uiConfig, "maxHandles"))
        editor->setMaxHandles(effectConfigInt(info.uiConfig, "maxHandles"));
    if (info.value.isValid())
        editor->setValues(info.value.toList());
    placeSpanning(editor);
    const QString name = info.name;
    connect(editor, &SaturationEditor::valuesChanging, editor, [this, name](const QVariantList &v) { changingValue(name, v); });
    connect(editor, &SaturationEditor::valuesChanged, editor, [this, name](const QVariantList &v) { changedValue(name, v); });
    followValue(editor, [editor](const QVariant &value) { editor->setValues(value.toList()); });
    followEditorVisibility(editor);
}

void EffectItem::generateToneColoringEditorControl(EffectPropertyInfo info)
{
    // The starting values go in through the constructor, before a signal can be connected. A
    // property without a value starts the editor with an empty map.
    auto *editor = new ToneColoringEditor(info.value.isValid() ? info.value.toMap() : QVariantMap());
    editor->setProperty("effect-property", info.name);
    placeSpanning(editor);
    const QString name = info.name;
    connect(editor, &ToneColoringEditor::valuesChanging, editor, [this, name](const QVariantMap &v) { changingValue(name, v); });
    connect(editor, &ToneColoringEditor::valuesChanged, editor, [this, name](const QVariantMap &v) { changedValue(name, v); });
    followValue(editor, [editor](const QVariant &value) { editor->setValues(value.toMap()); });
    followEditorVisibility(editor);
}

void EffectItem::generateColorSelectorControl(EffectPropertyInfo info)
{
    auto *selector = new ColorSelector;
    selector->setProperty("effect-property", info.name);
    if (info.value.isValid())
        selector->setValues(info.value.toMap());
    // placeSpanning does not return its row, so the number is read before the call. If the count
    // is 5, the selector goes into row 5 and the count becomes 6; read afterwards, it would point
    // at the next editor's row.
    const int row = propertiesLayout()->rowCount();
    placeSpanning(selector);
    const QString name = info.name;
    connect(selector, &ColorSelector::valuesChanging, selector, [this, name](const QVariantMap &v) { changingValue(name, v); });
    connect(selector, &ColorSelector::valuesChanged, selector, [this, name](const QVariantMap &v) { changedValue(name, v); });
    editPicks(selector->pickEdit(), name);
    followValue(selector, [selector](const QVariant &value) { selector->setValues(value.toMap()); });
    // One signal reports both the start and the end of editing: true sends the property's name and
    // false sends an empty one. Unlike the slider and the colour well, this does not depend on
    // watchIsActive.
    connect(selector, &ColorSelector::isEditing, this, [this, name](bool editing) {
        if (m_effect)
            m_effect->setActiveWatchProperty(editing ? name : QString());
    });
    followRowVisibility(selector, row);
}

// Combines three inputs on one map value: the editor's own changes, colour picks, and values from
// the effect. It also shows a histogram texture. Both the property name and the effect id are set
// as tags, so that incoming textures can be matched to this editor.
void EffectItem::generateCurvesEditorControl(EffectPropertyInfo info)
{
    auto *editor = new CurvesEditor;
    editor->setProperty("effect-property", info.name);
    editor->setProperty("effect-id", m_effect->id());
    if (effectConfigHas(info.uiConfig, "maxPointsPerChannel"))
        editor->setMaxPointsPerChannel(effectConfigInt(info.uiConfig, "maxPointsPerChannel"));
    if (info.value.isValid())
        editor->setValues(info.value.toMap());
    placeSpanning(editor);
    const QString name = info.name;
    // The effect watches this property only while a colour is being picked from the editor,
    // whatever watchIsActive says, and not while curves are changed.
    connect(editor, &CurvesEditor::pickingColor, editor, [this, name] {
        if (m_effect)
            m_effect->setActiveWatchProperty(name);
    });
    connect(editor, &CurvesEditor::pickedColor, editor, [this] {
        if (m_effect)
            m_effect->setActiveWatchProperty(QString());
    });
    connect(editor, &CurvesEditor::valuesChanging, editor, [this, name](const QVariantMap &v) { changingValue(name, v); });
    connect(editor, &CurvesEditor::valuesChanged, editor, [this, name](const QVariantMap &v) { changedValue(name, v); });
    editPicks(editor->pickEdit(), name);
    followValue(editor, [editor](const QVariant &value) { editor->setValues(value.toMap()); });
    followEditorVisibility(editor);
    // With true, the texture goes to updateHistogram and not to setTexture. The call relies on the
    // tag set at the top of this builder.
    attachTextures(editor, true);
}

// Wired like the curves editor, with the same tags, pick route, watch signals and histogram. A
// change to how one of them talks to the effect probably belongs in both.
void EffectItem::generateLevelsEditorControl(EffectPropertyInfo info)
{
    auto *editor = new LevelsEditor;
    editor->setProperty("effect-property", info.name);
    editor->setProperty("effect-id", m_effect->id());
    if (info.value.isValid())
        editor->setValues(info.value.toMap());
    placeSpanning(editor);
    const QString name = info.name;
    connect(editor, &LevelsEditor::pickingColor, editor, [this, name] {
        if (m_effect)
            m_effect->setActiveWatchProperty(name);
    });
    connect(editor, &LevelsEditor::pickedColor, editor, [this] {
        if (m_effect)
            m_effect->setActiveWatchProperty(QString());
    });
    connect(editor, &LevelsEditor::valuesChanging, editor, [this, name](const QVariantMap &v) { changingValue(name, v); });
    connect(editor, &LevelsEditor::valuesChanged, editor, [this, name](const QVariantMap &v) { changedValue(name, v); });
    editPicks(editor->pickEdit(), name);
    followValue(editor, [editor](const QVariant &value) { editor->setValues(value.toMap()); });
    followEditorVisibility(editor);
    attachTextures(editor, true);
}

void EffectItem::generateQuadEditorControl(EffectPropertyInfo info)
{
    auto *editor = new QuadEditor;
    editor->setProperty("effect-property", info.name);
    editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The lambda calls itself for nested settings, so it needs a named std::function that it
    // captures by reference. That reference is good only inside this function, so configure must
    // not be stored or connected to a signal.
    std::function<void(const QVariantMap &, QuadEditor::Corner, DoubleSpinBoxPair::Side)> configure;
    configure = [editor, &configure](const QVariantMap &config, QuadEditor::Corner corner, DoubleSpinBoxPair::Side side) {
        if (effectConfigHas(config, "min"))
            editor->setMinimum(effectConfigDouble(config, "min"), corner, side);
        if (effectConfigHas(config, "max"))
            editor->setMaximum(effectConfigDouble(config, "max"), corner, side);
        if (effectConfigHas(config, "decimals"))
            editor->setDecimals(effectConfigInt(config, "decimals"), corner, side);
        if (!effectConfigText(config, "prefix").isEmpty())
            editor->setPrefix(effectConfigText(config, "prefix"), corner, side);
        if (!effectConfigText(config, "suffix").isEmpty())
            editor->setSuffix(effectConfigText(config, "suffix"), corner, side);
        if (effectConfigHas(config, "step"))
            editor->setSingleStep(effectConfigDouble(config, "step"), corner, side);
        if (effectConfigHas(config, "smallStep"))
            editor->setSmallStep(effectConfigDouble(config, "smallStep"), corner, side);
        if (effectConfigHas(config, "smartStep"))
            editor->setSmartStep(effectConfigDouble(config, "smartStep"), corner, side);
        if (effectConfigHas(config, "bigStep"))
            editor->setBigStep(effectConfigDouble(config, "bigStep"), corner, side);
        if (!effectConfigText(config, "unit").isEmpty())
            editor->setUnit(effectConfigText(config, "unit"), corner, side);
        if (!effectConfigText(config, "tooltip").isEmpty())
            editor->setToolTip(effectConfigText(config, "tooltip"), corner, side);
        // Nested "left" and "right" blocks are applied after the settings around them, so they
        // override them for one side of the same corner.
        if (effectConfigHas(config, "left"))
            configure(config.value(QStringLiteral("left")).toMap(), corner, DoubleSpinBoxPair::LEFT);
        if (effectConfigHas(config, "right"))
            configure(config.value(QStringLiteral("right")).toMap(), corner, DoubleSpinBoxPair::RIGHT);
    };
    // The position in this list is cast to QuadEditor::Corner, so the order must match that enum.
    // Index 2, for example, reads the settings under "bottomLeft" and applies them to Corner(2).
    const QStringList corners = {QStringLiteral("topLeft"), QStringLiteral("topRight"), QStringLiteral("bottomLeft"),
                                 QStringLiteral("bottomRight")};
    if (!info.uiConfig.isEmpty()) {
        // Shared settings come first and each corner's own settings override them. With "all"
        // giving min 0 and a nested "left" min of -10, and "topLeft" giving min 3, the top left
        // corner ends at 3 on both sides, while the others have -10 on the left and 0 on the
        // right. A corner without settings yields an empty map, which changes nothing.
        configure(info.uiConfig.value(QStringLiteral("all")).toMap(), QuadEditor::ALL, DoubleSpinBoxPair::BOTH);
        for (int corner = 0; corner < corners.size(); ++corner)
            configure(info.uiConfig.value(corners.at(corner)).toMap(), QuadEditor::Corner(corner), DoubleSpinBoxPair::BOTH);
    }
    if (info.value.isValid()) {
        const QVariantMap value = info.value.toMap();
        for (int corner = 0; corner < corners.size(); ++corner)
            if (value.contains(corners.at(corner)))
                editor->setCornerValues(value.value(corners.at(corner)).toMap(), QuadEditor::Corner(corner));
    }
    const int row = propertiesLayout()->rowCount();
    placeSpanning(editor);
    const QString name = info.name;
    const QVariantMap defaults = info.defaultValue.toMap();
    connect(editor, &QuadEditor::valuesChanging, editor, [this, name](const QVariantMap &v) { changingValue(name, v); });
    connect(editor, &QuadEditor::valuesChanged, editor, [this, name](const QVariantMap &v) { changedValue(name, v); });
    // Resets one corner by taking the editor's current values, replacing only that corner with its
    // default, and pushing the whole map as one finished edit. The editor is not changed here; it
    // shows the default once the effect reports the new value through followValue. The corner name
    // in the signal must be a key of the value map.
    connect(editor, &QuadEditor::resetValue, editor, [this, editor, name, defaults](const QString &corner) {
        QVariantMap value = editor->values();
        value.insert(corner, defaults.value(corner).toMap());
        changedValue(name, value);
    });
    followValue(editor, [editor](const QVariant &value) { editor->setValues(value.toMap()); });
    followRowVisibility(editor, row);
}

// Shows a texture the plug-in draws and has no value to edit, so only visibility and textures are
// connected. The size limits are optional, and those the metadata leaves out stay at the widget's
// defaults.
void EffectItem::generateOpenGLViewControl(EffectPropertyInfo info)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new OpenGLView;
    view->setProperty("effect-property", info.name);
    view->setProperty("effect-id", m_effect->id());
    layout->addWidget(view);
    if (effectConfigHas(info.uiConfig, "maxWidth"))
        view->setMaximumWidth(effectConfigInt(info.uiConfig, "maxWidth"));
    if (effectConfigHas(info.uiConfig, "minWidth"))
        view->setMinimumWidth(effectConfigInt(info.uiConfig, "minWidth"));
    if (effectConfigHas(info.uiConfig, "maxHeight"))
        view->setMaximumHeight(effectConfigInt(info.uiConfig, "maxHeight"));
    if (effectConfigHas(info.uiConfig, "minHeight"))
        view->setMinimumHeight(effectConfigInt(info.uiConfig, "minHeight"));
    placeSpanning(container);
    // The tag is on the view, so the view is hidden and its container stays in the grid.
    followEditorVisibility(view);
    attachTextures(view, false);
}
