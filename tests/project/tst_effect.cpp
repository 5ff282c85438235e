/*
 * Exercises an effect end to end: building it from JSON metadata, setting values, tracking masks,
 * and saving and reloading it as JSON or as a binary clipboard body. Most cases build an effect
 * from the shared fixture or from a small "ui" array, act on it, and then check three things: the
 * resulting state, the signals in their exact order, and the text written to the log. The log and
 * signal recorders have to exist before the action they observe. Slots ending in _data fill the
 * rows for the slot of the same name, and each row runs with its own effect.
 */
#include "app/Constants.h"
#include "app/LoggerThread.h"
#include "project/effects/Effect.h"
#include "project/masks/AreaMask.h"
#include "project/masks/LuminanceMask.h"
#include "project/masks/Mask.h"
#include "tests/support/TestSupport.h"

#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

#include <limits>
#include <memory>

using Project::Effects::Effect;
using Project::Masks::Mask;

namespace {

// Reads the fixture afresh on each call, so tests share no metadata. A file that cannot be opened
// ends the whole run through qFatal, because no later check would mean anything without it.
QJsonObject fixtureMetadata()
{
    QFile file(TestSupport::dataFile(QStringLiteral("project/effect-all-controls.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("effect fixture missing");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Metadata of an effect whose "ui" array is the given one.
QJsonObject metadataWithUi(const QJsonArray &ui, const QJsonObject &extra = {})
{
    QJsonObject meta = extra;
    meta.insert(QStringLiteral("name"), QStringLiteral("Probe"));
    meta.insert(QStringLiteral("ui"), ui);
    return QJsonObject{{"IID", "com.test.probe"}, {"MetaData", meta}};
}

// What the program logged since the watch was made; the log sink owns the message handler, so
// messages are read back from the log file.
class LogWatch
{
public:
    // Remembers how long the log is now, so text logged by earlier tests cannot satisfy a later
    // check. Create the watch before the call whose message is expected, including a constructor
    // that logs.
    LogWatch()
        : m_mark(App::LoggerThread::instance().readAll().size())
    {
    }
    // Flushes first, so that messages still on their way to the file are counted, then searches
    // only the text after the mark. The pattern is a regular expression: literal text holding
    // brackets, dots or the like needs escaping by the caller.
    bool saw(const QString &pattern) const
    {
        App::LoggerThread::instance().flush();
        return App::LoggerThread::instance().readAll().mid(m_mark).contains(QRegularExpression(pattern));
    }

private:
    int m_mark;
};

// The order in which signals arrive, by name.
class SignalLog : public QObject
{
public:
    // The lambda takes no arguments, so signals of differing signatures can share this one
    // function; their arguments are dropped. Passing this as the context object ends the
    // connection when the log is destroyed.
    template <typename Sender, typename Signal>
    void watch(Sender *sender, Signal signal, const QString &name)
    {
        connect(sender, signal, this, [this, name] { names << name; });
    }
    // Hands over the names and empties the list, so the next check sees only what was emitted
    // since this call.
    QStringList take()
    {
        const QStringList taken = names;
        names.clear();
        return taken;
    }
    QStringList names;
};

// Connects the ten signals the tests reason about. Comparing the full list therefore also proves
// that none of the other watched signals fired; a new signal has to be added here before such
// comparisons notice it.
void watchEffect(SignalLog &log, Effect *effect)
{
    log.watch(effect, &Effect::activeToggled, QStringLiteral("activeToggled"));
    log.watch(effect, &Effect::selectedToggled, QStringLiteral("selectedToggled"));
    log.watch(effect, &Effect::valueChanged, QStringLiteral("valueChanged"));
    log.watch(effect, &Effect::uiVisibilityChange, QStringLiteral("uiVisibilityChange"));
    log.watch(effect, &Effect::maskAdded, QStringLiteral("maskAdded"));
    log.watch(effect, &Effect::maskRemoved, QStringLiteral("maskRemoved"));
    log.watch(effect, &Effect::masksChanged, QStringLiteral("masksChanged"));
    log.watch(effect, &Effect::masksReordered, QStringLiteral("masksReordered"));
    log.watch(effect, &Effect::stateChanged, QStringLiteral("stateChanged"));
    log.watch(effect, &Effect::renderChanged, QStringLiteral("renderChanged"));
}

// An effect with values, flags and masks all away from a new effect's.
std::unique_ptr<Effect> configuredEffect()
{
    // The round-trip tests depend on these values differing from the defaults: a field that is
    // lost on the way would otherwise come back as its default and go unnoticed.
    std::unique_ptr<Effect> effect(new Effect(fixtureMetadata(), QStringLiteral("libtest.so")));
    effect->setValue(QStringLiteral("page"), QStringLiteral("b"));
    effect->setValue(QStringLiteral("enabled"), false);
    effect->setValue(QStringLiteral("method"), QStringLiteral("fine"));
    effect->setValue(QStringLiteral("amount"), 62.5);
    effect->setValue(QStringLiteral("offset"), QVariantMap{{"left", 1.5}, {"right", -2.0}});
    effect->setValue(QStringLiteral("radius"), 3.75);
    effect->setValue(QStringLiteral("angle"), 90);
    effect->setValue(QStringLiteral("tint"), QVariantMap{{"r", 10.0}, {"g", 20.0}, {"b", 30.0}, {"a", 255.0}});
    effect->setValue(QStringLiteral("saturation"), QVariantList{0.5, 0.0, -0.25, 0.0, 0.0, 1.0});
    effect->setValue(QStringLiteral("blend"), 4);
    effect->setValue(QStringLiteral("lookup"), QStringLiteral("/looks/warm.cube"));
    effect->setActive(false);
    effect->setSelected(true);
    effect->setExpanded(false);
    auto *area = new Project::Masks::AreaMask;
    area->setRotation(20.0);
    auto *luminance = new Project::Masks::LuminanceMask;
    luminance->setTone(0.8);
    luminance->setMode(Mask::Subtract);
    // Each pair is a position and a mask. The effect becomes the parent of the masks it is given,
    // which is why they are created with plain new and not deleted here.
    effect->addMasks({{0, area}, {1, luminance}});
    // The display mode is set by name through setValue, as properties are, but is kept apart from
    // them and read back with maskDisplayMode().
    effect->setValue(QStringLiteral("maskDisplayMode"), int(Effect::Overlay));
    return effect;
}

} // namespace

// QVERIFY and QCOMPARE return from the function they stand in when they fail, so the remaining
// checks of that slot or row are skipped and the next one starts with new objects.
class TestEffect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Relies on the fixture holding one property for each control type, listed in the order of the
    // type numbers. Adding a control type means extending the fixture as well as the counts here.
    void fixtureParsesEveryControlType()
    {
        const Effect effect(fixtureMetadata(), QStringLiteral("libtest.so"));
        QCOMPARE(effect.type(), QStringLiteral("com.tallux.brelvo.effect.test.all-controls"));
        QCOMPARE(effect.name(), QStringLiteral("All Controls"));
        QCOMPARE(effect.category(), QStringLiteral("Test"));
        QVERIFY(effect.isAuto());
        QVERIFY(effect.hasPresets());
        QCOMPARE(effect.presets().first().toMap().value("name").toString(), QStringLiteral("Strong"));
        // The number is Qt's Alt bit, 0x08000000, combined with its Ctrl bit, 0x04000000.
        QCOMPARE(effect.uiKeyboardModifiers(), 0x0C000000);

        const QList<EffectPropertyInfo> properties = effect.properties();
        QCOMPARE(properties.size(), 21);
        // Type numbers start at 1 and list positions at 0, so type 1 is expected at position 0 and
        // type 21 at position 20. The reverse lookup in controlTypeIds checks that both name
        // tables agree for each number.
        for (int type = 1; type <= 21; ++type) {
            QCOMPARE(properties.at(type - 1).uiType, type);
            QCOMPARE(Project::Effects::uiTypeName(type), controlTypeIds.key(type));
        }
        QCOMPARE(Project::Effects::uiTypeName(99), QStringLiteral("invalid"));

        const EffectPropertyInfo amount = effect.propertyInfo(QStringLiteral("amount"));
        QCOMPARE(amount.label, QStringLiteral("Amount"));
        QCOMPARE(amount.tooltip, QStringLiteral("How much of the effect"));
        QCOMPARE(amount.uiConfig.value("step").toDouble(), 0.5);
        QCOMPARE(amount.value, QVariant(50.0));
        QCOMPARE(amount.defaultValue, QVariant(50.0));

        const EffectPropertyInfo levels = effect.propertyInfo(QStringLiteral("levels"));
        // The flag is lifted out of uiConfig into a field of its own, and the key must not remain
        // in the config as a second copy.
        QVERIFY(levels.watchIsActive);
        QVERIFY(!levels.uiConfig.contains("watchIsActive"));

        QVERIFY(effect.hasHud());
        QCOMPARE(effect.hudProperty().name, QStringLiteral("angle"));
        // The HUD property's description comes without a valid value, so code that wants the
        // current angle has to ask the effect for it by name.
        QVERIFY(!effect.hudProperty().value.isValid());

        QVERIFY(!effect.propertyInfo(QStringLiteral("preview")).value.isValid());
        QVERIFY(!effect.hasChangedValues());
        // Positions count from 0 over all properties, including those that hold no value. Names
        // are matched with regard to case, and an unknown name yields a blank description whose
        // uiType 0 lies below the valid numbers.
        QCOMPARE(effect.indexOfProperty(QStringLiteral("blend")), 17);
        QVERIFY(!effect.hasProperty(QStringLiteral("Blend")));
        QCOMPARE(effect.propertyInfo(QStringLiteral("nothing")).uiType, 0);
    }

    // Each message starts with the element's position in the array; the quotation marks are there
    // because Qt's debug stream quotes strings. The accepted column lists the names that survive,
    // and a null message means that no log text is checked.
    void malformedElements_data()
    {
        QTest::addColumn<QByteArray>("ui");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("accepted");
        QTest::newRow("not an object") << QByteArray(R"([5])") << "0 \"skipped due to invalid format.\"" << QStringList();
        QTest::newRow("empty object") << QByteArray(R"([{}])") << "0 \"skipped due to invalid format.\"" << QStringList();
        QTest::newRow("no name") << QByteArray(R"([{"uiType":"checkbox"}])") << "0 \"skipped as it has no name.\"" << QStringList();
        QTest::newRow("name is a number") << QByteArray(R"([{"name":3,"uiType":"checkbox"}])") << "0 \"skipped as it has no name.\""
                                          << QStringList();
        // The first of two equal names wins. The element at position 1 is the one reported, and
        // "a" stays in the list once.
        QTest::newRow("duplicate name") << QByteArray(R"([{"name":"a","uiType":"checkbox"},{"name":"a","uiType":"number"}])")
                                        << "1 \"skipped; a property with this name already exists!\"" << QStringList{"a"};
        QTest::newRow("no uiType") << QByteArray(R"([{"name":"x"}])") << "0 \"x\" \"skipped as it has no uiType.\"" << QStringList();
        // "invalid" is what uiTypeName returns for an unknown number, yet it must not be accepted
        // as a type when a definition spells it out.
        QTest::newRow("uiType invalid") << QByteArray(R"([{"name":"x","uiType":"invalid"}])")
                                        << "0 \"x\" \"skipped as the uiType is not recognised.\"" << QStringList();
        QTest::newRow("uiType case") << QByteArray(R"([{"name":"x","uiType":"Checkbox"}])")
                                     << "0 \"x\" \"skipped as the uiType is not recognised.\"" << QStringList();
        // An empty string still counts as a name; only a missing name or one that is not a string
        // is refused. A label given as plain text is read as empty, which the loop over the
        // accepted properties checks.
        QTest::newRow("label as text, empty name") << QByteArray(R"([{"name":"","uiType":"checkbox","label":"Plain"}])") << QString()
                                                   << QStringList{""};
    }
    void malformedElements()
    {
        QFETCH(QByteArray, ui);
        QFETCH(QString, message);
        QFETCH(QStringList, accepted);
        // Has to come before the effect, since the messages are written while the constructor
        // parses the array.
        const LogWatch log;
        const Effect effect(metadataWithUi(QJsonDocument::fromJson(ui).array()), QString());
        // Only the message is escaped, because it holds dots that the pattern would otherwise read
        // as wildcards. The full text looked for is, for example, "com.test.probe" ": property" 0
        // "skipped due to invalid format."
        if (!message.isEmpty())
            QVERIFY(log.saw("\"com.test.probe\" \": property\" " + QRegularExpression::escape(message)));
        QStringList names;
        for (const EffectPropertyInfo &info : effect.properties()) {
            names << info.name;
            QVERIFY(info.label.isEmpty());
            QVERIFY(info.tooltip.isEmpty());
        }
        QCOMPARE(names, accepted);
    }

    // These definitions are questionable but usable: they cause a warning at most, and all five
    // properties must remain. Extreme limits such as 1e300 or the text "inf" must not stop the
    // parsing either.
    void reportedButKept()
    {
        const LogWatch log;
        const QJsonArray ui = QJsonDocument::fromJson(R"([
            {"name":"s","uiType":"number-slider","default":0.5,"uiConfig":{"decimals":1,"min":0.05,"max":2,"step":0.5}},
            {"name":"d","uiType":"dropdown","uiConfig":{}},
            {"name":"h1","uiType":"angle","uiConfig":{"hud":true}},
            {"name":"h2","uiType":"angle","uiConfig":{"hud":1, "min": "nan"}},
            {"name":"n","uiType":"number","default":1e300,"uiConfig":{"min":-1e12,"max":"inf"}}
        ])").array();
        const Effect effect(metadataWithUi(ui), QString());
        QCOMPARE(effect.properties().size(), 5);
        // When two properties ask for the HUD the later one wins, and "hud": 1 counts as a request
        // just as true does.
        QCOMPARE(effect.hudProperty().name, QStringLiteral("h2"));
        // With decimals at 1, the minimum 0.05 has two fractional digits and is reported, while
        // the default 0.5 has one and is not.
        QVERIFY(log.saw("\"s\" \"Precision of min value\" 0.05 \"should not exceed 'decimals' precision\" 1"));
        QVERIFY(!log.saw("Precision of default value"));
        QVERIFY(log.saw("\"d\" \"Does not have any options defined!\""));
        QVERIFY(log.saw("HUD doesn't support rendering two properties on the same effect"));
    }

    void fractionalDigits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::newRow("half") << 0.5 << 1;
        QTest::newRow("quarter") << 0.25 << 2;
        QTest::newRow("tenth") << 0.1 << 1;
        QTest::newRow("eighth") << 0.125 << 3;
        QTest::newRow("whole") << 100.0 << 0;
        QTest::newRow("negative") << -2.5 << 1;
        // 1.1 has no exact binary form, so the count would run on through digits that nobody
        // typed; it stops at 20.
        QTest::newRow("long binary fraction is capped") << 1.1 << 20;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0;
        // The whole part, 2147483648, is one more than the largest int. Such values report 0
        // digits although this one does have a half.
        QTest::newRow("beyond int") << 2147483648.5 << 0;
        QTest::newRow("far beyond int") << -1e300 << 0;
    }
    void fractionalDigits()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        QCOMPARE(Project::Effects::fractionalDigits(value), digits);
    }

