/*
 * Holds one effect's properties, state flags and masks, and moves them to and from project JSON
 * and a binary stream. The plug-in's metadata defines the properties once, in the constructor;
 * after that, values are looked up by name and setValue is the common way in for single edits,
 * value maps, project loading and pasting. Changes are stored first and then announced by signals,
 * with renderChanged telling listeners that the picture may differ. Masks become children of the
 * effect and have their signals relayed for as long as they are in its list.
 */
#include "project/effects/Effect.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "project/ClipboardValueReader.h"
#include "project/masks/Mask.h"

#include <QDataStream>
#include <QJsonValue>
#include <QMetaEnum>
#include <QSignalBlocker>

#include <cmath>

namespace Project {
namespace Effects {

namespace {

// A pasted body never holds more masks than this; a larger count is a forged or damaged record.
constexpr qint32 effectMaximumStreamMasks = 10000;

// The mask display mode is no entry of m_properties, but setValue and values() treat it as a value
// under this key.
const QString effectMaskDisplayModeKey = QStringLiteral("maskDisplayMode");

// The on/off state travels among the body's values, where a reader that does not know it sets no
// property by that name and reads on; records without it come from before it was carried and
// give an effect that is on. A plug-in's own property of that name keeps its value instead.
const QString effectActiveKey = QStringLiteral("active");

void effectRegisterMetaTypes()
{
    // The static's initialiser runs once however many effects are built, so the constructor can
    // call this each time.
    static const bool registered = [] {
        qRegisterMetaType<MaskPtr>("MaskPtr");
        qRegisterMetaType<EffectPtr>("EffectPtr");
        qRegisterMetaType<EffectPropertyInfo>("EffectPropertyInfo");
        return true;
    }();
    Q_UNUSED(registered)
}

// These texts are the project file's form of the mode and must match
// effectMaskDisplayModeFromText, or a saved mode would load as Apply.
const char *effectMaskDisplayModeText(Effect::MaskDisplayMode mode)
{
    switch (mode) {
    case Effect::Show:
        return "Show";
    case Effect::Overlay:
        return "Overlay";
    case Effect::DisableAll:
        return "Disable all";
    case Effect::Apply:
        break;
    }
    return "Apply";
}

Effect::MaskDisplayMode effectMaskDisplayModeFromText(const QString &text)
{
    if (text == QLatin1String("Show"))
        return Effect::Show;
    if (text == QLatin1String("Overlay"))
        return Effect::Overlay;
    if (text == QLatin1String("Disable all"))
        return Effect::DisableAll;
    // A missing or unknown text also ends up here, so a file without the member loads as Apply.
    return Effect::Apply;
}

// The form a control type's value takes in the project file.
enum class EffectStoredForm { Nothing, Text, Flag, Number, NumberPair, WholeNumber, List, Object };

// Saving and loading both choose the form here, so a type moved to another form changes how
// existing files read. Types that give Nothing are left out of the saved values.
EffectStoredForm effectStoredFormOf(int type)
{
    switch (EffectPropertyType(type)) {
    case EffectPropertyType::Tabs:
    case EffectPropertyType::Dropdown:
    case EffectPropertyType::FilePicker:
        return EffectStoredForm::Text;
    case EffectPropertyType::Checkbox:
        return EffectStoredForm::Flag;
    case EffectPropertyType::NumberSlider:
    case EffectPropertyType::Number:
        return EffectStoredForm::Number;
    case EffectPropertyType::NumberPair:
        return EffectStoredForm::NumberPair;
    case EffectPropertyType::Angle:
    case EffectPropertyType::BlendMode:
        return EffectStoredForm::WholeNumber;
    case EffectPropertyType::SaturationEditor:
        return EffectStoredForm::List;
    case EffectPropertyType::ColorPickerWell:
    case EffectPropertyType::ColorExplorerButton:
    case EffectPropertyType::GradientEditorLinear:
    case EffectPropertyType::GradientEditorRadial:
    case EffectPropertyType::ToneColoringEditor:
    case EffectPropertyType::ColorSelector:
    case EffectPropertyType::CurvesEditor:
    case EffectPropertyType::LevelsEditor:
    case EffectPropertyType::QuadEditor:
        return EffectStoredForm::Object;
    case EffectPropertyType::Invalid:
    case EffectPropertyType::Separator:
    case EffectPropertyType::OpenGLView:
        break;
    }
    return EffectStoredForm::Nothing;
}

QJsonValue effectStoredValue(EffectStoredForm form, const QVariant &value)
{
    switch (form) {
    case EffectStoredForm::Text:
        return value.toString();
    case EffectStoredForm::Flag:
        return value.toBool();
    case EffectStoredForm::Number:
        return value.toDouble();
    case EffectStoredForm::NumberPair: {
        const QVariantMap pair = value.toMap();
        QJsonObject json;
        json.insert(QStringLiteral("left"), variantToDouble(pair.value(QStringLiteral("left"))));
        json.insert(QStringLiteral("right"), variantToDouble(pair.value(QStringLiteral("right"))));
        return json;
    }
    case EffectStoredForm::WholeNumber: {
        // The range is tested before qRound, whose int result could not hold a larger number. For
        // example, 12.6 is stored as 13, while 3000000000 or a NaN is stored as 0.
        const double number = value.toDouble();
        return std::isfinite(number) && std::fabs(number) < 2147483647.0 ? qRound(number) : 0;
    }
    case EffectStoredForm::List:
        return QJsonArray::fromVariantList(value.toList());
    case EffectStoredForm::Object:
        return QJsonObject::fromVariantMap(value.toMap());
    case EffectStoredForm::Nothing:
        break;
    }
    // Undefined stands for no value at all; toJson avoids it by skipping types whose form is
    // Nothing.
    return QJsonValue(QJsonValue::Undefined);
}

// A stored number, or 0 where a damaged file holds something else or a number beyond a double.
double effectFiniteNumber(const QJsonValue &stored)
{
    const double number = stored.toDouble(0.0);
    return std::isfinite(number) ? number : 0.0;
}

// The value a stored form reads back as; invalid for types that hold nothing. A member of the
// wrong JSON type reads as the type's empty value.
QVariant effectValueFromStored(EffectStoredForm form, const QJsonValue &stored)
{
    switch (form) {
    case EffectStoredForm::Text:
        // The empty string still makes a valid variant, so fromJson does not take a damaged text
        // for an unhandled type.
        return stored.isString() ? stored.toString() : QString();
    case EffectStoredForm::Flag:
        return stored.toBool(false);
    case EffectStoredForm::Number:
        return effectFiniteNumber(stored);
    case EffectStoredForm::NumberPair: {
        const QJsonObject json = stored.toObject();
        QVariantMap pair;
        pair.insert(QStringLiteral("left"), effectFiniteNumber(json.value(QStringLiteral("left"))));
        pair.insert(QStringLiteral("right"), effectFiniteNumber(json.value(QStringLiteral("right"))));
        return pair;
    }
    case EffectStoredForm::WholeNumber:
        // toInt accepts whole numbers only: 12 reads as 12, but 12.5 falls back to 0 and is not
        // rounded.
        return stored.toInt(0);
    case EffectStoredForm::List:
        return stored.toArray().toVariantList();
    case EffectStoredForm::Object:
        return stored.toObject().toVariantMap();
    case EffectStoredForm::Nothing:
        break;
    }
    return QVariant();
}

} // namespace

// Expects the JSON that Qt keeps for a plug-in: the interface id under IID, and the plug-in's own
// description under MetaData. m_type is set in the initialiser list because the property parser
// puts it in its log messages.
Effect::Effect(const QJsonObject &metadata, const QString &pluginKey, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_type(metadata.value(QStringLiteral("IID")).toString())
{
    Q_UNUSED(pluginKey)
    effectRegisterMetaTypes();

    const QJsonObject meta = metadata.value(QStringLiteral("MetaData")).toObject();
    m_name = meta.value(QStringLiteral("name")).toString();
    m_category = meta.value(QStringLiteral("category")).toString();
    m_auto = meta.value(QStringLiteral("auto")).toBool(false);
    // Kept as raw JSON because the answer may depend on the property values at the time of asking;
    // declaredForValues works it out.
    m_readsWholeLayer = meta.value(QStringLiteral("readsWholeLayer"));
    m_measuresWholeLayer = meta.value(QStringLiteral("measuresWholeLayer"));
    m_presets = meta.value(QStringLiteral("presets")).toArray().toVariantList();
    parsePropertyDefinitions(this, meta.value(QStringLiteral("ui")).toArray());

    const QJsonArray modifiers = meta.value(QStringLiteral("uiKeyboardModifiers")).toArray();
    // The named keys add up to one set of flags, and names other than these three are ignored.
    for (const QJsonValue &modifier : modifiers) {
        const QString key = modifier.toString();
        if (key == QLatin1String("Alt"))
            m_uiKeyboardModifiers |= Qt::AltModifier;
        else if (key == QLatin1String("Shift"))
            m_uiKeyboardModifiers |= Qt::ShiftModifier;
        else if (key == QLatin1String("Ctrl"))
            m_uiKeyboardModifiers |= Qt::ControlModifier;
    }
}

Effect::~Effect() = default;

// Turns each element of the ui array into a property, in array order. An element that lacks a
// usable name or control type is logged and skipped, and the rest are still read, so one bad
// definition does not cost the effect its other properties.
void Effect::parsePropertyDefinitions(Effect *effect, const QJsonArray &ui)
{
    const QString &type = effect->m_type;
    for (int i = 0; i < ui.size(); ++i) {
        const QJsonObject element = ui.at(i).toObject();
        if (!ui.at(i).isObject() || element.isEmpty()) {
            LOG_WARNING("project_effects") << type << QStringLiteral(": property") << i << QStringLiteral("skipped due to invalid format.");
            continue;
        }
        const QJsonValue nameValue = element.value(QStringLiteral("name"));
        if (!nameValue.isString()) {
            LOG_WARNING("project_effects") << type << QStringLiteral(": property") << i << QStringLiteral("skipped as it has no name.");
            continue;
        }
        const QString name = nameValue.toString();
        // The first definition of a name stands. Lookups go by name and stop at the first match,
        // so a second one could never be reached.
        if (effect->indexOfProperty(name) >= 0) {
            LOG_WARNING("project_effects") << type << QStringLiteral(": property") << i
                                           << QStringLiteral("skipped; a property with this name already exists!");
            continue;
        }
        const QJsonValue uiTypeValue = element.value(QStringLiteral("uiType"));
        if (!uiTypeValue.isString()) {
            LOG_WARNING("project_effects") << type << QStringLiteral(": property") << i << name << QStringLiteral("skipped as it has no uiType.");
            continue;
        }
        const int uiType = controlTypeIds.value(uiTypeValue.toString(), int(EffectPropertyType::Invalid));
        if (uiType == int(EffectPropertyType::Invalid)) {
            LOG_WARNING("project_effects") << type << QStringLiteral(": property") << i << name
                                           << QStringLiteral("skipped as the uiType is not recognised.");
            continue;
        }

        EffectPropertyInfo info;
        info.name = name;
        info.uiType = uiType;
        const QJsonValue label = element.value(QStringLiteral("label"));
        if (label.isObject()) {
            info.label = label.toObject().value(QStringLiteral("text")).toString();
            info.tooltip = label.toObject().value(QStringLiteral("tooltip")).toString();
        }

        const QJsonValue config = element.value(QStringLiteral("uiConfig"));
        if (config.isObject()) {
            info.uiConfig = config.toObject().toVariantMap();
            // The flag moves out of the configuration into its own field, so uiConfig no longer
            // contains it afterwards.
            if (info.uiConfig.value(QStringLiteral("watchIsActive")).toBool()) {
                info.watchIsActive = true;
                info.uiConfig.remove(QStringLiteral("watchIsActive"));
            }
            if (info.uiConfig.contains(QStringLiteral("hud")) && info.uiConfig.value(QStringLiteral("hud")).toBool()) {
                // There is room for one HUD property. A second one is logged and then takes the
                // place of the first.
                if (effect->m_hasHud)
                    LOG_CRITICAL_ALWAYS("project_effects") << type << QStringLiteral("HUD doesn't support rendering two properties on the same effect");
                effect->m_hasHud = true;
                effect->m_hudProperty = info;
            }
            if (uiType == int(EffectPropertyType::NumberSlider) || uiType == int(EffectPropertyType::Number)) {
                // These checks only log; the property is added either way. A missing decimals
                // counts as 0, and a missing min, max or step is checked at the fallback in the
                // table.
                const int decimals = info.uiConfig.value(QStringLiteral("decimals"), 0).toInt();
                const struct {
                    const char *key;
                    double fallback;
                    const char *message;
                } ranges[] = {{"min", 0.0, "Precision of min value"},
                              {"max", 100.0, "Precision of max value"},
                              {"step", 1.0, "Precision of step value"}};
                for (const auto &range : ranges) {
                    const QString key = QString::fromLatin1(range.key);
                    const double value = info.uiConfig.contains(key) ? variantToDouble(info.uiConfig.value(key)) : range.fallback;
                    if (fractionalDigits(value) > decimals)
                        LOG_CRITICAL_ALWAYS("project_effects") << type << name << QString::fromLatin1(range.message) << value
                                                               << QStringLiteral("should not exceed 'decimals' precision") << decimals;
                }
                if (element.contains(QStringLiteral("default"))) {
                    const double value = element.value(QStringLiteral("default")).toDouble(0.0);
                    if (fractionalDigits(value) > decimals)
                        LOG_CRITICAL_ALWAYS("project_effects") << type << name << QStringLiteral("Precision of default value") << value
                                                               << QStringLiteral("should not exceed 'decimals' precision") << decimals;
                }
            }
            if ((uiType == int(EffectPropertyType::Tabs) || uiType == int(EffectPropertyType::Dropdown))
                && !info.uiConfig.contains(QStringLiteral("options")))
                LOG_CRITICAL_ALWAYS("project_effects") << type << name << QStringLiteral("Does not have any options defined!");
        }

        if (element.contains(QStringLiteral("default"))) {
            info.defaultValue = element.value(QStringLiteral("default")).toVariant();
            // The value starts out equal to the default, so hasChangedValues does not count the
            // property until it is set to something else.
            info.value = info.defaultValue;
        }
        effect->m_properties.append(info);
    }
}

// Returns whether the value was stored: an unknown name or a separator gives false and sends no
// signal. The new value is not compared with the old one, so setting the same value again still
// emits valueChanged and renderChanged.
bool Effect::setValue(const QString &name, const QVariant &value)
{
    // Caught before the lookup, which would reject the name. Listeners hear of it through
    // stateChanged and masksChanged, not valueChanged.
    if (name == effectMaskDisplayModeKey) {
        setMaskDisplayModeValue(value);
        emit stateChanged();
        emit masksChanged();
        emit renderChanged();
        return true;
    }
    const int index = indexOfProperty(name);
    if (index < 0) {
        LOG_WARNING("project_effects") << QStringLiteral("Effect does not have a property called") << name << QStringLiteral("so it cannot be set.");
        return false;
    }
    EffectPropertyInfo &info = m_properties[index];
    if (info.uiType == int(EffectPropertyType::Invalid) || info.uiType == int(EffectPropertyType::Separator))
        return false;
    // Stored before the signals go out, so a slot that calls value() already gets the new one.
    info.value = value;
    emit valueChanged(name, value);
    emit renderChanged();
    return true;
}

// An int or a key name converts; anything else, and a number outside the enumeration, is Apply.
void Effect::setMaskDisplayModeValue(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<MaskDisplayMode>()) {
        m_maskDisplayMode = value.value<MaskDisplayMode>();
        return;
    }
    const QMetaEnum modes = QMetaEnum::fromType<MaskDisplayMode>();
    bool ok = false;
    int mode = value.toInt(&ok);
    // Text is tried only when it is no number: "2" converts as an int, "Overlay" goes by
    // enumerator name. The names are those in the code, so "DisableAll" matches, while the project
    // file's "Disable all" does not and gives Apply.
    if (!ok && value.canConvert<QString>())
        mode = modes.keyToValue(value.toString().toLatin1().constData(), &ok);
    m_maskDisplayMode = (ok && mode >= Apply && mode <= DisableAll) ? MaskDisplayMode(mode) : Apply;
}

QVariant Effect::value(const QString &name) const
{
    const int index = indexOfProperty(name);
    if (index < 0) {
        LOG_WARNING("project_effects") << QStringLiteral("Effect does not have a property called") << name;
        return QVariant();
    }
    return m_properties.at(index).value;
}

QVariantMap Effect::values() const
{
    QVariantMap map;
    for (const EffectPropertyInfo &info : m_properties)
        map.insert(info.name, info.value);
    // Without masks the mode is left out, so applying this map to another effect leaves that
    // effect's mode alone. It goes in as an int because the stream reader takes plain data only.
    if (!m_masks.isEmpty())
        map.insert(effectMaskDisplayModeKey, int(m_maskDisplayMode));
    return map;
}

// Runs in key order and sends each property's signals separately. Unknown names are logged and
// passed over, and properties missing from the map keep their values.
void Effect::setValues(const QVariantMap &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        setValue(it.key(), it.value());
}

QVariantMap Effect::defaultValues() const
{
    QVariantMap map;
    for (const EffectPropertyInfo &info : m_properties)
        map.insert(info.name, info.defaultValue);
    return map;
}

// Compares property values only; masks, the mask display mode and the active state do not count as
// changes.
bool Effect::hasChangedValues() const
{
    for (const EffectPropertyInfo &info : m_properties) {
        if (info.value != info.defaultValue)
            return true;
    }
    return false;
}

bool Effect::readsWholeLayer() const
{
    return declaredForValues(m_readsWholeLayer);
}

bool Effect::measuresWholeLayer() const
{
    return declaredForValues(m_measuresWholeLayer);
}

// A declaration is either a plain flag or an object that maps property names to lists of values.
// With {"mode": ["Blur", "Glow"]} the result is true while mode is "Blur" or "Glow". One matching
// property is enough, and unknown names are ignored. JSON types must agree too, so the number 1
// does not match the text "1". A missing declaration gives false.
bool Effect::declaredForValues(const QJsonValue &declaration) const
{
    if (!declaration.isObject())
        return declaration.toBool(false);
    const QJsonObject values = declaration.toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const int index = indexOfProperty(it.key());
        if (index >= 0 && it.value().toArray().contains(QJsonValue::fromVariant(m_properties.at(index).value)))
            return true;
    }
    return false;
}

EffectPropertyInfo Effect::propertyInfo(const QString &name) const
{
    const int index = indexOfProperty(name);
    // An unknown name gives a default-constructed info and no log entry, so callers must check the
    // result if the name may be wrong.
    return index < 0 ? EffectPropertyInfo() : m_properties.at(index);
}

// Case-sensitive search that gives -1 for an unknown name; callers test for that before they index
// m_properties.
int Effect::indexOfProperty(const QString &name) const
{
    for (int i = 0; i < m_properties.size(); ++i) {
        if (m_properties.at(i).name == name)
            return i;
    }
    return -1;
}

void Effect::setUiVisibility(const QString &name, bool visible)
{
    const int index = indexOfProperty(name);
    if (index < 0) {
        LOG_CRITICAL_ALWAYS("project_effects") << QStringLiteral("Effect visibility could not be set.") << name << QStringLiteral("does not exist");
        return;
    }
    m_properties[index].visible = visible;
    // Only the interface is told. The value stays as it is, so no new render is asked for.
    emit uiVisibilityChange(name, visible);
}

// Emits all three signals even if the state is unchanged, unlike setSelected and setExpanded,
// which return early.
void Effect::setActive(bool active)
{
    m_active = active;
    emit stateChanged();
    emit activeToggled(m_active);
    emit renderChanged();
}

void Effect::setSelected(bool selected)
{
    // This comes before the check for no change, so masks selected while the effect itself was not
    // are deselected as well. Selecting the effect leaves its masks alone.
    if (!selected) {
        for (MaskPtr mask : qAsConst(m_masks))
            mask->setSelected(false);
    }
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit selectedToggled();
}

void Effect::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    emit stateChanged();
}

