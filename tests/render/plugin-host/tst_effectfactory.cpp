/*
 * Runs the effect registry through its whole life: host matching, folder scan, browser model,
 * effect creation, loading, render set-up and stopping. Most checks read the log, which a message
 * handler collects in a shared list that each test empties before the calls it wants to observe.
 * The registry is a single instance that keeps its state between tests, and Qt Test runs the slots
 * in declaration order, so the order matters. The scan test has to see the first scan, the set-up
 * test creates the render context that the stopping test reuses, and stopping comes last.
 */
#include "app/Settings.h"
#include "project/effects/Effect.h"
#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "render/plugin-host/PluginHostUIAPI.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QtTest/QTest>

#include <memory>

namespace {

// Guards captured, because set-up tasks on the thread pool log from their own threads while the
// test thread reads.
QMutex capturedMutex;
QStringList captured;

// Stores only the text and prints nothing, so messages logged while this handler is installed show
// up in the assertions alone.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&capturedMutex);
    captured.append(message);
}

QStringList takeCaptured()
{
    QMutexLocker locker(&capturedMutex);
    QStringList taken;
    // Swapping with an empty list hands over the lines and clears the store under one lock, so no
    // message is lost or seen twice.
    taken.swap(captured);
    return taken;
}

// Counts matching lines, not occurrences: a line that holds the text twice still adds 1.
int countContaining(const QStringList &lines, const QString &text)
{
    int count = 0;
    for (const QString &line : lines)
        count += line.contains(text) ? 1 : 0;
    return count;
}

const QString validId = QStringLiteral("com.tallux.brelvo.effects.TestValid");
const QString badUiId = QStringLiteral("com.tallux.brelvo.effects.TestBadUi");
const QString throwingId = QStringLiteral("com.tallux.brelvo.effects.TestThrowing");
const QString otherHostId = QStringLiteral("com.tallux.brelvo.effects.TestOtherHost");

} // namespace

// The registry against real plug-in libraries built beside this test: what is listed, loaded,
// set up and logged.
class TestEffectFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void acceptsHost_data();
    void acceptsHost();
    void hostVersion();
    void scanListsAcceptedLibrariesOnly();
    void browserModelGroupsByCategory();
    void createBuildsEffectsFromMetadata();
    void loadPluginInitialisesOnce();
    void loadPluginRefusesUnknownAndFailingLibraries();
    void holderForwardsToThePlugin();
    void setupBuildsProgramsOnceOnThePool();
    void stoppingSkipsLaterSetUps();
    void cleanupTestCase();

private:
    // The surface and GL context are declared before m_context, so they outlive it: members are
    // destroyed in reverse order.
    QOffscreenSurface m_surface;
    QOpenGLContext m_gl;
    // Empty until setupBuildsProgramsOnceOnThePool fills it; stoppingSkipsLaterSetUps needs it
    // filled.
    std::shared_ptr<RenderContext> m_context;
};

void TestEffectFactory::initTestCase()
{
    QDir cache(QString::fromLocal8Bit(qgetenv("BRELVO_TEST_ROOT")));
    // Points the program cache into the test's own root, so that programs cached by other runs of
    // the application do not affect the results.
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"),
                                       cache.absoluteFilePath(QStringLiteral("programs/")), App::Override);
    qInstallMessageHandler(captureMessage);
}

void TestEffectFactory::cleanupTestCase()
{
    // Released here while m_gl still exists, and before the handler goes, so messages from the
    // teardown are still captured.
    m_context.reset();
    qInstallMessageHandler(nullptr);
}

