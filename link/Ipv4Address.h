#pragma once
// An IPv4 address as the scanner and its callers pass it around: a number in
// host order that prints as dotted quads. The window links no network module
// of its own, so addresses stay this small.
#include <QString>
#include <QtGlobal>

namespace mx {

class Ipv4Address {
public:
    Ipv4Address() = default;
    explicit Ipv4Address(quint32 hostOrder) : m_value(hostOrder), m_valid(true) {}
    // "A.B.C.D" only; anything else gives a null address.
    explicit Ipv4Address(const QString& dotted);

    bool isNull() const { return !m_valid; }
    quint32 toIPv4Address() const { return m_value; }
    QString toString() const;
    bool operator==(const Ipv4Address& o) const { return m_valid == o.m_valid && m_value == o.m_value; }
    bool operator!=(const Ipv4Address& o) const { return !(*this == o); }

private:
    quint32 m_value = 0;
    bool m_valid = false;
};

// "A.B.C.D" into a host-order number; false for anything else (no names, no
// short forms, no leading signs).
bool parseDottedQuad(const QString& text, quint32* out);

} // namespace mx