void Effect::setRenderFlag(int bits, bool on)
{
    // Other bits are untouched: with flags 5, switching bits 1 off leaves 4. The signal goes out
    // even when nothing changed.
    if (on)
        m_renderFlags |= bits;
    else
        m_renderFlags &= ~bits;
    emit renderChanged();
}

void Effect::setActiveWatchProperty(const QString &name)
{
    // An empty name ends the watch.
    if (name.isEmpty()) {
        m_activeWatchProperty = QLatin1String("");
        emit renderChanged();
        return;
    }
    const int index = indexOfProperty(name);
    // A name that is unknown, or whose property was not declared with watchIsActive, is ignored:
    // the watch set before stays and no signal is sent.
    if (index < 0 || !m_properties.at(index).watchIsActive)
        return;
    m_activeWatchProperty = name;
    emit renderChanged();
}

bool Effect::hasMask(const QUuid &id) const
{
    for (MaskPtr mask : m_masks) {
        if (mask->id() == id)
            return true;
    }
    return false;
}

// Takes the mask in without announcing it; callers emit the signals. As its parent, the effect
// will delete the mask. The index is clamped, so in a list of three, -1 becomes 0 and 9 becomes 3.
// A mask already in the list must not be passed again, or its signals would be relayed twice.
void Effect::insertMask(MaskPtr mask, int index)
{
    mask->setParent(this);
    m_masks.insert(qBound(0, index, m_masks.size()), mask);
    connect(mask, &Masks::Mask::stateChanged, this, &Effect::masksChanged);
    connect(mask, &Masks::Mask::selectedChanged, this, &Effect::masksChanged);
    connect(mask, &Masks::Mask::renderChanged, this, &Effect::masksChanged);
    connect(mask, &Masks::Mask::renderChanged, this, &Effect::renderChanged);
}

