#include "link/Ipv4Address.h"

#include <QStringList>

namespace mx {

bool parseDottedQuad(const QString& text, quint32* out)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 v = 0;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int n = p.toInt();
        // Three digits can still reach 999, so the range is checked here.
        if (n > 255)
            return false;
        v = (v << 8) | quint32(n);
    }
    *out = v;
    return true;
}

Ipv4Address::Ipv4Address(const QString& dotted)
{
    m_valid = parseDottedQuad(dotted.trimmed(), &m_value);
    if (!m_valid)
        m_value = 0;
}

QString Ipv4Address::toString() const
{
    if (!m_valid)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_value >> 24)
        .arg((m_value >> 16) & 0xFF)
        .arg((m_value >> 8) & 0xFF)
        .arg(m_value & 0xFF);
}

} // namespace mx
