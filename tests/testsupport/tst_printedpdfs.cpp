#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiedProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>

// Programs that print on the print service's one PDF queue at the same time, as tests run beside each other
// do: the test runs itself again twice as the printing programs, and lets neither look for its PDF before
// both have printed.

namespace {

// The pages the program run again prints.
const char *const printedPagesVariable = "BRELVO_TEST_PRINTED_PAGES";

// As a printing program: prints the pages on the queue, says so, waits for a line on its input, takes the
// PDF of its own job and tells how many pages it holds.
int printAndTakeItsPdf(int pages)
{
    PrintedPdfs pdfs;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(PrintedPdfs::queueName());
    QPainter painter;
    if (!painter.begin(&printer)) {
        std::puts("Could not print.");
        return 1;
    }
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            printer.newPage();
        painter.fillRect(QRect(0, 0, 100, 100), Qt::black);
    }
    if (!painter.end()) {
        std::puts("Could not print.");
        return 1;
    }
    std::puts("printed");
    std::fflush(stdout);
    char line[8];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    const QString pdf = pdfs.waitForNext(QCoreApplication::applicationPid());
    std::printf("pages of the PDF taken: %d\n", pdf.isEmpty() ? 0 : PrintedPdfs::pageCount(pdf));
    return 0;
}

// A print service of the test's own beside the machine's, set as given: it listens on a socket in the
// test's root, keeps its settings, spool and logs there, and has a queue of the PDF queue's name that
// prints into nothing. It ends with the test.
class OwnPrintService
{
public:
    OwnPrintService()
        : m_root(TestSupport::testRoot() + QStringLiteral("/print-service"))
    {
    }
    ~OwnPrintService()
    {
        if (m_service.state() != QProcess::NotRunning) {
            m_service.terminate();
            m_service.waitForFinished(TestLimits::waitMs());
        }
    }
    OwnPrintService(const OwnPrintService &) = delete;
    OwnPrintService &operator=(const OwnPrintService &) = delete;

    // Starts the service with the lines of settings given, and adds the queue; false, saying why, when it
    // cannot.
    bool start(const QStringList &settings, QString *error)
    {
        QDir(m_root).removeRecursively();
        for (const char *folder : {"spool", "cache", "state", "temp", "log"}) {
            if (!QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(folder))) {
                *error = QStringLiteral("Could not make the folders of a print service in ") + m_root;
                return false;
            }
        }
        const QString files = m_root + QStringLiteral("/cups-files.conf");
        const QString service = m_root + QStringLiteral("/cupsd.conf");
        const char *const places[][2] = {{"ServerRoot", ""},
                                         {"RequestRoot", "/spool"},
                                         {"CacheDir", "/cache"},
                                         {"StateDir", "/state"},
                                         {"TempDir", "/temp"},
                                         {"AccessLog", "/log/access_log"},
                                         {"ErrorLog", "/log/error_log"},
                                         {"PageLog", "/log/page_log"}};
        QStringList fileSettings{QStringLiteral("FileDevice Yes")};
        for (const auto &place : places)
            fileSettings.append(QLatin1String(place[0]) + QLatin1Char(' ') + m_root + QLatin1String(place[1]));
        // Local clients only, each allowed everything, adding the queue among it.
        const QStringList serviceSettings =
            QStringList{QStringLiteral("Listen ") + socket(), QStringLiteral("Browsing Off"),
                        QStringLiteral("WebInterface No"), QStringLiteral("LogLevel warn"),
                        QStringLiteral("<Policy default>"), QStringLiteral("<Limit All>"),
                        QStringLiteral("Order deny,allow"), QStringLiteral("</Limit>"), QStringLiteral("</Policy>")}
            + settings;
        if (!write(files, fileSettings) || !write(service, serviceSettings)) {
            *error = QStringLiteral("Could not write the settings of a print service in ") + m_root;
            return false;
        }
        const QString program = QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (program.isEmpty()) {
            *error = QStringLiteral("The print service's program cupsd is not installed.");
            return false;
        }
        m_service.setProcessChannelMode(QProcess::MergedChannels);
        m_service.start(program, {QStringLiteral("-f"), QStringLiteral("-c"), service, QStringLiteral("-s"), files});
        const auto listening = [this] { return QFileInfo::exists(socket()); };
        if (!TestLimits::waitFor([&] { return listening() || m_service.state() == QProcess::NotRunning; },
                                 "the print service of the test's own to listen")
            || !listening()) {
            *error = QStringLiteral("The print service did not start: ") + QString::fromLocal8Bit(m_service.readAll())
                     + log();
            return false;
        }
        QProcess queue;
        queue.setProcessEnvironment(clientEnvironment());
        queue.setProcessChannelMode(QProcess::MergedChannels);
        queue.start(QStringLiteral("lpadmin"), {QStringLiteral("-p"), PrintedPdfs::queueName(), QStringLiteral("-v"),
                                               QStringLiteral("file:///dev/null"), QStringLiteral("-E")});
        if (!queue.waitForFinished(TestLimits::waitMs()) || queue.exitStatus() != QProcess::NormalExit
            || queue.exitCode() != 0) {
            *error = QStringLiteral("Could not add the queue: ") + QString::fromLocal8Bit(queue.readAll()) + log();
            return false;
        }
        return true;
    }

    QString socket() const { return m_root + QStringLiteral("/cups.sock"); }

    // The environment of a program that prints on this service and reads its settings.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CUPS_SERVER"), socket());
        environment.insert(QStringLiteral("CUPS_SERVERROOT"), m_root);
        return environment;
    }