// Undoes insertMask's list entry and relays, and the two must stay in step: a connection left
// behind would let a removed mask go on triggering renders. The mask is not deleted and its parent
// is unchanged, so it can be put back later but is still deleted with the effect unless it gets
// another parent.
void Effect::takeMask(MaskPtr mask)
{
    m_masks.removeOne(mask);
    disconnect(mask, &Masks::Mask::stateChanged, this, &Effect::masksChanged);
    disconnect(mask, &Masks::Mask::selectedChanged, this, &Effect::masksChanged);
    disconnect(mask, &Masks::Mask::renderChanged, this, &Effect::masksChanged);
    disconnect(mask, &Masks::Mask::renderChanged, this, &Effect::renderChanged);
}

void Effect::addMask(MaskPtr mask, int index)
{
    if (!mask)
        return;
    insertMask(mask, index);
    emit masksChanged();
    // Passes on the index as it was asked for, which differs from the mask's real place if
    // insertMask clamped it.
    emit maskAdded(mask, index);
    emit renderChanged();
}

// Inserts in the order given, so each index must count the entries inserted before it; for putting
// masks back in their places that means lower indexes first.
void Effect::addMasks(const QList<QPair<int, MaskPtr>> &masks)
{
    {
        // Silences this effect while addMask runs, and the block ends before the signals below.
        // Adding three masks thus gives three maskAdded but a single masksChanged and
        // renderChanged, and slots find the full list.
        const QSignalBlocker blocker(this);
        for (const auto &entry : masks)
            addMask(entry.second, entry.first);
    }
    for (const auto &entry : masks) {
        if (entry.second)
            emit maskAdded(entry.second, entry.first);
    }
    emit masksChanged();
    emit renderChanged();
}

