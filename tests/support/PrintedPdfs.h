#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// The print service's PDF queue as tests read it: every job it takes lands as a PDF file in the
// printing user's folder, named after the job ("<title>-job_<id>.pdf": the queue's driver labels every
// file with its job, as tools/common.sh sets the queue up), and the PDF tools read the pages back. Other
// tests print on the same queue at the same time, so a test takes the PDF of a job of the process that
// printed it: Qt hands the print service a temporary file of the service's own client library, which
// names it after the process (its id in hexadecimal, then 8 hexadecimal digits), and the service keeps
// that name as the job's document name. An instance hands out the PDFs of the jobs taken since it was
// made, each once, and removes them when it goes. The print service is the one its client library talks to
// (CUPS_SERVER, the local one when unset), set up as in the folder CUPS_SERVERROOT names (/etc/cups when
// unset).
class PrintedPdfs
{
public:
    PrintedPdfs();
    ~PrintedPdfs();
    PrintedPdfs(const PrintedPdfs &) = delete;
    PrintedPdfs &operator=(const PrintedPdfs &) = delete;

    // The name of the queue that prints into PDF files.
    static QString queueName();
    // Whether the print service runs and offers the queue.
    static bool queueExists();
    // Where the queue puts the jobs of this user: the "PDF" folder of the user's home.
    static QString folder();

    // Waits for the PDF of the next job the process printed, written whole, as long as the test may wait;
    // empty when none lands, or at once, saying why, when something it needs is missing.
    QString waitForNext(qint64 printingProcess);

    static int pageCount(const QString &pdf);
    static QSizeF pagePoints(const QString &pdf);
    // The first page as pixels at the resolution, made in the working folder.
    static QImage rasterise(const QString &pdf, int dpi, const QString &workFolder);
    // The bounding box of the pixels within the tolerance of the colour on every channel.
    static QRect colouredArea(const QImage &image, const QColor &colour, int tolerance = 6);
    // The standard output of a program run to its end.
    static QString run(const QString &program, const QStringList &arguments);

private:
    // What keeps a test from telling which PDF is a process's own, or an empty text: the service's
    // command-line client missing, or a service set to forget a job once it is finished.
    static QString missing();
    // The first job the process printed since this instance was made and that it has not handed out, once
    // the print service has finished it; 0 while there is none.
    int nextFinishedJob(qint64 printingProcess);

    qint64 m_startedSecs;
    // The service's request for the queue's jobs, finished or not, as its command-line client reads it.
    QTemporaryFile m_jobsRequest;
    QList<int> m_handedOut;
    QStringList m_seen;
};
