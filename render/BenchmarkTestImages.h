#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// The photographs the render benchmark edits: one JPEG file per test case, "8MP.jpg" to
// "48MP.jpg", in the folder "Test Images" of the user's documents folder. They are not shipped:
// createMissing writes them, with content that gives the decoder and the effects real work.
class BenchmarkTestImages
{
public:
    // "8MP", "12MP", "16MP", "24MP", "36MP" and "48MP".
    static QStringList caseNames();
    // The documents folder followed by "/Test Images/".
    static QString folder();
    static QString imagePath(const QString &caseName);
    // The absolute paths of the six images, 8MP first.
    static QStringList imagePaths();
    // The pixel size of a case's image (3:2, its megapixels as named); empty for an unknown name.
    static QSize imageSize(const QString &caseName);

    // Writes the images that do not exist yet; false with the reason when one cannot be written.
    static bool createMissing(QString *error);
    // Writes one test image of the given size as a JPEG file, replacing the file only once it is
    // complete.
    static bool writeImage(const QString &path, const QSize &size, QString *error);
};