void Effect::removeMask(MaskPtr mask)
{
    // A mask that is not in the list changes nothing and sends no signal.
    if (!m_masks.contains(mask))
        return;
    takeMask(mask);
    emit masksChanged();
    emit maskRemoved(mask);
    emit renderChanged();
}

void Effect::removeMasks(const QList<MaskPtr> &masks)
{
    {
        // Mutes the signals of each removeMask call, so that listeners are told only after the
        // whole group has left the list.
        const QSignalBlocker blocker(this);
        for (MaskPtr mask : masks)
            removeMask(mask);
    }
    emit masksChanged();
    for (MaskPtr mask : masks)
        emit maskRemoved(mask);
    emit renderChanged();
}

void Effect::reorderMasks(const QList<MaskPtr> &masks)
{
    // Relays are remade from scratch so a mask in the new list is connected exactly once.
    const QList<MaskPtr> previous = m_masks;
    // Loops over a copy because takeMask shortens m_masks itself.
    for (MaskPtr mask : previous)
        takeMask(mask);
    for (MaskPtr mask : masks) {
        // Nulls and repeats are dropped. With masks A, B and C, the order C, null, C, A gives C,
        // A; B leaves the list because the new order does not name it.
        if (mask && !m_masks.contains(mask))
            insertMask(mask, m_masks.size());
    }
    emit masksChanged();
    emit masksReordered();
    emit renderChanged();
}