// Each row gives the raw JSON for requiredHost, the host's version and the expected verdict; the
// host id is the same in every row.
void TestEffectFactory::acceptsHost_data()
{
    QTest::addColumn<QString>("requiredHost");
    QTest::addColumn<QString>("hostVersion");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("any version") << R"({"com.tallux.brelvo-pro": "0.0.0"})" << "1.2.0" << true;
    QTest::newRow("newer minimum") << R"({"com.tallux.brelvo-pro": "1.3"})" << "1.2.0" << false;
    // Compared as text, 1.10.0 would sort before 1.9; compared part by part, 10 is greater than 9
    // and the host is accepted.
    QTest::newRow("parts are numbers") << R"({"com.tallux.brelvo-pro": "1.9"})" << "1.10.0" << true;
    // The host's 1.2 counts as 1.2.0, which meets the minimum exactly; equal versions are
    // accepted.
    QTest::newRow("missing part is 0") << R"({"com.tallux.brelvo-pro": "1.2.0"})" << "1.2" << true;
    QTest::newRow("id is case-sensitive") << R"({"com.tallux.Brelvo-Pro": "0.0.0"})" << "1.2.0" << false;
    QTest::newRow("any entry may match") << R"({"com.example.other": "0.0.0", "com.tallux.brelvo-pro": "1.0"})"
                                        << "1.2.0" << true;
    // A minimum that is not a string sets no limit: 99 would otherwise rule out 1.2.0.
    QTest::newRow("number minimum") << R"({"com.tallux.brelvo-pro": 99})" << "1.2.0" << true;
    QTest::newRow("another host only") << R"({"com.example.other": "0.0.0"})" << "1.2.0" << false;
    // Naming the right id is not enough: a bare string or an array is refused, since requiredHost
    // has to be an object of id and minimum version.
    QTest::newRow("string") << R"("com.tallux.brelvo-pro")" << "1.2.0" << false;
    QTest::newRow("array") << R"(["com.tallux.brelvo-pro"])" << "1.2.0" << false;
    // The empty string makes acceptsHost keep metadata that has no requiredHost key at all.
    QTest::newRow("missing") << QString() << "1.2.0" << false;
}

void TestEffectFactory::acceptsHost()
{
    QFETCH(QString, requiredHost);
    QFETCH(QString, hostVersion);
    QFETCH(bool, accepted);

    QJsonObject metaData{{QStringLiteral("name"), QStringLiteral("Probe")}};
    if (!requiredHost.isEmpty()) {
        // The row's text is pasted in as JSON, not as a quoted string, so one column can carry
        // objects, arrays and strings. A typing error in a row fails the isObject check below
        // instead of passing as a refusal.
        const QJsonDocument document =
            QJsonDocument::fromJson(QStringLiteral("{\"requiredHost\": %1}").arg(requiredHost).toUtf8());
        QVERIFY(document.isObject());
        metaData = document.object();
    }
    QCOMPARE(EffectFactory::acceptsHost(metaData, EffectFactory::hostId(), hostVersion), accepted);
}

void TestEffectFactory::hostVersion()
{
    QCOMPARE(EffectFactory::hostId(), QStringLiteral("com.tallux.brelvo-pro"));
    // A development suffix in the last part becomes 0, whatever its letter case, so the result
    // holds numeric parts only; a plain version passes through unchanged.
    QCOMPARE(EffectFactory::hostVersion(QStringLiteral("1.3.version_dev")), QStringLiteral("1.3.0"));
    QCOMPARE(EffectFactory::hostVersion(QStringLiteral("1.3.Version_DEV")), QStringLiteral("1.3.0"));
    QCOMPARE(EffectFactory::hostVersion(QStringLiteral("1.2.0")), QStringLiteral("1.2.0"));
}

