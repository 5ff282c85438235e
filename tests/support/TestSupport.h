#pragma once

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QtTest/QTest>

namespace TestSupport {

// Points every per-user folder (settings, data, cache, runtime) into a fresh folder of the build
// tree and sets the program's identity, so tests never touch a real user's files. Call before the
// application object exists.
void prepareEnvironment();

// The environment of a program started in a home of its own: this process's environment with HOME and the
// per-user folders (config, data, cache, runtime) pointed into home, which are made here.
QProcessEnvironment ownHomeEnvironment(const QString &home);

// The test's own scratch folder inside the build tree, emptied at start.
QString testRoot();
// A file of the checked-in test data (tests/data).
QString dataFile(const QString &name);
// The folder the program and its plug-ins are built into.
QString programDir();

// A picture of random colours, the same for the same seed: its compressed data is most of its file, as a
// photograph's is, so that a file cut inside its pixel data loses most of them.
QImage noisyPicture(const QSize &size, quint32 seed);

// Compares two images of the same size pixel by pixel, allowing maxDifference per channel.
// On failure it saves the actual image into the test root and names the first differing pixel
// and the largest difference.
bool compareImages(const QImage &actual, const QImage &expected, int maxDifference, QString *failure);

// Runs the test object's functions as QTest::qExec does. A call or connection by name that reaches
// nothing (Qt's warnings "No such method", "No such signal", "No such slot") fails the test function
// that made it; one made on another thread, or outside any function, fails the run.
int runTests(QObject *test, int argc, char **argv);
// Whether the message is Qt's warning of a call or connection by name that reaches nothing.
bool tellsOfUnreachedCall(const QString &message);

} // namespace TestSupport

#define BRELVO_COMPARE_IMAGES(actual, expected, maxDifference)                                      \
    do {                                                                                            \
        QString brelvoImageFailure;                                                                 \
        if (!TestSupport::compareImages((actual), (expected), (maxDifference), &brelvoImageFailure)) \
            QFAIL(qPrintable(brelvoImageFailure));                                                  \
    } while (false)

// QTEST_MAIN / QTEST_GUILESS_MAIN with the environment prepared first.
#define BRELVO_TEST_MAIN_WITH(ApplicationClass, TestObject)                                         \
    int main(int argc, char *argv[])                                                                \
    {                                                                                               \
        TestSupport::prepareEnvironment();                                                          \
        ApplicationClass app(argc, argv);                                                           \
        TestObject tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return TestSupport::runTests(&tc, argc, argv);                                              \
    }
