#pragma once

#include <QString>

// Folders the program writes to, version comparison and small desktop helpers.
namespace App {

QString appDataLocation();
QString appDirLocation();
QString cacheLocation();
QString crashDumpLocation();
QString crashReportsLocation();

// Whether a file can be made in the folder. Permission bits do not tell the whole story
// (read-only mounts, root), so it tries with a temporary file of its own.
bool isWritableFolder(const QString &folder);

// 1 when a is newer than b, 0 when equal, -1 when older.
int compareVersions(const QString &a, const QString &b);
// majorOnly compares the major numbers alone (x.y.z becomes x.0.0 on both sides).
bool isNewerVersion(const QString &a, const QString &b, bool majorOnly);
bool isOlderVersion(const QString &a, const QString &b, bool majorOnly);

// A port that was free when asked; another process may take it before the caller binds it.
quint16 freeTcpPort();

void openLocalFile(const QString &path);
// Opens the system file browser on the file's folder with the file selected, where it can.
void showInFileBrowser(const QString &filePath);

} // namespace App
