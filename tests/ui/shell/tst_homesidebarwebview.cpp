/*
 * Drives the home page's sidebar as a real web page: one view is loaded in initTestCase and shared
 * by the tests until cleanupTestCase. The page reaches the program through a local web socket
 * whose address it carries in its own query, and the tests read that address back to connect
 * clients of their own. Links the program agrees to open go through QDesktopServices to the
 * UrlOpener, which records them instead of starting a browser. Page scripts, socket messages and
 * clicks are answered asynchronously, so the checks wait on signals or poll.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/CustomJavascriptMethods.h"
#include "ui/shell/HomeSidebarWebView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebSocket>
#include <QtTest>

// Stands in for the system browser: QDesktopServices hands web links to it.
class UrlOpener : public QObject
{
    Q_OBJECT

public:
    // Grows until a test clears it. The click test compares the whole list, so nothing may have
    // been opened before it.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class HomeSidebarWebViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageTalksThroughTheChannelAndLinksOpenInTheBrowser();
    void onlyWebLinksAreOpened_data();
    void onlyWebLinksAreOpened();
    void socketRefusesStrangersAndDropsMessagesThatAreNotObjects();

private:
    QVariant evaluate(const QString &script);
    QUrl bridgeUrl() const;

    UrlOpener m_opener;
    HomeSidebarWebView *m_view = nullptr;
};

void HomeSidebarWebViewTest::initTestCase()
{
    // Schemes are registered one by one. With file among them, a local file opened by mistake
    // would be recorded here and counted, not handed to the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_opener, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_opener, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
    m_view = new HomeSidebarWebView;
    QSignalSpy loaded(m_view->page(), &QWebEnginePage::loadFinished);
    m_view->resize(300, 600);
    TestSupport::showActive(m_view);
    // The load may already have finished while the window was being shown, and wait() only sees a
    // signal still to come, so the count is looked at first.
    QVERIFY(loaded.count() || loaded.wait(TestLimits::waitMs()));
    QCOMPARE(loaded.last().at(0).toBool(), true);
}

void HomeSidebarWebViewTest::cleanupTestCase()
{
    delete m_view;
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Runs a script in the page and waits for its value, which the engine delivers later through a
// callback. A marker text is returned when no answer comes in time, so a failed comparison shows
// that rather than an empty value.
QVariant HomeSidebarWebViewTest::evaluate(const QString &script)
{
    QVariant result;
    bool done = false;
    m_view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!TestLimits::waitFor([&] { return done; }))
        return QStringLiteral("<no answer>");
    return result;
}

QUrl HomeSidebarWebViewTest::bridgeUrl() const
{
    // The socket's address is itself a value inside the page's query, so it has to be decoded
    // before it can be parsed as a URL.
    return QUrl(QUrlQuery(m_view->pageUrl()).queryItemValue(QStringLiteral("webChannelBaseUrl"), QUrl::FullyDecoded));
}

void HomeSidebarWebViewTest::pageTalksThroughTheChannelAndLinksOpenInTheBrowser()
{
    QCOMPARE(m_view->page()->url().toLocalFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/WebContent/home.html"));
    QCOMPARE(bridgeUrl().port(), m_view->bridgePort());
    QCOMPARE(bridgeUrl().host(), QStringLiteral("127.0.0.1"));
    // The page marks itself once the channel's first exchange with the program has answered.
    BRELVO_TRY_COMPARE(evaluate(QStringLiteral("document.body.getAttribute('data-bridge')")).toString(),
                       QStringLiteral("ready"));

    const QVariantList box = evaluate(QStringLiteral(
        "(function(){var r=document.getElementById('guide').getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()")).toList();
    QCOMPARE(box.size(), 4);
    // The middle of the link: a left edge of 20 and a width of 100 give x = 70. Page coordinates
    // serve as widget coordinates, which holds while the page is neither zoomed nor scrolled
    // inside the surface.
    const QPoint link(int(box.at(0).toDouble() + box.at(2).toDouble() / 2), int(box.at(1).toDouble() + box.at(3).toDouble() / 2));
    // The web engine takes mouse input in an inner widget, the view's focus proxy. Events sent to
    // the outer view would not reach the page.
    QWidget *surface = m_view->focusProxy();
    QVERIFY(surface);
    QTest::mouseMove(surface, link);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, link);
    BRELVO_TRY_COMPARE(m_opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.brelvopro.com/guide"))});
    // The sidebar itself stays on its page.
    QCOMPARE(m_view->page()->url().fileName(), QStringLiteral("home.html"));
}

void HomeSidebarWebViewTest::onlyWebLinksAreOpened_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://example.org/a?b=1" << true;
    // The space is not valid in a strict URL, yet the link has to open.
    QTest::newRow("http, tolerant") << "http://example.org/a b" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("other handler") << "mailto:someone@example.org" << false;
    QTest::newRow("relative") << "guide/index.html" << false;
    // The scheme alone is not enough: three slashes leave the host empty.
    QTest::newRow("web scheme without host") << "https:///nothing" << false;
    QTest::newRow("empty") << "" << false;
}

void HomeSidebarWebViewTest::onlyWebLinksAreOpened()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    m_opener.opened.clear();
    // This does more than silence the warning: the test fails if the message does not come. For
    // schemes without a handler here, such as mailto, it is what shows the refusal.
    if (!opened)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refused to open a link")));
    CustomJavascriptMethods methods;
    methods.openInBrowser(link);
    QCOMPARE(m_opener.opened.size(), opened ? 1 : 0);
}

void HomeSidebarWebViewTest::socketRefusesStrangersAndDropsMessagesThatAreNotObjects()
{
    // Host and port stay those of the page's own address and only the path differs, so the refusal
    // rests on the path.
    QUrl stranger = bridgeUrl();
    stranger.setPath(QStringLiteral("/guess"));
    QWebSocket intruder;
    QSignalSpy intruderClosed(&intruder, &QWebSocket::disconnected);
    QTest::ignoreMessage(QtWarningMsg, "Refused a web channel client without the page's token.");
    intruder.open(stranger);
    QVERIFY(intruderClosed.wait(TestLimits::waitMs()));

    QWebSocket client;
    QSignalSpy connected(&client, &QWebSocket::connected);
    // Both spies exist before the socket opens, so no signal can slip by ahead of them.
    QSignalSpy answers(&client, &QWebSocket::textMessageReceived);
    client.open(bridgeUrl());
    QVERIFY(connected.wait(TestLimits::waitMs()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^JSON message is not an object: .*\\[1,2\\]")));
    // Messages on one socket arrive in the order sent, so both bad ones are dealt with before the
    // request that follows.
    client.sendTextMessage(QStringLiteral("[1,2]"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to parse JSON: .*Error is:")));
    client.sendTextMessage(QStringLiteral("{not json"));
    // A real channel message still gets its answer after the bad ones: type 3 asks for the objects.
    client.sendTextMessage(QStringLiteral("{\"type\":3,\"id\":7}"));
    QVERIFY(answers.wait(TestLimits::waitMs()));
    // The first answer received carries id 7, so neither bad message was answered before it.
    const QJsonObject answer = QJsonDocument::fromJson(answers.first().first().toString().toUtf8()).object();
    QCOMPARE(answer.value(QStringLiteral("id")).toInt(), 7);
    QVERIFY(answer.value(QStringLiteral("data")).toObject().contains(QStringLiteral("tljsapi")));
}

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    // Qt takes this attribute only before the application object exists, and the web engine needs
    // it to share its graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    HomeSidebarWebViewTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_homesidebarwebview.moc"