void TestEffectFactory::scanListsAcceptedLibrariesOnly()
{
    EffectFactory &factory = EffectFactory::instance();
    QCOMPARE(factory.pluginDirectory().absolutePath(),
             QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("plugins")));

    // Drops earlier messages, so the counts below cover this scan alone. The first pluginMetadata
    // call has to happen here, since a later one logs nothing.
    takeCaptured();
    const QMap<QString, QJsonObject> &metadata = factory.pluginMetadata();
    // QMap keeps its keys sorted, so this order is by file name and does not depend on how the
    // folder was listed.
    QCOMPARE(metadata.keys(), QStringList({QStringLiteral("libBadUiTestPlugin.so"),
                                           QStringLiteral("libThrowingTestPlugin.so"),
                                           QStringLiteral("libValidTestPlugin.so")}));
    const QJsonObject valid = metadata.value(QStringLiteral("libValidTestPlugin.so"));
    QCOMPARE(valid.value(QStringLiteral("IID")).toString(), validId);
    QCOMPARE(valid.value(QStringLiteral("className")).toString(), QStringLiteral("ValidTestPlugin"));

    const QStringList lines = takeCaptured();
    QCOMPARE(countContaining(lines, QStringLiteral("\"libNotAPlugin.so\" \"contains an invalid JSON definition and cannot be loaded.\"")), 1);
    QCOMPARE(countContaining(lines, QStringLiteral("\"truncated.so\" \"contains an invalid JSON definition and cannot be loaded.\"")), 1);
    QCOMPARE(countContaining(lines, QStringLiteral("\"Test Other Host\" \"can not be loaded into this host.\"")), 1);
    QCOMPARE(countContaining(lines, QStringLiteral("\"Test Newer Host\" \"can not be loaded into this host.\"")), 1);
    QCOMPARE(countContaining(lines, QStringLiteral("\"Test Valid\" \"definition loaded.\"")), 1);
    // One line per file: two without usable metadata, two refused for their host and three
    // accepted make 7.
    QCOMPARE(countContaining(lines, QStringLiteral("[ plugins ]")), 7);
    // Reading metadata runs no plug-in code.
    QCOMPARE(countContaining(lines, QStringLiteral(" init ")), 0);

    // Once a library was accepted the folder is not scanned again.
    QCOMPARE(factory.pluginMetadata().size(), 3);
    QVERIFY(takeCaptured().isEmpty());
}

void TestEffectFactory::browserModelGroupsByCategory()
{
    // The second call must return the same model, so views can hold on to the pointer.
    QStandardItemModel *model = EffectFactory::instance().effectsModel();
    QCOMPARE(EffectFactory::instance().effectsModel(), model);
    // Categories in the order of their first library's file name; letter case makes two of them.
    QCOMPARE(model->rowCount(), 2);
    // BadUiTestPlugin comes first by file name, so its category, testing, leads; the other two
    // accepted libraries share Testing.
    QStandardItem *lower = model->item(0);
    QStandardItem *upper = model->item(1);
    QCOMPARE(lower->text(), QStringLiteral("testing"));
    QCOMPARE(upper->text(), QStringLiteral("Testing"));
    QCOMPARE(lower->rowCount(), 1);
    QCOMPARE(upper->rowCount(), 2);
    QCOMPARE(upper->child(0)->text(), QStringLiteral("Test Throwing"));

    QStandardItem *valid = upper->child(1);
    QCOMPARE(valid->text(), QStringLiteral("Test Valid"));
    QCOMPARE(valid->data(EffectFactory::EffectIidRole).toString(), validId);
    QCOMPARE(valid->data(EffectFactory::EffectLayerTypesRole).toStringList(),
             QStringList({QStringLiteral("Image"), QStringLiteral("Solid")}));
    QCOMPARE(valid->data(EffectFactory::EffectKeywordsRole).toStringList(),
             QStringList({QStringLiteral("test"), QStringLiteral("valid")}));
    // Category rows carry no effect id, which lets a view tell them from effect rows.
    QVERIFY(!upper->data(EffectFactory::EffectIidRole).isValid());
}

