#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest/QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

const char *const jobsRequest = R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $user
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-state,time-at-creation,document-name-supplied
  STATUS successful-ok
  DISPLAY job-id
  DISPLAY job-state
  DISPLAY time-at-creation
  DISPLAY document-name-supplied
}
)";

// The URI of the queue on the print service the service's client library talks to: the one CUPS_SERVER
// names (a host, perhaps with its port, or the path of a local socket), else the local one.
QString queueUri(const QString &queue)
{
    QString server = qEnvironmentVariable("CUPS_SERVER");
    if (server.isEmpty())
        server = QStringLiteral("localhost");
    else if (server.startsWith(QLatin1Char('/')))
        server = QString::fromLatin1(QUrl::toPercentEncoding(server));
    return QStringLiteral("ipp://%1/printers/%2").arg(server, queue);
}

// The process a job's document came from, by the name of the temporary file the print service's client
// library gave it: the process id in hexadecimal, then 8 hexadecimal digits; 0 for another name.
qint64 printingProcessOf(const QString &document)
{
    bool named = false;
    const qint64 process = document.size() > 8 ? document.left(document.size() - 8).toLongLong(&named, 16) : 0;
    return named ? process : 0;
}

} // namespace

PrintedPdfs::PrintedPdfs()
    : m_startedSecs(QDateTime::currentSecsSinceEpoch())
{
    if (!m_jobsRequest.open() || m_jobsRequest.write(jobsRequest) != qint64(qstrlen(jobsRequest)))
        qWarning("Could not write the request for the print service's jobs: %s", qPrintable(m_jobsRequest.errorString()));
    m_jobsRequest.close();
}

PrintedPdfs::~PrintedPdfs()
{
    for (const QString &pdf : qAsConst(m_seen))
        QFile::remove(pdf);
}

QString PrintedPdfs::queueName()
{
    return QStringLiteral("PDF");
}

bool PrintedPdfs::queueExists()
{
    return run(QStringLiteral("lpstat"), {QStringLiteral("-p"), queueName()}).startsWith(QStringLiteral("printer ") + queueName());
}

QString PrintedPdfs::folder()
{
    const passwd *user = getpwuid(getuid());
    return QString::fromLocal8Bit(user ? user->pw_dir : "/root") + QStringLiteral("/PDF");
}

QString PrintedPdfs::missing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ipptool")).isEmpty())
        return QStringLiteral("ipptool, the print service's command-line client (Debian's cups-ipp-utils), is not "
                              "on the PATH: the print tests ask the service through it which job is whose.");
    // A service that forgets its finished jobs lists no job of the process's by the time its PDF landed.
    const QString settings =
        qEnvironmentVariable("CUPS_SERVERROOT", QStringLiteral("/etc/cups")) + QStringLiteral("/cupsd.conf");
    QFile file(settings);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QRegularExpression forgetting(
        QStringLiteral("^\\s*PreserveJobHistory\\s+(No|Off|False)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch setting = forgetting.match(QString::fromLocal8Bit(file.readAll()));
    if (!setting.hasMatch())
        return QString();
    return QStringLiteral("The print service forgets a job once it is finished (\"PreserveJobHistory %1\" in %2): "
                          "the print tests tell whose PDF is whose from its history of jobs. Keep that history "
                          "(\"PreserveJobHistory Yes\", the default) and restart the service.")
        .arg(setting.captured(1), settings);
}

QString PrintedPdfs::waitForNext(qint64 printingProcess)
{
    const QString lacking = missing();
    if (!lacking.isEmpty()) {
        qWarning("Cannot take the PDF of a job of process %lld: %s", printingProcess, qPrintable(lacking));
        return QString();
    }
    int job = 0;
    QString found;
    const QByteArray what = "the PDF of a job of process " + QByteArray::number(printingProcess) + " to land";
    const bool landed = TestLimits::waitFor(
        [&]() {
            job = nextFinishedJob(printingProcess);
            const QStringList files =
                job ? QDir(folder()).entryList({QStringLiteral("*-job_%1.pdf").arg(job)}, QDir::Files) : QStringList();
            if (files.isEmpty())
                return false;
            found = folder() + QLatin1Char('/') + files.first();
            return true;
        },
        what.constData());
    if (!landed)
        return QString();
    m_handedOut.append(job);
    m_seen.append(found);
    return found;
}

int PrintedPdfs::nextFinishedJob(qint64 printingProcess)
{
    const QStringList lines =
        run(QStringLiteral("ipptool"), {QStringLiteral("-c"), queueUri(queueName()), m_jobsRequest.fileName()})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int next = 0;
    bool finished = false;
    // Lines of job-id,job-state,time-at-creation,document-name-supplied after a line that names them.
    for (const QString &line : lines.mid(1)) {
        const QStringList job = line.split(QLatin1Char(','));
        if (job.size() != 4 || printingProcessOf(job.at(3)) != printingProcess || job.at(2).toLongLong() < m_startedSecs)
            continue;
        const int id = job.at(0).toInt();
        if (m_handedOut.contains(id) || (next && id > next))
            continue;
        next = id;
        finished = job.at(1) == QLatin1String("completed");
    }
    return finished ? next : 0;
}

int PrintedPdfs::pageCount(const QString &pdf)
{
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

QSizeF PrintedPdfs::pagePoints(const QString &pdf)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

QImage PrintedPdfs::rasterise(const QString &pdf, int dpi, const QString &workFolder)
{
    const QString base = workFolder + QStringLiteral("/page");
    QFile::remove(base + QStringLiteral(".png"));
    // Run rather than QProcess::execute, whose program writes into the test's own output.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QRect PrintedPdfs::colouredArea(const QImage &image, const QColor &colour, int tolerance)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAbs(qRed(line[x]) - colour.red()) <= tolerance && qAbs(qGreen(line[x]) - colour.green()) <= tolerance
                && qAbs(qBlue(line[x]) - colour.blue()) <= tolerance)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

QString PrintedPdfs::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(TestLimits::waitMs());
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}