QJsonObject Effect::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), m_id.toString());
    json.insert(QStringLiteral("type"), m_type);
    json.insert(QStringLiteral("active"), m_active);
    json.insert(QStringLiteral("selected"), m_selected);
    json.insert(QStringLiteral("expanded"), m_expanded);
    QJsonObject values;
    for (const EffectPropertyInfo &info : m_properties) {
        const EffectStoredForm form = effectStoredFormOf(info.uiType);
        // Separators and other types without a stored form hold nothing to save, so they are left
        // out.
        if (form != EffectStoredForm::Nothing)
            values.insert(info.name, effectStoredValue(form, info.value));
    }
    json.insert(QStringLiteral("values"), values);
    json.insert(QStringLiteral("maskDisplayMode"), QString::fromLatin1(effectMaskDisplayModeText(m_maskDisplayMode)));
    QJsonArray masks;
    for (MaskPtr mask : m_masks)
        masks.append(mask->toJson());
    json.insert(QStringLiteral("masks"), masks);
    return json;
}

// Restores what toJson wrote. A missing flag reads as false, and a property that the file does not
// mention keeps its present value. Values go through setValue, so listeners are signalled while
// loading.
void Effect::fromJson(const QJsonObject &json)
{
    const QUuid id(json.value(QStringLiteral("id")).toString());
    m_id = id;
    m_active = json.value(QStringLiteral("active")).toBool(false);
    m_selected = json.value(QStringLiteral("selected")).toBool(false);
    m_expanded = json.value(QStringLiteral("expanded")).toBool(false);

    const QJsonObject values = json.value(QStringLiteral("values")).toObject();
    const QStringList keys = values.keys();
    for (const QString &key : keys) {
        const int index = indexOfProperty(key);
        if (index < 0)
            LOG_WARNING("project_effects") << QStringLiteral("Unrecognised property") << key << QStringLiteral("when loading") << m_type << QStringLiteral("definition.");
        // An unknown key counts as Invalid, whose form holds nothing, so the value comes out
        // invalid and is logged below as well. Loading then goes on with the next key.
        const int type = index < 0 ? int(EffectPropertyType::Invalid) : m_properties.at(index).uiType;
        const QVariant value = effectValueFromStored(effectStoredFormOf(type), values.value(key));
        if (!value.isValid())
            LOG_CRITICAL_ALWAYS("project_effects") << QStringLiteral("Unhandled property type") << m_type << QStringLiteral("when loading") << key << QStringLiteral(".");
        setValue(key, value);
    }

    // Assigned directly and after the values, so this member decides the mode whatever the values
    // contained.
    m_maskDisplayMode = effectMaskDisplayModeFromText(json.value(QStringLiteral("maskDisplayMode")).toString());

    const QJsonArray masks = json.value(QStringLiteral("masks")).toArray();
    for (int j = 0; j < masks.size(); ++j) {
        const QJsonObject maskJson = masks.at(j).toObject();
        MaskPtr mask = Masks::Mask::createByTypeName(maskJson.value(QStringLiteral("type")).toString(), this);
        // The mask is filled before addMask connects it, so signals it sends while loading are not
        // relayed. Inserting at 0, 1, 2 and so on keeps the file's order in an effect that had no
        // masks.
        mask->fromJson(maskJson);
        addMask(mask, j);
    }
}