void TestEffectFactory::createBuildsEffectsFromMetadata()
{
    std::unique_ptr<Project::Effects::Effect> effect(EffectFactory::instance().create(validId));
    QVERIFY(effect);
    // Without a parent the caller is the sole owner, so unique_ptr can delete the effect without a
    // second delete from the QObject tree.
    QVERIFY(!effect->parent());
    QCOMPARE(effect->type(), validId);
    QCOMPARE(effect->name(), QStringLiteral("Test Valid"));
    // The starting value comes from the metadata; holderForwardsToThePlugin relies on this 10 as
    // well.
    QCOMPARE(effect->value(QStringLiteral("amount")).toInt(), 10);

    // Malformed property definitions are skipped with a reason; the valid ones stay.
    takeCaptured();
    std::unique_ptr<Project::Effects::Effect> badUi(EffectFactory::instance().create(badUiId));
    QVERIFY(badUi);
    // Three definitions are accounted for: one kept here and two skipped lines in the log below.
    QCOMPARE(badUi->properties().size(), 1);
    QCOMPARE(badUi->properties().first().name, QStringLiteral("amount"));
    const QStringList lines = takeCaptured();
    QCOMPARE(countContaining(lines, QStringLiteral("skipped")), 2);

    // A refused library's effect cannot be created.
    QVERIFY(!EffectFactory::instance().create(otherHostId));
    QCOMPARE(countContaining(takeCaptured(), QStringLiteral("[ effects ] \"EffectFactory::create() Unrecognised effect type\" \"")
                                                 + otherHostId + QLatin1Char('"')),
             1);
}

void TestEffectFactory::loadPluginInitialisesOnce()
{
    takeCaptured();
    EffectPluginInstance *holder = EffectFactory::instance().loadPlugin(validId);
    QVERIFY(holder);
    // A second load returns the same holder rather than a new one, so pointers from earlier calls
    // stay usable.
    QCOMPARE(EffectFactory::instance().loadPlugin(validId), holder);
    const QStringList lines = takeCaptured();
    // The count in the text is the plug-in's own, so a repeated init on the same object would show
    // as init 2.
    QCOMPARE(countContaining(lines, QStringLiteral("[ plugin_api ] \"ValidTestPlugin init 1 on com.tallux.brelvo-pro 1.2.0\"")), 1);
    QCOMPARE(countContaining(lines, QStringLiteral(" init ")), 1);
}

void TestEffectFactory::loadPluginRefusesUnknownAndFailingLibraries()
{
    takeCaptured();
    QVERIFY(!EffectFactory::instance().loadPlugin(otherHostId));
    QCOMPARE(countContaining(takeCaptured(), QStringLiteral("\"EffectFactory::loadPlugin() Unrecognised effect type\" \"")
                                                 + otherHostId + QLatin1Char('"')),
             1);

    // A plug-in that throws while it starts is kept out, said once, and the others still load.
    QVERIFY(!EffectFactory::instance().loadPlugin(throwingId));
    // The second attempt returns null again but must stay silent; the size check below allows one
    // line for both calls.
    QVERIFY(!EffectFactory::instance().loadPlugin(throwingId));
    const QStringList lines = takeCaptured();
    QCOMPARE(countContaining(lines, QStringLiteral("\"libThrowingTestPlugin.so\" \"failed to initialise:\" \"refusing to start\"")), 1);
    QCOMPARE(lines.size(), 1);
    QVERIFY(EffectFactory::instance().loadPlugin(badUiId));
}

void TestEffectFactory::holderForwardsToThePlugin()
{
    EffectPluginInstance *holder = EffectFactory::instance().loadPlugin(validId);
    QVERIFY(holder);
    std::unique_ptr<Project::Effects::Effect> effect(EffectFactory::instance().create(validId));

    EffectParams params;
    params.effectId = effect->id();
    params.values = effect->values();
    // A mode of 1 is what makes the plug-in's updateUI ask for amount to be shown.
    params.values.insert(QStringLiteral("mode"), 1);
    // The spy has to be connected before updateUI, since it records only signals emitted after its
    // creation.
    QSignalSpy visibility(effect.get(), &Project::Effects::Effect::uiVisibilityChange);
    PluginHostUIAPI ui(effect.get());
    holder->updateUI(params, &ui);
    QCOMPARE(visibility.count(), 1);
    QCOMPARE(visibility.first().at(0).toString(), QStringLiteral("amount"));
    QCOMPARE(visibility.first().at(1).toBool(), true);
    // The plug-in writes amount plus one: 10 from the metadata becomes 11 on the effect itself,
    // through the UI interface.
    QCOMPARE(effect->value(QStringLiteral("amount")).toInt(), 11);

    EffectRenderParams renderParams;
    renderParams.inputHeight = 37;
    const EffectPadding padding = holder->padding(renderParams);
    // The right padding is left out here, because it carries the set-up count;
    // setupBuildsProgramsOnceOnThePool checks it.
    QCOMPARE(padding.top, 37);
    QCOMPARE(padding.bottom, 3);
    QCOMPARE(padding.left, 4);

    PluginUITextures *textures = holder->uiTextures();
    QVERIFY(textures);
    QCOMPARE(holder->uiTextures(), textures);
}

