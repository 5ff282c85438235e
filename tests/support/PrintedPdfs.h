#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>

// The print service's PDF queue as tests read it: every job it takes lands as a PDF file in the
// printing user's folder, and the PDF tools read the pages back. An instance hands out the PDFs that
// landed since it was made, each once, and removes them when it goes.
class PrintedPdfs
{
public:
    PrintedPdfs();
    ~PrintedPdfs();

    // The name of the queue that prints into PDF files.
    static QString queueName();
    // Whether the print service runs and offers the queue.
    static bool queueExists();
    // Where the queue puts the jobs of this user: the "PDF" folder of the user's home.
    static QString folder();

    // Waits for the next PDF that lands, written whole, as long as the test may wait; empty when none lands.
    QString waitForNext();

    static int pageCount(const QString &pdf);
    static QSizeF pagePoints(const QString &pdf);
    // The first page as pixels at the resolution, made in the working folder.
    static QImage rasterise(const QString &pdf, int dpi, const QString &workFolder);
    // The bounding box of the pixels within the tolerance of the colour on every channel.
    static QRect colouredArea(const QImage &image, const QColor &colour, int tolerance = 6);
    // The standard output of a program run to its end.
    static QString run(const QString &program, const QStringList &arguments);

private:
    QDateTime m_started;
    QStringList m_seen;
};