    // Numbers and numeric text convert; text that is no number, containers and an invalid variant
    // all give 0.0 instead of an error. A caller cannot tell such a 0.0 from a real zero.
    void variantToDouble()
    {
        QCOMPARE(Project::Effects::variantToDouble(2.5), 2.5);
        QCOMPARE(Project::Effects::variantToDouble(QStringLiteral("3.25")), 3.25);
        QCOMPARE(Project::Effects::variantToDouble(QStringLiteral("many")), 0.0);
        QCOMPARE(Project::Effects::variantToDouble(QVariantMap()), 0.0);
        QCOMPARE(Project::Effects::variantToDouble(QVariant()), 0.0);
    }

    // Each row follows one value through a save: what is set, the JSON that must be written, and
    // the variant that must come back. The last two differ from the first where saving normalises
    // the value.
    void storedForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QVariant>("loaded");
        QTest::newRow("tabs") << "page" << QVariant("b") << QJsonValue("b") << QVariant("b");
        QTest::newRow("checkbox") << "enabled" << QVariant(false) << QJsonValue(false) << QVariant(false);
        QTest::newRow("dropdown") << "method" << QVariant("fine") << QJsonValue("fine") << QVariant("fine");
        QTest::newRow("number-slider") << "amount" << QVariant(62.5) << QJsonValue(62.5) << QVariant(62.5);
        // A missing half of a pair is written as 0.0, so a reader always finds both sides.
        QTest::newRow("number-pair without right") << "offset" << QVariant(QVariantMap{{"left", 1.5}})
                                                   << QJsonValue(QJsonObject{{"left", 1.5}, {"right", 0.0}})
                                                   << QVariant(QVariantMap{{"left", 1.5}, {"right", 0.0}});
        QTest::newRow("number") << "radius" << QVariant(3.75) << QJsonValue(3.75) << QVariant(3.75);
        // Angles are stored as whole numbers: 12.7 is written as 13 and comes back as an int, not
        // a double.
        QTest::newRow("angle rounds") << "angle" << QVariant(12.7) << QJsonValue(13) << QVariant(13);
        // Unlike a number pair, a colour with missing channels is not filled up; only the channels
        // that were set are written.
        QTest::newRow("colour well") << "tint" << QVariant(QVariantMap{{"r", 1.0}, {"g", 2.0}})
                                     << QJsonValue(QJsonObject{{"r", 1}, {"g", 2}}) << QVariant(QVariantMap{{"r", 1.0}, {"g", 2.0}});
        QTest::newRow("curves") << "curves" << QVariant(QVariantMap{{"rgb", QVariantList{QVariantList{0.0, 0.1}}}})
                                << QJsonValue(QJsonObject{{"rgb", QJsonArray{QJsonArray{0, 0.1}}}})
                                << QVariant(QVariantMap{{"rgb", QVariantList{QVariantList{0.0, 0.1}}}});
        QTest::newRow("saturation") << "saturation" << QVariant(QVariantList{0.5, -1.0}) << QJsonValue(QJsonArray{0.5, -1})
                                    << QVariant(QVariantList{0.5, -1.0});
        QTest::newRow("blend mode rounds") << "blend" << QVariant(4.4) << QJsonValue(4) << QVariant(4);
        QTest::newRow("file picker") << "lookup" << QVariant("/looks/a.cube") << QJsonValue("/looks/a.cube") << QVariant("/looks/a.cube");
        // JSON has no way to write infinity, so the angle is stored as 0.
        QTest::newRow("angle not finite") << "angle" << QVariant(qInf()) << QJsonValue(0) << QVariant(0);
    }
    void storedForms()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, stored);
        QFETCH(QVariant, loaded);
        Effect effect(fixtureMetadata(), QString());
        QVERIFY(effect.setValue(name, value));
        const QJsonObject values = effect.toJson().value(QStringLiteral("values")).toObject();
        QCOMPARE(values.value(name), stored);
        QVERIFY(!values.contains("group"));
        QVERIFY(!values.contains("preview"));
        // The fixture's 21 properties less "group" and "preview", which hold no value, leave 19.
        // Values that still equal their default are written too.
        QCOMPARE(values.size(), 19);

        Effect reloaded(fixtureMetadata(), QString());
        reloaded.fromJson(QJsonObject{{"values", QJsonObject{{name, stored}}}});
        QCOMPARE(reloaded.value(name), loaded);
        // Comparing two variants can convert between number types, so 13 and 13.0 would pass as
        // equal. The type is compared separately to catch an int that comes back as a double.
        QCOMPARE(reloaded.value(name).userType(), loaded.userType());
    }

    // Files are outside input: each value takes its type's empty value when it is of the wrong
    // JSON type, and unknown names are reported, not stored.
    void fileValuesOfTheWrongKind()
    {
        const LogWatch log;
        Effect effect(fixtureMetadata(), QString());
        effect.fromJson(QJsonDocument::fromJson(R"({
            "values": {"angle": 12.5, "amount": "50", "enabled": 1, "page": 3, "offset": 5, "blend": 1e20,
                       "tint": [1, 2], "saturation": {"a": 1}, "ghost": 1, "preview": 1},
            "maskDisplayMode": "Replace",
            "masks": [{"type": "Sparkle"}, 7]
        })").object());
        // 12.5 is a number but not a whole one, and an angle is read as an int, so it becomes 0
        // rather than 12 or 13. The blend value 1e20 ends as 0 too, being beyond the range of int.
        QCOMPARE(effect.value("angle"), QVariant(0));
        // Text is not converted when loading: "50" gives 0.0, neither 50 nor the property's
        // default. This is stricter than variantToDouble, which does read numeric text.
        QCOMPARE(effect.value("amount"), QVariant(0.0));
        QCOMPARE(effect.value("enabled"), QVariant(false));
        QCOMPARE(effect.value("page"), QVariant(QString()));
        QCOMPARE(effect.value("offset"), QVariant(QVariantMap{{"left", 0.0}, {"right", 0.0}}));
        QCOMPARE(effect.value("blend"), QVariant(0));
        QCOMPARE(effect.value("tint"), QVariant(QVariantMap()));
        QCOMPARE(effect.value("saturation"), QVariant(QVariantList()));
        QVERIFY(!effect.value("preview").isValid());
        // An unknown mode name falls back to Apply.
        QCOMPARE(effect.maskDisplayMode(), Effect::Apply);
        // Flags absent from the file are read as false and an absent id as null; the state of a
        // new effect is not kept for them. The clipboard body differs here, as a missing on/off
        // state there means on.
        QVERIFY(!effect.isActive());
        QVERIFY(!effect.isExpanded());
        QVERIFY(effect.id().isNull());
        // Neither an unknown type nor an element that is no object is dropped. Each becomes an
        // area mask, so the masks around it keep their positions.
        QCOMPARE(effect.masks().size(), 2);
        QCOMPARE(effect.masks().at(0)->type(), int(Mask::Type::Area));
        QCOMPARE(effect.masks().at(0)->parent(), &effect);
        QVERIFY(log.saw("\"Unrecognised property\" \"ghost\" \"when loading\" \"com.tallux.brelvo.effect.test.all-controls\" \"definition.\""));
        // The type's own text is matched loosely, since only the wording around it matters. The
        // unknown name leads to three messages in all: unrecognised, unhandled type, and cannot be
        // set.
        QVERIFY(log.saw("\"Unhandled property type\" \"[^\"]*\" \"when loading\" \"ghost\" \".\""));
        QVERIFY(log.saw("\"Effect does not have a property called\" \"ghost\" \"so it cannot be set.\""));
        // "preview" is a known property, but one without a value to store, so it gets the type
        // message.
        QVERIFY(log.saw("\"Unhandled property type\" \"[^\"]*\" \"when loading\" \"preview\""));
    }

    void jsonRoundTrip()
    {
        const std::unique_ptr<Effect> original = configuredEffect();
        const QJsonObject json = original->toJson();
        // The mode is saved by name, not by number, so renaming a mode would change how saved
        // files read.
        QCOMPARE(json.value("maskDisplayMode").toString(), QStringLiteral("Overlay"));
        QCOMPARE(json.value("masks").toArray().size(), 2);

        Effect loaded(fixtureMetadata(), QString());
        loaded.fromJson(json);
        QCOMPARE(loaded.id(), original->id());
        QVERIFY(!loaded.isActive());
        QVERIFY(loaded.isSelected());
        QVERIFY(!loaded.isExpanded());
        QCOMPARE(loaded.maskDisplayMode(), Effect::Overlay);
        // Saving the loaded effect again must give the same JSON, which covers all values, flags
        // and masks in one comparison. The id belongs to it: loading a file restores identity,
        // whereas pasting does not.
        QCOMPARE(loaded.toJson(), json);
        QCOMPARE(loaded.masks().at(1)->properties(), original->masks().at(1)->properties());
    }

    void clipboardRoundTrip()
    {
        const std::unique_ptr<Effect> original = configuredEffect();
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // The type name goes in front of the body and is not part of it. A reader takes the
            // name first, so it can build an effect of the right type, and then reads the body
            // into that effect.
            out << original->type() << *original;
        }
        QDataStream in(bytes);
        QString type;
        in >> type;
        QCOMPARE(type, original->type());
        Effect pasted(fixtureMetadata(), QString());
        SignalLog log;
        watchEffect(log, &pasted);
        in >> pasted;
        QCOMPARE(in.status(), QDataStream::Ok);
        // The body has to be consumed to its last byte, or whatever follows it in the same stream
        // would be read from the wrong place.
        QVERIFY(in.atEnd());
        QCOMPARE(pasted.values(), original->values());
        QCOMPARE(pasted.maskDisplayMode(), Effect::Overlay);
        QCOMPARE(pasted.masks().size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(pasted.masks().at(i)->type(), original->masks().at(i)->type());
            QCOMPARE(pasted.masks().at(i)->properties(), original->masks().at(i)->properties());
            QCOMPARE(pasted.masks().at(i)->parent(), &pasted);
        }
        // The copy is switched off like its original; identity, selection and expansion are its own.
        QVERIFY(pasted.id() != original->id());
        QVERIFY(!pasted.isActive());
        QVERIFY(!pasted.isSelected());
        QVERIFY(pasted.isExpanded());
        // Only the tail is compared, because the values applied beforehand emit signals of their
        // own. After them comes one maskAdded for each mask, then a single masksChanged and a
        // single renderChanged for the whole paste.
        QCOMPARE(log.names.mid(log.names.size() - 4), (QStringList{"maskAdded", "maskAdded", "masksChanged", "renderChanged"}));
    }

    // A body written before the on/off state travelled with it reads whole, as an effect that is on.
    void olderBodyReadsSwitchedOn()
    {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // A body is a map of values, a 32-bit mask count and then the masks. The on/off state
            // travels as the key "active" inside that map, so a body without the key has the same
            // layout. The cast matters, as the integer's width decides how many bytes are written.
            out << QVariantMap{{"amount", 70.0}} << qint32(0);
        }
        Effect pasted(fixtureMetadata(), QString());
        QDataStream in(bytes);
        in >> pasted;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QCOMPARE(pasted.value(QStringLiteral("amount")), QVariant(70.0));
        QVERIFY(pasted.isActive());
    }

    void refusedBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        const std::unique_ptr<Effect> original = configuredEffect();
        QByteArray good;
        {
            QDataStream out(&good, QIODevice::WriteOnly);
            out << *original;
        }
        // The last mask is written at the very end, so dropping five bytes cuts into it after
        // everything else has been read well.
        QTest::newRow("truncated in a mask") << good.left(good.size() - 5);
        // Finds where the mask count begins: QDataStream writes the count 2 as four big-endian
        // bytes, followed by the byte length of the first type name, 8 for the four UTF-16
        // characters of "Area". Cutting there leaves the values alone. The explicit length is
        // needed because the pattern starts with zero bytes.
        QTest::newRow("values only") << good.left(good.indexOf(QByteArray("\x00\x00\x00\x02\x00\x00\x00\x08", 8)));
        QTest::newRow("empty") << QByteArray();
        // Writes whatever count it is told, with one area mask behind it at most, so count and
        // content can disagree. A null type name leaves the mask out altogether.
        const auto framed = [](qint32 count, const QString &typeName) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << QVariantMap{{"amount", 70.0}} << count;
            if (!typeName.isNull()) {
                Project::Masks::AreaMask mask;
                out << typeName << mask;
            }
            return bytes;
        };
        QTest::newRow("unknown mask type") << framed(1, QStringLiteral("Sparkle"));
        // The first mask is valid and then the data ends, so reading has to stop there instead of
        // trusting the count for memory or looping.
        QTest::newRow("absurd mask count") << framed(2000000000, QStringLiteral("Area"));
        QTest::newRow("negative mask count") << framed(-4, QString());
        // The name announces one kind of mask while the bytes were written by an area mask.
        QTest::newRow("mask body of another type") << framed(1, QStringLiteral("Image Alpha"));
        {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // The map itself is well formed; only the type of "active" is wrong, and that is
            // enough to refuse the whole body.
            out << QVariantMap{{"amount", 70.0}, {"active", QStringLiteral("no")}} << qint32(0);
            QTest::newRow("on/off state that is no bool") << bytes;
        }
    }
    // A refused body must leave no trace. Several rows carry a readable amount of 70.0 ahead of
    // the bad part, yet the effect must keep its earlier values, so everything has to be read and
    // checked before the first value is applied.
    void refusedBodies()
    {
        QFETCH(QByteArray, body);
        Effect effect(fixtureMetadata(), QString());
        const QVariantMap before = effect.values();
        QSignalSpy render(&effect, &Effect::renderChanged);
        QDataStream in(body);
        in >> effect;
        QVERIFY(in.status() != QDataStream::Ok);
        QCOMPARE(effect.values(), before);
        QVERIFY(effect.masks().isEmpty());
        QCOMPARE(render.count(), 0);
    }

    void setValueRules()
    {
        Effect effect(fixtureMetadata(), QString());
        SignalLog log;
        watchEffect(log, &effect);
        QVERIFY(!effect.setValue(QStringLiteral("group"), 1));
        const LogWatch setLog;
        QVERIFY(!effect.setValue(QStringLiteral("nope"), 1));
        QVERIFY(setLog.saw("\"Effect does not have a property called\" \"nope\" \"so it cannot be set.\""));
        QVERIFY(log.take().isEmpty());

        QVERIFY(effect.setValue(QStringLiteral("amount"), 70.0));
        // Setting the same value again is not filtered out: both calls emit valueChanged and
        // renderChanged.
        QVERIFY(effect.setValue(QStringLiteral("amount"), 70.0));
        QCOMPARE(log.take(), (QStringList{"valueChanged", "renderChanged", "valueChanged", "renderChanged"}));
        QVERIFY(effect.hasChangedValues());
        QCOMPARE(effect.defaultValues().value("amount"), QVariant(50.0));

        // The mode can be given as a name, a number or the enum itself. It reports stateChanged
        // and masksChanged instead of valueChanged.
        QVERIFY(effect.setValue(QStringLiteral("maskDisplayMode"), QStringLiteral("Show")));
        QCOMPARE(effect.maskDisplayMode(), Effect::Show);
        QCOMPARE(log.take(), (QStringList{"stateChanged", "masksChanged", "renderChanged"}));
        effect.setValue(QStringLiteral("maskDisplayMode"), 2);
        QCOMPARE(effect.maskDisplayMode(), Effect::Overlay);
        // A number outside the enum falls back to Apply, as an unknown name does when a file is
        // loaded.
        effect.setValue(QStringLiteral("maskDisplayMode"), 9);
        QCOMPARE(effect.maskDisplayMode(), Effect::Apply);
        effect.setValue(QStringLiteral("maskDisplayMode"), QVariant::fromValue(Effect::DisableAll));
        QCOMPARE(effect.maskDisplayMode(), Effect::DisableAll);

        const LogWatch readLog;
        QVERIFY(!effect.value(QStringLiteral("nope")).isValid());
        // Reading an unknown name logs a shorter message than setting one. The line break right
        // after the name tells them apart, as the other message continues there.
        QVERIFY(readLog.saw("\"Effect does not have a property called\" \"nope\"\\n"));

        // values() lists the display mode only once there is a mask for it to act on, and then as
        // a plain int.
        QVERIFY(!effect.values().contains("maskDisplayMode"));
        effect.addMask(new Project::Masks::AreaMask, 0);
        QCOMPARE(effect.values().value("maskDisplayMode"), QVariant(int(Effect::DisableAll)));
    }

    void stateSetters()
    {
        Effect effect(fixtureMetadata(), QString());
        SignalLog log;
        watchEffect(log, &effect);
        effect.setActive(true);
        QCOMPARE(log.take(), (QStringList{"stateChanged", "activeToggled", "renderChanged"}));
        // A new effect is already expanded, so this changes nothing and must stay silent.
        effect.setExpanded(true);
        QVERIFY(log.take().isEmpty());
        effect.setExpanded(false);
        QCOMPARE(log.take(), QStringList{"stateChanged"});
        // The flags are separate bits: switching Alt off again leaves Shift set. Each of the three
        // calls asks for a new render.
        effect.setRenderFlag(Qt::AltModifier, true);
        effect.setRenderFlag(Qt::ShiftModifier, true);
        effect.setRenderFlag(Qt::AltModifier, false);
        QCOMPARE(effect.renderFlags(), int(Qt::ShiftModifier));
        QCOMPARE(log.take(), (QStringList{"renderChanged", "renderChanged", "renderChanged"}));

        auto *mask = new Project::Masks::AreaMask;
        effect.addMask(mask, 0);
        mask->setSelected(true);
        log.take();
        // Deselecting the effect also deselects its masks. The effect's own selectedToggled stays
        // out because the effect was not selected itself.
        effect.setSelected(false);
        QVERIFY(!mask->selected());
        QVERIFY(!log.names.contains("selectedToggled"));
        effect.setSelected(true);
        QVERIFY(log.take().endsWith("selectedToggled"));

        QVERIFY(effect.activeWatchProperty().isEmpty());
        // With nothing watched the name is empty but not null, so callers that test isNull() do
        // not see this as unset.
        QVERIFY(!effect.activeWatchProperty().isNull());
        // Only properties declared with watchIsActive can be watched. "amount" is not one, so the
        // call is ignored, and further down it does not displace "levels" either.
        effect.setActiveWatchProperty(QStringLiteral("amount"));
        QVERIFY(effect.activeWatchProperty().isEmpty());
        QVERIFY(log.take().isEmpty());
        effect.setActiveWatchProperty(QStringLiteral("levels"));
        QCOMPARE(effect.activeWatchProperty(), QStringLiteral("levels"));
        effect.setActiveWatchProperty(QStringLiteral("amount"));
        QCOMPARE(effect.activeWatchProperty(), QStringLiteral("levels"));
        // An empty name is the way to stop watching. The two renders counted next come from
        // setting "levels" and from clearing it; the ignored calls add none.
        effect.setActiveWatchProperty(QString());
        QVERIFY(effect.activeWatchProperty().isEmpty());
        QCOMPARE(log.take(), (QStringList{"renderChanged", "renderChanged"}));

        effect.setUiVisibility(QStringLiteral("amount"), true);
        QVERIFY(effect.propertyInfo(QStringLiteral("amount")).visible);
        QCOMPARE(log.take(), QStringList{"uiVisibilityChange"});
        const LogWatch log2;
        effect.setUiVisibility(QStringLiteral("nope"), true);
        QVERIFY(log2.saw("\"Effect visibility could not be set.\" \"nope\" \"does not exist\""));
        QVERIFY(log.take().isEmpty());
    }

    void keyboardModifiers_data()
    {
        QTest::addColumn<QJsonArray>("modifiers");
        QTest::addColumn<int>("mask");
        QTest::newRow("alt and ctrl") << QJsonArray{"Alt", "Ctrl"} << 0x0C000000;
        QTest::newRow("shift") << QJsonArray{"Shift"} << 0x02000000;
        QTest::newRow("case matters") << QJsonArray{"alt"} << 0;
        QTest::newRow("not strings") << QJsonArray{1, true} << 0;
        QTest::newRow("empty") << QJsonArray() << 0;
    }
    void keyboardModifiers()
    {
        QFETCH(QJsonArray, modifiers);
        QFETCH(int, mask);
        const Effect effect(metadataWithUi({}, {{"uiKeyboardModifiers", modifiers}}), QString());
        QCOMPARE(effect.uiKeyboardModifiers(), mask);
        QVERIFY(effect.properties().isEmpty());
        QVERIFY(!effect.hasPresets());
    }

    // "readsWholeLayer" and "measuresWholeLayer" are read alike, each on its own.
    void readsWholeLayer_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("declared");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<bool>("whole");
        // An undefined JSON value stands for a key that is left out of the metadata, which differs
        // from one declared false.
        const QJsonValue absent(QJsonValue::Undefined);
        // The object form maps property names to lists of values. One property whose current value
        // is on its list is enough for the answer to be yes.
        const QJsonObject byMethod{{"method", QJsonArray{"autoLow", "autoMid"}}, {"adaptive", QJsonArray{true}}};
        for (const QString &key : {QStringLiteral("readsWholeLayer"), QStringLiteral("measuresWholeLayer")}) {
            // Puts the key in front, since the loop would otherwise give two rows the same name.
            // The returned byte array is a temporary that lives until the end of the statement
            // using it, so constData() may only be used within that call.
            const auto row = [&key](const char *name) { return (key + QStringLiteral(": ") + QLatin1String(name)).toUtf8(); };
            QTest::newRow(row("not declared").constData()) << key << absent << QVariantMap() << false;
            QTest::newRow(row("always").constData()) << key << QJsonValue(true) << QVariantMap{{"method", "Manual"}} << true;
            QTest::newRow(row("never").constData()) << key << QJsonValue(false) << QVariantMap() << false;
            // No value is set here, so the default "autoMid" is what matches the list.
            QTest::newRow(row("listed default").constData()) << key << QJsonValue(byMethod) << QVariantMap() << true;
            QTest::newRow(row("value off the list").constData()) << key << QJsonValue(byMethod) << QVariantMap{{"method", "Manual"}}
                                                     << false;
            // "Manual" is not on the list for "method", but "adaptive" is true and listed, so the
            // answer is still yes.
            QTest::newRow(row("another listed value").constData())
                << key << QJsonValue(byMethod) << QVariantMap{{"method", "Manual"}, {"adaptive", true}} << true;
            // The listed 0 and the value 0.0 must match, so the comparison is one of numbers and
            // not of their types.
            QTest::newRow(row("listed number").constData()) << key << QJsonValue(QJsonObject{{"size", QJsonArray{0}}})
                                                << QVariantMap{{"size", 0.0}} << true;
            QTest::newRow(row("property the effect lacks").constData())
                << key << QJsonValue(QJsonObject{{"missing", QJsonArray{0}}}) << QVariantMap() << false;
        }
    }
    void readsWholeLayer()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, declared);
        QFETCH(QVariantMap, values);
        QFETCH(bool, whole);
        const QJsonArray ui{
            QJsonObject{{"name", "method"}, {"uiType", "dropdown"}, {"default", "autoMid"},
                        {"uiConfig", QJsonObject{{"options", QJsonArray{QJsonObject{{"text", "Auto"}, {"value", "autoMid"}},
                                                                      QJsonObject{{"text", "Manual"}, {"value", "Manual"}}}}}}},
            QJsonObject{{"name", "adaptive"}, {"uiType", "checkbox"}, {"default", false}},
            QJsonObject{{"name", "size"}, {"uiType", "number-slider"}, {"default", 10}}};
        QJsonObject extra;
        if (!declared.isUndefined())
            extra.insert(key, declared);
        Effect effect(metadataWithUi(ui, extra), QString());
        // Applied on top of the defaults from the definition; properties the row does not name
        // keep theirs.
        effect.setValues(values);
        // Each row declares one key at most. The other question must then be answered with no,
        // which shows that neither declaration leaks into the other.
        const bool reads = key == QLatin1String("readsWholeLayer");
        QCOMPARE(effect.readsWholeLayer(), reads && whole);
        QCOMPARE(effect.measuresWholeLayer(), !reads && whole);
    }

    void maskList()
    {
        Effect effect(fixtureMetadata(), QString());
        SignalLog log;
        watchEffect(log, &effect);
        auto *a = new Project::Masks::AreaMask;
        auto *b = new Project::Masks::AreaMask;
        auto *c = new Project::Masks::AreaMask;
        // Position 5 lies beyond the end of the empty list and is brought back to the end. For a
        // single mask masksChanged comes before maskAdded, while the batch call below emits them
        // the other way round.
        effect.addMask(a, 5);
        QCOMPARE(log.take(), (QStringList{"masksChanged", "maskAdded", "renderChanged"}));
        // Pairs are applied in turn: b goes to 0, giving b, a; then c at -3 is brought up to 0,
        // giving c, b, a.
        effect.addMasks({{0, b}, {-3, c}});
        QCOMPARE(effect.masks(), (QList<MaskPtr>{c, b, a}));
        QCOMPARE(log.take(), (QStringList{"maskAdded", "maskAdded", "masksChanged", "renderChanged"}));
        QVERIFY(effect.hasMask(b->id()));
        QCOMPARE(b->parent(), &effect);

        effect.reorderMasks({a, b, c});
        QCOMPARE(effect.masks(), (QList<MaskPtr>{a, b, c}));
        QCOMPARE(log.take(), (QStringList{"masksChanged", "masksReordered", "renderChanged"}));
        // A change made on the mask itself is passed on by the effect, so the owner of the effect
        // need not connect to each mask.
        a->setRotation(15.0);
        QCOMPARE(log.take(), (QStringList{"masksChanged", "renderChanged"}));

        effect.removeMasks({b, c});
        QCOMPARE(log.take(), (QStringList{"masksChanged", "maskRemoved", "maskRemoved", "renderChanged"}));
        // Removal takes the mask off the list but does not delete it. It stays a child of the
        // effect and is freed with it, so the pointer remains usable here.
        QCOMPARE(b->parent(), &effect);
        // A removed mask is no longer listened to, so changing it must not cause a render.
        b->setRotation(10.0);
        QVERIFY(log.take().isEmpty());
        // Removing a mask that is not on the list is allowed and emits nothing.
        effect.removeMask(b);
        QVERIFY(log.take().isEmpty());
        effect.removeMask(a);
        QCOMPARE(log.take(), (QStringList{"masksChanged", "maskRemoved", "renderChanged"}));
        QVERIFY(!effect.hasMask(a->id()));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class, for the signal and slot tables to be built.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestEffect)
#include "tst_effect.moc"
