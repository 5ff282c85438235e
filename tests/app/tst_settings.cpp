/*
 * Checks how App::Settings finds a value in its three layers: project overrides first, then the
 * user's store, then the application defaults. The tests look at the same store through a
 * QSettings object of their own and read warnings back from the log. The Settings singleton and
 * the store are shared by all tests, and Qt Test runs them in the order they are declared. That
 * order matters: the store is filled before the singleton is first used, and the test that wipes
 * the store comes last.
 */
#include "app/LoggerThread.h"
#include "app/Settings.h"
#include "app/Utilities.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace {

// Has to name the same organisation and application as the program, or it would look at a
// different store. The object is made at first use and kept; sync() at each call writes out
// pending changes and takes in those made elsewhere.
QSettings *userStore()
{
    static QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tallux"),
                           QStringLiteral("BrelvoPro"));
    store.sync();
    return &store;
}

// Returns the whole log, including lines from earlier tests, so callers can check that a line is
// present but not that it is new. Without the flush the newest lines could be absent.
QString loggedText()
{
    App::LoggerThread::instance().flush();
    return App::LoggerThread::instance().readAll();
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        App::LoggerThread::instance().setEnabled(true);
        // Stored by an older release, before the store is first used.
        QSettings *store = userStore();
        // Any version other than the running one will do; the difference is what makes Settings
        // clear its volatile keys.
        store->setValue(QStringLiteral("appVersion"), QStringLiteral("1.1.0"));
        // The first three are expected to be cleared and the other three to stay, so both outcomes
        // are covered.
        for (const char *key : {"ui/windowGeometry", "ui/canvasSplitter", "ui/controlsSplitter", "ui/windowMaximised",
                                "ui/screenCount", "ui/screenGeometry"})
            store->setValue(QString::fromLatin1(key), QByteArray("state"));
        // On disk before App::Settings is created, since the version is compared at that point.
        store->sync();
    }

    void versionChangeClearsVolatileKeys()
    {
        // The first call creates the singleton, and the clearing happens then. An earlier use of
        // Settings in initTestCase() would take place before the old version is stored.
        App::Settings::instance();
        QSettings *store = userStore();
        QVERIFY(!store->contains(QStringLiteral("ui/windowGeometry")));
        QVERIFY(!store->contains(QStringLiteral("ui/canvasSplitter")));
        QVERIFY(!store->contains(QStringLiteral("ui/controlsSplitter")));
        QVERIFY(store->contains(QStringLiteral("ui/windowMaximised")));
        QVERIFY(store->contains(QStringLiteral("ui/screenCount")));
        QVERIFY(store->contains(QStringLiteral("ui/screenGeometry")));
        QVERIFY(loggedText().contains(QStringLiteral(
            "[ settings ] \"User settings were created with a different app version. Cleared volatile settings.\"")));
    }

    // The defaults that are not constants: folders under the locations of this run. What a default
    // gives way to is the layers test below.
    void defaultsFollowTheLocations_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("cache folder in the data folder")
            << "cache/dir" << QVariant(App::appDataLocation() + QStringLiteral("/image-cache"));
        // The slash at the end is part of the value, so code that appends a file name needs no
        // separator of its own.
        QTest::newRow("program cache in the cache folder")
            << "render/programCacheDir" << QVariant(App::cacheLocation() + QStringLiteral("/Programs/"));
    }
    void defaultsFollowTheLocations()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QCOMPARE(App::Settings::instance().value(key), expected);
        // The two checks together show that the value comes from the default layer and is not a
        // copy in the user's store.
        QVERIFY(App::Settings::instance().contains(key, App::ApplicationDefault));
        QVERIFY(!App::Settings::instance().contains(key, App::User));
    }

    void missingKeyWarnsAndGivesCallersDefault()
    {
        App::Settings &settings = App::Settings::instance();
        // Without a default from the caller, a missing key gives an invalid QVariant, which
        // differs from an empty string.
        QCOMPARE(settings.value(QStringLiteral("no/such")), QVariant());
        QCOMPARE(settings.value(QStringLiteral("no/such"), QStringLiteral("fallback")), QVariant("fallback"));
        QVERIFY(!settings.contains(QStringLiteral("no/such")));
        QVERIFY(loggedText().contains(QStringLiteral("[ settings ] \"Requested a non-existent setting, no/such.\"")));
    }

    void layers_data()
    {
        QTest::addColumn<QVariant>("override");
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<int>("scope"); // -1: all layers
        QTest::addColumn<QVariant>("expected");
        // An invalid QVariant in a row means that layers() leaves that layer unset.
        const QVariant none;
        const QVariant fallback(QStringLiteral("caller"));
        // The application default of this key is an empty string. It therefore differs from the
        // caller's "caller", and a row can tell a default that was found from a key that was not.
        QTest::newRow("default alone") << none << none << -1 << QVariant(QString());
        QTest::newRow("user shadows default") << none << QVariant("user") << -1 << QVariant("user");
        QTest::newRow("override shadows user") << QVariant("project") << QVariant("user") << -1 << QVariant("project");
        QTest::newRow("user scope skips the override") << QVariant("project") << QVariant("user")
                                                       << int(App::User) << QVariant("user");
        QTest::newRow("override scope") << QVariant("project") << QVariant("user") << int(App::Override)
                                        << QVariant("project");
        QTest::newRow("default scope skips both") << QVariant("project") << QVariant("user")
                                                  << int(App::ApplicationDefault) << QVariant(QString());
        // A named scope looks in that layer alone: with no user value the result is the caller's
        // default, although the application default exists.
        QTest::newRow("layer without the key") << QVariant("project") << none << int(App::User) << fallback;
        // 3 names no layer. It is answered like a missing key, without an exception.
        QTest::newRow("scope out of range") << QVariant("project") << QVariant("user") << 3 << fallback;
    }
    void layers()
    {
        QFETCH(QVariant, override);
        QFETCH(QVariant, user);
        QFETCH(int, scope);
        QFETCH(QVariant, expected);
        App::Settings &settings = App::Settings::instance();
        const QString key = QStringLiteral("metadata/creator");
        if (override.isValid())
            settings.setValue(key, override, App::Override);
        if (user.isValid())
            settings.setValue(key, user, App::User);
        // -1 stands for the call without a scope, which goes through the layers in order; any
        // other number is passed on as it is.
        const QVariant actual = scope < 0 ? settings.value(key) : settings.value(key, scope, QStringLiteral("caller"));
        // Both layers are cleaned before the comparisons, because a failing QCOMPARE returns at
        // once and would leave its values to the next row.
        settings.unset(key, App::Override);
        settings.unset(key, App::User);
        QCOMPARE(actual, expected);
        QCOMPARE(settings.contains(key, App::Override), false);
        QCOMPARE(settings.contains(key, App::User), false);
    }

    void applicationDefaultsAreReadOnly_data()
    {
        QTest::addColumn<bool>("unset");
        QTest::addColumn<QString>("message");
        // The texts are compared whole, with the key in quotes, so a new wording has to be changed
        // here too.
        QTest::newRow("set") << false << "You cannot override the application default for 'cache/dir'.";
        QTest::newRow("unset") << true << "You cannot unset the application default for 'cache/dir'.";
    }
    void applicationDefaultsAreReadOnly()
    {
        QFETCH(bool, unset);
        QFETCH(QString, message);
        App::Settings &settings = App::Settings::instance();
        const QString key = QStringLiteral("cache/dir");
        const QVariant before = settings.value(key, App::ApplicationDefault, QVariant());
        try {
            if (unset)
                settings.unset(key, App::ApplicationDefault);
            else
                settings.setValue(key, QStringLiteral("/elsewhere"), App::ApplicationDefault);
            // Reached only if the call above did not throw.
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromStdString(error.what()), message);
        }
        // The refused call must not have changed anything on its way to the exception.
        QCOMPARE(settings.value(key, App::ApplicationDefault, QVariant()), before);
    }

    void projectOverridesRoundTrip()
    {
        App::Settings &settings = App::Settings::instance();
        // Set before the import to show that importOverrides() adds to the overrides in place and
        // does not replace them all.
        settings.setValue(QStringLiteral("metadata/copyright"), QStringLiteral("kept"), App::Override);
        QJsonObject project;
        project.insert(QStringLiteral("metadata/creator"), QStringLiteral("Client A"));
        // Goes in as an integer and comes out as a Double, as do the numbers inside the list. Code
        // that tests the type of an imported number has to expect that.
        project.insert(QStringLiteral("project/quality"), 85);
        project.insert(QStringLiteral("project/margins"), QJsonArray{4, 8});
        settings.importOverrides(project);
        // value(1) is the 8. On a list that is too short it would give an invalid QVariant, and
        // the type check would fail instead of reading past the end.
        QCOMPARE(settings.value(QStringLiteral("project/margins")).toList().value(1).userType(), int(QMetaType::Double));

        const QVariant number = settings.value(QStringLiteral("project/quality"));
        QCOMPARE(number.userType(), int(QMetaType::Double));
        QCOMPARE(number.toDouble(), 85.0);
        QCOMPARE(settings.value(QStringLiteral("metadata/copyright")), QVariant("kept"));

        const QJsonObject exported = settings.exportOverrides();
        QCOMPARE(exported.keys(), (QStringList{"metadata/copyright", "metadata/creator", "project/margins", "project/quality"}));
        QCOMPARE(exported.value(QStringLiteral("metadata/creator")).toString(), QStringLiteral("Client A"));
        QCOMPARE(exported.value(QStringLiteral("project/quality")).toDouble(), 85.0);

        // The next project starts from the user's own settings.
        settings.clearOverrides();
        QCOMPARE(settings.exportOverrides(), QJsonObject());
        // With the override gone the lookup falls through to the empty application default;
        // layers() has left no user value for this key.
        QCOMPARE(settings.value(QStringLiteral("metadata/creator")), QVariant(QString()));
    }

    void rememberCanvasSize_data()
    {
        QTest::addColumn<bool>("usePrevious");
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<QVariant>("height");
        // 1200 x 1800 are the application defaults, which show through when nothing is stored.
        QTest::newRow("off leaves the default") << false << QVariant(1200) << QVariant(1800);
        QTest::newRow("on stores the size") << true << QVariant(640.5) << QVariant(480.0);
    }
    void rememberCanvasSize()
    {
        QFETCH(bool, usePrevious);
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        App::Settings &settings = App::Settings::instance();
        settings.setValue(QStringLiteral("canvas/defaultSizeUsePrevious"), usePrevious, App::User);
        // Both numbers can be held exactly by a float, so they can be compared as doubles without
        // a tolerance.
        settings.rememberCanvasSize(640.5f, 480.0f);
        QCOMPARE(settings.value(QStringLiteral("canvas/defaultWidth")).toDouble(), width.toDouble());
        QCOMPARE(settings.value(QStringLiteral("canvas/defaultHeight")).toDouble(), height.toDouble());
        // When the option is off, no user value may be written at all, not even one equal to the
        // default: it would hide a later change of that default.
        QCOMPARE(settings.contains(QStringLiteral("canvas/defaultWidth"), App::User), usePrevious);
        settings.unset(QStringLiteral("canvas/defaultWidth"), App::User);
        settings.unset(QStringLiteral("canvas/defaultHeight"), App::User);
        settings.unset(QStringLiteral("canvas/defaultSizeUsePrevious"), App::User);
    }

    void overridesReadWhileWritten()
    {
        // Export tasks read the overrides while the metadata panel writes them.
        App::Settings &settings = App::Settings::instance();
        // Set before the reader starts, so the key exists from its first read on.
        settings.setValue(QStringLiteral("metadata/creator"), QStringLiteral("first"), App::Override);
        // Capturing by reference is possible because the settings are a singleton, and result()
        // below waits for the task before the test ends.
        auto reader = QtConcurrent::run([&settings] {
            int seen = 0;
            for (int i = 0; i < 20000; ++i)
                seen += settings.value(QStringLiteral("metadata/creator"), App::Override, QString()).toString().size();
            return seen;
        });
        for (int i = 0; i < 20000; ++i) {
            // Replaces the value being read. Each value has at least one character, so the
            // reader's sum must end above zero.
            settings.setValue(QStringLiteral("metadata/creator"), QString::number(i), App::Override);
            // Cycles through 50 further keys, 0 to 49, so the first rounds also insert new entries
            // while the other thread reads, rather than only replacing values.
            settings.setValue(QStringLiteral("temp/key%1").arg(i % 50), i, App::Override);
        }
        // Blocks until the reader is done; clearing the overrides earlier would give it empty
        // strings.
        QVERIFY(reader.result() > 0);
        settings.clearOverrides();
    }

    void clearUserSettings()
    {
        App::Settings &settings = App::Settings::instance();
        settings.setValue(QStringLiteral("project/openDir"), QStringLiteral("/tmp"), App::User);
        settings.clearUserSettings();
        // This key has no application default, so once the user value is gone it is absent from
        // all layers.
        QVERIFY(!settings.contains(QStringLiteral("project/openDir")));
        // Stored by initTestCase() and kept at the version change, so it was still there until
        // now. Clearing covers all user keys, not just the volatile ones.
        QVERIFY(!settings.contains(QStringLiteral("ui/windowMaximised"), App::User));
        // The defaults are a layer of their own and still answer after the user's store is
        // emptied.
        QCOMPARE(settings.value(QStringLiteral("cache/maxSize")), QVariant(100000000));
    }
};

// Settings, JSON and the log need no GUI, so a QCoreApplication is enough.
BRELVO_TEST_MAIN_WITH(QCoreApplication, TestSettings)
#include "tst_settings.moc"
