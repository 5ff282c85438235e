#pragma once

#include <QFile>
#include <QObject>
#include <QTextStream>

class PickHandler;
class QEvent;

// Pick mode: every mouse press made with Shift and Control held is described into a new log
// file "pickLog-{uuid}.txt" in the automation output folder.
class Pick : public QObject
{
public:
    Pick(PickHandler *handler, QObject *parent);
    ~Pick() override;

    // Never consumes the event.
    virtual bool handleEvent(QObject *receiver, QEvent *event);

    QString logFileName() const;

private:
    PickHandler *m_handler;
    QFile m_file;
    QTextStream m_log;
};
