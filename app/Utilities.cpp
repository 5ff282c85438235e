/*
 * Builds the program's folder paths, orders version strings and hands files to the desktop through
 * Qt and D-Bus. The crash folders are derived from the application data folder, so moving that one
 * moves them too; the folder functions return a path without creating it. The newer and older
 * tests both rest on one comparison.
 */
#include "app/Utilities.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUrl>

namespace App {

QString appDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString appDirLocation()
{
    return QCoreApplication::applicationDirPath();
}

QString cacheLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString crashDumpLocation()
{
    return appDataLocation() + QStringLiteral("/crashes");
}

QString crashReportsLocation()
{
    return crashDumpLocation() + QStringLiteral("/reports");
}

// The first differing part from the left decides, as a number: 1.10 is newer than 1.9 because 10 >
// 9. An empty string is older than a non-empty one.
int compareVersions(const QString &a, const QString &b)
{
    const QStringList partsA = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList partsB = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (a.isEmpty())
        return b.isEmpty() ? 0 : -1;
    if (b.isEmpty())
        return 1;

    const int count = qMax(partsA.size(), partsB.size());
    for (int i = 0; i < count; ++i) {
        bool validA = true;
        bool validB = true;
        // A missing part counts as a valid 0, so 1.2 equals 1.2.0. A part that is no number, such
        // as the 0-beta in 1.0-beta, ranks below any number; when neither side is a number, both
        // read as 0 and the next part decides.
        const int numberA = i < partsA.size() ? partsA.at(i).toInt(&validA) : 0;
        const int numberB = i < partsB.size() ? partsB.at(i).toInt(&validB) : 0;
        if (validA && !validB)
            return 1;
        if (!validA && validB)
            return -1;
        if (numberA > numberB)
            return 1;
        if (numberA < numberB)
            return -1;
    }
    return 0;
}

static QString utilitiesMajorVersionOnly(QString version)
{
    // Both 2.5.1 and 2.5.1-rc become 2.0.0. Text without three dotted parts does not match and is
    // compared as it stands.
    static const QRegularExpression pattern(QStringLiteral("([0-9]+)\\.[0-9]+\\.[-0-9a-zA-Z_]+"));
    return version.replace(pattern, QStringLiteral("\\1.0.0"));
}

bool isNewerVersion(const QString &a, const QString &b, bool majorOnly)
{
    return majorOnly ? compareVersions(utilitiesMajorVersionOnly(a), utilitiesMajorVersionOnly(b)) == 1
                     : compareVersions(a, b) == 1;
}

bool isOlderVersion(const QString &a, const QString &b, bool majorOnly)
{
    return majorOnly ? compareVersions(utilitiesMajorVersionOnly(a), utilitiesMajorVersionOnly(b)) == -1
                     : compareVersions(a, b) == -1;
}

bool isWritableFolder(const QString &folder)
{
    // The X marks give way to a unique name, so no existing file is touched, and the destructor
    // removes the probe.
    QTemporaryFile probe(folder + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}

quint16 freeTcpPort()
{
    QTcpSocket socket;
    // Port 0 lets the system choose. The socket closes on return, which releases the port; a
    // failed bind yields 0.
    socket.bind(0, QAbstractSocket::DontShareAddress);
    return socket.localPort();
}

void openLocalFile(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showInFileBrowser(const QString &filePath)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // Blocks the caller for up to two seconds. An error or a timeout gives another message type,
    // and the folder is then opened without a selection.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

} // namespace App