private:
    static bool write(const QString &path, const QStringList &lines)
    {
        QFile file(path);
        const QByteArray text = lines.join(QLatin1Char('\n')).toLocal8Bit() + '\n';
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

    QString log() const
    {
        QFile file(m_root + QStringLiteral("/log/error_log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    QString m_root;
    TiedProcess m_service;
};

} // namespace

class TestPrintedPdfs : public QObject
{
    Q_OBJECT

    // Starts this test again as a program that prints the pages, in the environment given, with a share of
    // its own of the time the test may still wait, so that a wait of its own that runs out says so before
    // the test gives up on it.
    static void startPrinting(TiedProcess &program, int pages, QProcessEnvironment environment)
    {
        environment.insert(QString::fromLatin1(printedPagesVariable), QString::number(pages));
        for (const QByteArray &setting : TestLimits::ownRunEnvironment(0)) {
            const int equals = setting.indexOf('=');
            environment.insert(QString::fromLocal8Bit(setting.left(equals)),
                               QString::fromLocal8Bit(setting.mid(equals + 1)));
        }
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(), QStringList());
    }

private slots:
    // Two programs print at once, one a page and the other two, and each takes the PDF of its own job, though
    // the other's lands beside it.
    void programsPrintingAtOnceEachTakeTheirOwnPdf()
    {
        if (!PrintedPdfs::queueExists())
            QFAIL("The print service's PDF queue is missing: run the tests through tools/test, or "
                  "'source tools/common.sh; ensure_print_queue' first.");
        TiedProcess printing[2];
        QByteArray said[2];
        for (int index = 0; index < 2; ++index)
            startPrinting(printing[index], index + 1, QProcessEnvironment::systemEnvironment());
        const auto readOn = [&printing, &said] {
            for (int index = 0; index < 2; ++index)
                said[index] += printing[index].readAll();
        };
        const auto bothPrinted = [&] {
            readOn();
            return said[0].contains("printed\n") && said[1].contains("printed\n");
        };
        BRELVO_TRY_VERIFY2(bothPrinted(), qPrintable(QString::fromLocal8Bit(said[0] + said[1])));
        for (TiedProcess &program : printing) {
            program.write("go\n");
            program.closeWriteChannel();
        }
        for (int index = 0; index < 2; ++index) {
            QVERIFY(printing[index].waitForFinished(TestLimits::waitMs()));
            readOn();
            QVERIFY2(said[index].contains(QStringLiteral("pages of the PDF taken: %1\n").arg(index + 1).toLocal8Bit()),
                     said[index].constData());
        }
    }

    // A machine without what the print tests need, the print service's command-line client or a service
    // that keeps its finished jobs, has a program that prints say which as it looks for its PDF, and not wait
    // for it. It prints on a service of the test's own, which leaves no PDF behind.
    void whatIsMissingIsNamedAtOnce_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("clientOnPath");
        QTest::addColumn<QString>("named");
        QTest::newRow("no ipptool") << QString() << false
                                    << QStringLiteral("ipptool, the print service's command-line client");
        QTest::newRow("no history of jobs") << QStringLiteral("PreserveJobHistory No") << true
                                            << QStringLiteral("\"PreserveJobHistory No\"");
    }

    void whatIsMissingIsNamedAtOnce()
    {
        QFETCH(QString, setting);
        QFETCH(bool, clientOnPath);
        QFETCH(QString, named);
        OwnPrintService service;
        QString error;
        QVERIFY2(service.start(setting.isEmpty() ? QStringList() : QStringList{setting}, &error), qPrintable(error));
        QProcessEnvironment environment = service.clientEnvironment();
        if (!clientOnPath) {
            const QString noPrograms = TestSupport::testRoot() + QStringLiteral("/no-programs");
            QVERIFY(QDir().mkpath(noPrograms));
            environment.insert(QStringLiteral("PATH"), noPrograms);
        }
        TiedProcess printing;
        startPrinting(printing, 1, environment);
        QByteArray said;
        BRELVO_TRY_VERIFY2((said += printing.readAll()).contains("printed\n"), said.constData());
        printing.write("go\n");
        printing.closeWriteChannel();
        QVERIFY(printing.waitForFinished(TestLimits::waitMs()));
        said += printing.readAll();
        QVERIFY2(said.contains("pages of the PDF taken: 0\n") && said.contains(named.toLocal8Bit()), said.constData());
        QVERIFY2(!said.contains("in vain"), said.constData());
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(printedPagesVariable)) {
        QGuiApplication app(argc, argv);
        return printAndTakeItsPdf(qEnvironmentVariableIntValue(printedPagesVariable));
    }
    TestSupport::prepareEnvironment();
    QCoreApplication app(argc, argv);
    TestPrintedPdfs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printedpdfs.moc"
