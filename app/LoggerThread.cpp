/*
 * Turns Qt messages into text lines and hands them from the emitting thread to a single background
 * thread, which prints them and appends them to the log file. Creating the sink installs it as
 * Qt's message handler and starts the thread; destroying it removes the handler before it stops
 * the thread. m_mutex guards the queue and the flags m_writing and m_stopping. m_wake tells the
 * thread that there is work, m_drained tells waiters that none is left. The log file itself is
 * read and written without the mutex.
 */
#include "app/LoggerThread.h"

#include "app/Constants.h"
#include "app/Utilities.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>

#include <cstdio>

namespace App {

namespace {

// The words are padded to nine characters so that the time stamps after them line up.
const char *loggerLevelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "DEBUG    ";
    case QtWarningMsg: return "WARNING  ";
    case QtCriticalMsg: return "ERROR    ";
    case QtFatalMsg: return "FATAL    ";
    case QtInfoMsg: return "INFO     ";
    }
    return "DEBUG    ";
}

// Null means no colour: echo then prints the line without escape sequences.
const char *loggerConsoleColour(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg: return "\033[33;1m";
    case QtCriticalMsg: return "\033[31;1m";
    case QtFatalMsg: return "\033[41;1m";
    case QtInfoMsg: return "\033[32;1m";
    case QtDebugMsg: break;
    }
    return nullptr;
}

QString loggerBackupPath(const QString &logFilePath, int number)
{
    return logFilePath + QLatin1Char('.') + QString::number(number);
}

} // namespace

LoggerThread &LoggerThread::instance()
{
    static LoggerThread sink;
    return sink;
}

LoggerThread::LoggerThread()
{
    qInstallMessageHandler(&LoggerThread::messageHandler);
    start(QThread::LowPriority);
}

LoggerThread::~LoggerThread()
{
    // Messages emitted during late static destruction must not reach a destroyed sink.
    qInstallMessageHandler(nullptr);
    if (isRunning()) {
        {
            QMutexLocker lock(&m_mutex);
            m_stopping = true;
            m_wake.wakeOne();
        }
        // A QThread must not be destroyed while it runs, so this waits until run has emptied the
        // queue.
        wait();
    }
}

// True means suppressed. An exclusive category overrides the muted list: while one is set, only
// that category passes, muted or not.
bool LoggerThread::isFiltered(const QString &category) const
{
    if (!m_onlyCategory.isEmpty())
        return m_onlyCategory != category;
    return m_mutedCategories.contains(category);
}

// Does not wait for the queue, so lines not yet written are absent unless flush ran first.
QString LoggerThread::readAll() const
{
    const QString path = logFilePath();
    QString text;
    for (int number = backupCount; number >= 0; --number) {
        QFile file(number == 0 ? path : loggerBackupPath(path, number));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream stream(&file);
        text += stream.readAll();
    }
    return text;
}

QString LoggerThread::formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString line = QLatin1String(loggerLevelWord(type));
    line += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    line += QLatin1Char(' ');
    if (context.file)
        line += QString::fromUtf8(context.file);
    line += QLatin1Char(':') + QString::number(context.line) + QLatin1Char(' ');
    line += message;
    return line;
}

// Applies neither the switch nor the category filter: the LOG macros ask shouldLog before they
// build a message, so whatever arrives here is queued.
void LoggerThread::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LoggerThread &sink = instance();
    sink.enqueue(type, formatLine(type, context, message));
    // Qt ends the process after a fatal message: write the line before that happens.
    if (type == QtFatalMsg)
        sink.flush();
}

void LoggerThread::enqueue(QtMsgType type, QString line)
{
    QMutexLocker lock(&m_mutex);
    m_queue.push_back(Entry{type, std::move(line)});
    m_wake.wakeOne();
}

void LoggerThread::flush()
{
    // The sink's own thread would wait for itself here.
    if (!isRunning() || QThread::currentThread() == this)
        return;
    QMutexLocker lock(&m_mutex);
    // An empty queue is not enough: the entry that run took out last may still be on its way to
    // the file, which m_writing shows.
    while (!m_stopping && (!m_queue.empty() || m_writing))
        m_drained.wait(&m_mutex);
}

void LoggerThread::run()
{
    for (;;) {
        Entry entry;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.empty() && !m_stopping) {
                m_drained.wakeAll();
                m_wake.wait(&m_mutex);
            }
            // Lines queued before the exit still reach the file: the last ones tell most about a shutdown.
            if (m_queue.empty())
                break;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            m_writing = true;
        }
        // Runs unlocked, so emitting threads do not wait for the disk, and a Qt message raised
        // during the write can be queued without a deadlock.
        echo(entry);
        write(entry);
        QMutexLocker lock(&m_mutex);
        m_writing = false;
        if (m_queue.empty())
            m_drained.wakeAll();
    }
    QMutexLocker lock(&m_mutex);
    m_drained.wakeAll();
}

void LoggerThread::echo(const Entry &entry)
{
    const QByteArray text = entry.line.toLocal8Bit();
    if (const char *colour = loggerConsoleColour(entry.type))
        std::fprintf(stdout, "%s%s\033[0m\n", colour, text.constData());
    else
        std::fprintf(stdout, "%s\n", text.constData());
    std::fflush(stdout);
}

void LoggerThread::write(const Entry &entry)
{
    const QString path = logFilePath();
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const qint64 lineSize = entry.line.toUtf8().size();
    // With 999,950 bytes in the file a 50-byte line is still appended, while a 51-byte line
    // rotates first. The line end is not counted.
    if (QFileInfo(path).size() + lineSize > maximumFileSize)
        rotate(path);
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream << entry.line << '\n';
}

void LoggerThread::rotate(const QString &logFilePath)
{
    // Counts the backups from number 1 up to the first gap; files beyond a gap stay where they
    // are.
    int existing = 0;
    while (existing < backupCount && QFile::exists(loggerBackupPath(logFilePath, existing + 1)))
        ++existing;
    // With all five present this is 4: 4 replaces 5, the oldest, then 3 becomes 4, down to 1
    // becoming 2. With two present, 2 becomes 3 and 1 becomes 2. Going from the highest number
    // down keeps a backup from being overwritten before it has moved.
    const int shifted = qMin(existing, backupCount - 1);
    for (int number = shifted; number >= 1; --number) {
        const QString from = loggerBackupPath(logFilePath, number);
        const QString to = loggerBackupPath(logFilePath, number + 1);
        // QFile::rename does not overwrite an existing file, so the target has to go first.
        QFile::remove(to);
        if (!QFile::rename(from, to))
            std::fprintf(stderr, "Log: could not rename backup %s to %s", qPrintable(from), qPrintable(to));
    }
    const QString firstBackup = loggerBackupPath(logFilePath, 1);
    QFile::remove(firstBackup);
    if (!QFile::rename(logFilePath, firstBackup))
        std::fprintf(stderr, "Log: could not rename log %s to %s", qPrintable(logFilePath), qPrintable(firstBackup));
}

// An empty result means there is no data folder; write then skips the file and the line is only
// echoed.
QString LoggerThread::logFilePath()
{
    const QString folder = appDataLocation();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + logFileName;
}

bool shouldLog(const char *category)
{
    const LoggerThread &sink = LoggerThread::instance();
    return sink.enabled() && !sink.isFiltered(QString::fromLatin1(category));
}

} // namespace App
