#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiedProcess.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QProcessEnvironment>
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

} // namespace

class TestPrintedPdfs : public QObject
{
    Q_OBJECT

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
        for (int index = 0; index < 2; ++index) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(printedPagesVariable), QString::number(index + 1));
            printing[index].setProcessEnvironment(environment);
            printing[index].setProcessChannelMode(QProcess::MergedChannels);
            printing[index].start(QCoreApplication::applicationFilePath(), QStringList());
        }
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