// Writes the value map, then the mask count, then a type name and body for each mask; the reader
// below depends on this order. The id and the selected and expanded flags are not written, so the
// receiving effect keeps its own.
QDataStream &operator<<(QDataStream &stream, const Effect &effect)
{
    QVariantMap values = effect.values();
    if (!effect.hasProperty(effectActiveKey))
        values.insert(effectActiveKey, effect.isActive());
    stream << values;
    const QList<MaskPtr> masks = effect.masks();
    stream << qint32(masks.size());
    for (MaskPtr mask : masks)
        stream << Masks::Mask::typeName(mask->type()) << *mask;
    return stream;
}

// Reads in two stages: everything is first read into locals and checked, then applied. Each
// failure leaves through refuse, with the reason in the stream's status, which callers must check.
QDataStream &operator>>(QDataStream &stream, Effect &effect)
{
    QVariantMap values;
    qint32 count = 0;
    QList<MaskPtr> masks;
    // The masks read so far have no parent yet, so they are deleted here. A status that a failed
    // read has already set is kept, as it tells the earlier cause.
    const auto refuse = [&stream, &masks](QDataStream::Status status) -> QDataStream & {
        qDeleteAll(masks);
        if (stream.status() == QDataStream::Ok)
            stream.setStatus(status);
        return stream;
    };

    // The body is read whole before anything of it is applied, so a refused body leaves the
    // effect as it was. The values are plain data: numbers, text, and lists and maps of them.
    if (!ClipboardValueReader(stream).readPlainMap(values))
        return refuse(QDataStream::ReadCorruptData);
    QVariant active;
    if (!effect.hasProperty(effectActiveKey)) {
        // Taken out of the map so that setValues does not log it as an unknown property. If it is
        // missing, the variant stays invalid and the effect's active state is not touched.
        active = values.take(effectActiveKey);
        if (active.isValid() && active.userType() != QMetaType::Bool)
            return refuse(QDataStream::ReadCorruptData);
    }
    stream >> count;
    // Checked before count is used, since a failed read does not give a meaningful number.
    if (stream.status() != QDataStream::Ok)
        return refuse(QDataStream::ReadPastEnd);
    if (count < 0 || count > effectMaximumStreamMasks)
        return refuse(QDataStream::ReadCorruptData);
    for (qint32 i = 0; i < count; ++i) {
        QString typeName;
        stream >> typeName;
        if (stream.status() != QDataStream::Ok)
            return refuse(QDataStream::ReadPastEnd);
        // The name is checked before a mask is created from it. Path is compared separately from
        // the names in maskKindNames.
        if (typeName != QLatin1String("Path") && !maskKindNames.contains(typeName))
            return refuse(QDataStream::ReadCorruptData);
        MaskPtr mask = Masks::Mask::createByTypeName(typeName, nullptr);
        // Listed before its body is read, so that refuse also deletes a mask whose body turns out
        // to be damaged.
        masks.append(mask);
        stream >> *mask;
        if (stream.status() != QDataStream::Ok)
            return refuse(QDataStream::ReadCorruptData);
    }

    // Nothing from here on refuses the stream. The masks come last, and addMasks makes the effect
    // their parent, which ends the need to delete them here.
    effect.setValues(values);
    if (active.isValid())
        effect.setActive(active.toBool());
    QList<QPair<int, MaskPtr>> entries;
    for (int i = 0; i < masks.size(); ++i)
        entries.append(qMakePair(i, masks.at(i)));
    // An empty list is not passed on, because addMasks would still emit masksChanged and
    // renderChanged.
    if (!entries.isEmpty())
        effect.addMasks(entries);
    return stream;
}

} // namespace Effects
} // namespace Project