void TestEffectFactory::setupBuildsProgramsOnceOnThePool()
{
    // RenderContext is built on a GL context, so the surface, the context and makeCurrent have to
    // come first, in this order.
    m_surface.create();
    QVERIFY(m_gl.create());
    QVERIFY(m_gl.makeCurrent(&m_surface));
    m_context = std::make_shared<RenderContext>(&m_gl);
    QVERIFY(!m_context->clContext()->hasError());

    takeCaptured();
    EffectFactory::instance().setupPlugins(m_context);
    // Called twice on purpose: the repeat must not make a plug-in run its set-up again.
    EffectFactory::instance().setupPlugins(m_context);
    // The set-ups run on the global pool; without this wait the log and the holders would be read
    // while tasks are still working.
    QThreadPool::globalInstance()->waitForDone();

    const QStringList lines = takeCaptured();
    // Two tasks for each set-up-able plug-in; the holder runs the plug-in's set-up once.
    QCOMPARE(countContaining(lines, QStringLiteral("\"Set up\" \"") + validId + QStringLiteral("\" \"in\"")), 2);
    QCOMPARE(countContaining(lines, QStringLiteral("\"Set up\" \"") + badUiId + QStringLiteral("\" \"in\"")), 2);
    // The throwing plug-in failed to load, so it never gets as far as a set-up task.
    QCOMPARE(countContaining(lines, QStringLiteral("\"Set up\" \"") + throwingId), 0);
    EffectPluginInstance *holder = EffectFactory::instance().loadPlugin(validId);
    QVERIFY(holder->isSetUp());
    // The right padding is the plug-in's set-up count: 1 proves that two tasks led to one
    // setupRender call.
    QCOMPARE(holder->padding(EffectRenderParams()).right, 1);

    // The plug-in's program did not build: its render gets a null kernel, and the failures of the
    // calls made with it come back as errors instead of stopping anything.
    QVERIFY(!m_context->programManager()->loadProgram(QStringLiteral("effects/TestBroken"))->isValid());
    PluginHostRenderAPI api(m_context.get());
    EffectRenderTarget target;
    target.outputSize = QSize(4, 4);
    const EffectRenderStatus status = holder->render(EffectRenderParams(), &api, target);
    QCOMPARE(status.code, qint32(EffectRenderStatus::Rendered));
    // A single error, because the plug-in skips executeKernel once setKernelArg has failed.
    QCOMPARE(api.errors().size(), 1);
    QVERIFY2(api.errors().first().startsWith(QStringLiteral("Error setting kernel arg: CL_INVALID_KERNEL")),
             qPrintable(api.errors().first()));
}

void TestEffectFactory::stoppingSkipsLaterSetUps()
{
    // Stops early if the set-up test did not leave a context, as when this test is run alone.
    QVERIFY(m_context);
    takeCaptured();
    // Nothing in this test undoes the stop, and the registry is shared, so tests that need set-up
    // have to run before this one.
    EffectFactory::instance().setStopping();
    QVERIFY(EffectFactory::instance().isStopping());
    EffectFactory::instance().setupPlugins(m_context);
    QThreadPool::globalInstance()->waitForDone();
    // The earlier set-up test saw these lines for the same context, so their absence here comes
    // from the stop.
    QCOMPARE(countContaining(takeCaptured(), QStringLiteral("\"Set up\"")), 0);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestEffectFactory)
#include "tst_effectfactory.moc"
