#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <QtGlobal>

#include <atomic>
#include <deque>

namespace App {

// The process-wide log sink. It is Qt's message handler: every message becomes one line that the
// emitting thread queues; a low-priority thread echoes it to the console and appends it to
// "log.txt" in the data folder, rotated into five backups.
class LoggerThread : public QThread
{
public:
    static LoggerThread &instance();

    bool enabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    bool isFiltered(const QString &category) const;

    // log.txt.5 down to log.txt, oldest first; missing files are skipped.
    QString readAll() const;

    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // The line the sink writes for a message, without the line end.
    static QString formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static constexpr qint64 maximumFileSize = 1000000;
    static constexpr int backupCount = 5;

    // Moves log.txt to log.txt.1 and the backups one number up; the caller holds no lock.
    static void rotate(const QString &logFilePath);

    // Waits until every queued line has been written; for tests and the fatal path.
    void flush();

protected:
    void run() override;

private:
    LoggerThread();
    ~LoggerThread() override;

    struct Entry
    {
        QtMsgType type;
        QString line;
    };

    void enqueue(QtMsgType type, QString line);
    void write(const Entry &entry);
    static void echo(const Entry &entry);
    static QString logFilePath();

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_drained;
    std::deque<Entry> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    std::atomic<bool> m_enabled{true};
    QStringList m_mutedCategories;
    QString m_onlyCategory;
};

// True when a module may write a message of the category: logging is on and the category is not filtered.
bool shouldLog(const char *category);

} // namespace App
