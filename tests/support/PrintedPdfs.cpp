#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <pwd.h>
#include <unistd.h>

PrintedPdfs::PrintedPdfs()
    : m_started(QDateTime::currentDateTime())
{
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

QString PrintedPdfs::waitForNext()
{
    QString found;
    const bool landed = TestLimits::waitFor(
        [&]() {
            const QFileInfoList files = QDir(folder()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
            for (const QFileInfo &file : files) {
                // Written whole once the queue has no job left.
                if (file.lastModified() >= m_started.addSecs(-1) && !m_seen.contains(file.filePath())
                    && run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queueName()}).trimmed().isEmpty()) {
                    found = file.filePath();
                    return true;
                }
            }
            return false;
        },
        "a printed PDF to land");
    if (!landed)
        return QString();
    m_seen.append(found);
    return found;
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
