#pragma once
// A link that talks to an in-process simulated box without sockets: every
// packet sent is answered by BoxSim::respond(), and the replies arrive
// when the event loop next runs, as the real links hand theirs over.
#include "link/Link.h"
#include "tools/boxsim/BoxSim.h"

#include <QList>

#include <functional>
#include <memory>

namespace mx {

class SimLink : public Link {
    Q_OBJECT
public:
    // `log` (optional) receives every packet sent and outlives the link.
    explicit SimLink(BoxSim* sim, std::shared_ptr<QList<QByteArray>> log = {}, QObject* parent = nullptr)
        : Link(parent), m_sim(sim), m_sent(log ? std::move(log) : std::make_shared<QList<QByteArray>>())
    {
    }

    Kind kind() const override { return m_kind; }
    bool isOpen() const override { return m_open; }
    bool send(const uint8_t* transmitBuffer) override;
    void close() override { m_open = false; }

    void setKind(Kind k) { m_kind = k; }
    // Replies are not delivered after this many commands (0 = from now on).
    void goSilentAfter(int commands) { m_silentAfter = int(m_sent->size()) + commands; }
    void speak() { m_silentAfter = -1; }
    // Inject a reply as if the box had sent it on its own.
    void inject(const QByteArray& reply);
    // Every reply is passed through this before it is delivered (may drop it: return empty).
    std::function<QByteArray(const QByteArray&)> filter;

    QList<QByteArray> sent() const { return *m_sent; }
    QList<uint32_t> sentCodes() const;
    void clearSent() { m_sent->clear(); }

private:
    BoxSim* m_sim;
    Kind m_kind = Kind::Tcp;
    bool m_open = true;
    int m_silentAfter = -1;
    std::shared_ptr<QList<QByteArray>> m_sent;
};

// Little helpers for tests.
inline uint32_t codeOf(const QByteArray& packet)
{
    const auto* p = reinterpret_cast<const uint8_t*>(packet.constData());
    return packet.size() >= 8 ? uint32_t(p[4]) | (uint32_t(p[5]) << 8) | (uint32_t(p[6]) << 16) | (uint32_t(p[7]) << 24) : 0;
}
inline uint8_t byteOf(const QByteArray& packet, int off) { return uint8_t(packet.at(off)); }

} // namespace mx
