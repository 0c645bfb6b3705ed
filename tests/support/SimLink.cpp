/*
 * Answers each sent packet from the simulator in process. Replies are handed over on a later
 * event-loop pass, after any filter has run.
 */
#include "tests/support/SimLink.h"

#include "protocol/Codes.h"

#include <QTimer>

namespace mx {

bool SimLink::send(const uint8_t* transmitBuffer)
{
    if (!m_open)
        return false;
    // The byte before the packet is skipped, and kTcpPacketSize bytes are logged.
    const QByteArray packet(reinterpret_cast<const char*>(transmitBuffer + 1), kTcpPacketSize);
    m_sent->append(packet);
    // When silent, the packet is still logged and send reports success. After goSilentAfter(2)
    // with 10 logged, packets 11 and 12 are answered and 13 is not.
    if (m_silentAfter >= 0 && m_sent->size() > m_silentAfter)
        return true;
    const QList<QByteArray> replies = m_sim->respond(packet);
    for (const QByteArray& r : replies)
        inject(r);
    return true;
}

void SimLink::inject(const QByteArray& reply)
{
    QByteArray r = filter ? filter(reply) : reply;
    if (r.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, r] {
        // A reply that is due after close() is dropped.
        if (m_open)
            emit packetReceived(r);
    });
}

QList<uint32_t> SimLink::sentCodes() const
{
    QList<uint32_t> codes;
    for (const QByteArray& p : *m_sent)
        codes.append(codeOf(p));
    return codes;
}

} // namespace mx
