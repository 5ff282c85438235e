#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class QIODevice;

// Frames automation messages on a device: the payload's byte count in ASCII decimal, a line feed,
// then the payload. A malformed or oversized header closes the device.
class Protocol : public QObject
{
    Q_OBJECT

public:
    // Frames above this size are refused instead of being buffered without end.
    static constexpr qint64 maximumPayloadSize = 64 * 1024 * 1024;
    // Longest header line accepted: the digits of the largest size, a carriage return and the line feed.
    static constexpr qint64 maximumHeaderLength = 32;

    explicit Protocol(QObject *parent = nullptr);

    void setDevice(QIODevice *device);
    QIODevice *device() const;
    QByteArray takeNextMessage();
    bool writeFrame(const QByteArray &payload);
    void close();

signals:
    void messageReceived();

public slots:
    void onReadyRead();

private:
    void refuseHeader(const QByteArray &line);

    QPointer<QIODevice> m_device;
    qint64 m_pendingSize = 0;
    QList<QByteArray> m_messages;
};
