#include "automation/Protocol.h"

#include <QDebug>
#include <QIODevice>

#include <algorithm>

Protocol::Protocol(QObject *parent)
    : QObject(parent)
{
}

void Protocol::setDevice(QIODevice *device)
{
    if (m_device)
        disconnect(m_device, &QIODevice::readyRead, this, &Protocol::onReadyRead);
    m_device = device;
    m_pendingSize = 0;
    if (device)
        connect(device, &QIODevice::readyRead, this, &Protocol::onReadyRead);
}

QIODevice *Protocol::device() const
{
    return m_device;
}

QByteArray Protocol::takeNextMessage()
{
    return m_messages.isEmpty() ? QByteArray() : m_messages.takeFirst();
}

bool Protocol::writeFrame(const QByteArray &payload)
{
    if (!m_device || !m_device->isOpen())
        return false;
    const QByteArray frame = QByteArray::number(payload.size()) + '\n' + payload;
    return m_device->write(frame) == frame.size();
}

void Protocol::close()
{
    if (m_device)
        m_device->close();
}

void Protocol::refuseHeader(const QByteArray &line)
{
    qDebug() << QStringLiteral("Error while reading frame header: %1").arg(QString::fromLatin1(line));
    m_pendingSize = 0;
    close();
}

void Protocol::onReadyRead()
{
    // The device may be closed by a slot connected to messageReceived, hence the checks per turn.
    while (m_device && m_device->isOpen()) {
        if (m_pendingSize == 0) {
            if (!m_device->canReadLine()) {
                // A header longer than any valid one will never end well; refuse it now rather
                // than buffering whatever the peer keeps sending.
                if (m_device->bytesAvailable() > maximumHeaderLength)
                    refuseHeader(m_device->peek(maximumHeaderLength));
                return;
            }
            const QByteArray line = m_device->readLine(maximumHeaderLength + 1);
            if (!line.endsWith('\n')) {
                refuseHeader(line);
                return;
            }
            // Digits and the line feed, nothing else: the number parser would stop at a NUL or
            // skip white space and take what it read so far for the size.
            const QByteArray digits = line.left(line.size() - 1);
            const bool onlyDigits = !digits.isEmpty()
                && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            bool ok = false;
            const qint64 size = onlyDigits ? digits.toLongLong(&ok) : 0;
            if (!ok || size <= 0 || size > maximumPayloadSize) {
                refuseHeader(line);
                return;
            }
            m_pendingSize = size;
        }
        if (m_device->bytesAvailable() < m_pendingSize)
            return;
        m_messages.append(m_device->read(m_pendingSize));
        m_pendingSize = 0;
        emit messageReceived();
    }
}
