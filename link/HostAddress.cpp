/*
 * Turns the text given for a box into a ConnectTarget with a normalised host and a port, or an
 * error message, and formats a host and port back into text. parseConnectTarget picks the form
 * from the first character and the number of colons: a leading bracket means IPv6 with an optional
 * port, two or more colons a bare IPv6 address, one colon host:port. The host part then goes to
 * parseDottedQuad when it looks numeric, or else to validHostName. IPv6 text is normalised by a
 * round trip through inet_pton and inet_ntop.
 */
#include "link/HostAddress.h"

#include "link/Ipv4Address.h"

#include <QStringList>

#include <algorithm>

#include <arpa/inet.h>

namespace mx {

namespace {

bool asciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool asciiAlnum(QChar c)
{
    return asciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// A host name of at most 253 characters, labels of 1..63 letters, digits and
// hyphens that neither start nor end with a hyphen; one final dot allowed.
bool validHostName(QString name)
{
    // The trailing dot is dropped before the length check, so "box.local." is measured as
    // "box.local".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& l : labels) {
        if (l.isEmpty() || l.size() > 63 || !asciiAlnum(l.front()) || !asciiAlnum(l.back()))
            return false;
        for (const QChar c : l) {
            if (!asciiAlnum(c) && c != QLatin1Char('-'))
                return false;
        }
    }
    return true;
}

// The IPv6 address in its usual short form; empty when the text is none.
QString ipv6Text(const QString& text)
{
    in6_addr a{};
    // 45 characters is INET6_ADDRSTRLEN less its terminating zero, the longest form inet_ntop
    // writes; longer text is refused before any conversion.
    if (text.isEmpty() || text.size() > 45 || ::inet_pton(AF_INET6, text.toLatin1().constData(), &a) != 1)
        return QString();
    char out[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET6, &a, out, sizeof out))
        return QString();
    return QString::fromLatin1(out);
}

bool readPort(const QString& p, quint16* port)
{
    // At most five digits keeps toUInt from overflowing: "080" gives 80, while "0" and "65536"
    // fail the range check.
    const bool digits = !p.isEmpty() && p.size() <= 5 && std::all_of(p.begin(), p.end(), asciiDigit);
    const uint v = digits ? p.toUInt() : 0;
    if (v < 1 || v > 65535)
        return false;
    *port = quint16(v);
    return true;
}

} // namespace

bool looksNumeric(const QString& host)
{
    QString h = host;
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    // Without a dot lastIndexOf gives -1, so mid(0) takes the whole text: "box7" is not numeric,
    // but "10.1" ends in "1" and is.
    const int dot = int(h.lastIndexOf(QLatin1Char('.')));
    const QString last = h.mid(dot + 1);
    return !last.isEmpty() && asciiDigit(last.front());
}

ConnectTarget parseConnectTarget(const QString& text, quint16 defaultPort)
{
    ConnectTarget t;
    const QString s = text.trimmed();
    if (s.isEmpty()) {
        t.error = QStringLiteral("Type the address of the box, for example 192.168.0.100 or box-7.local:8.");
        return t;
    }
    QString host = s;
    quint16 port = defaultPort;
    // Built once because the bracket branch and the host:port branch both report it.
    const QString portError = QStringLiteral("The port in \"%1\" must be a number from 1 to 65535.").arg(s);
    if (s.startsWith(QLatin1Char('['))) {
        // "[IPv6]" or "[IPv6]:port"
        const int close = int(s.indexOf(QLatin1Char(']')));
        // Without a closing bracket the host stays empty, which leads to the bracket error below.
        const QString rest = close < 0 ? QString() : s.mid(close + 1);
        t.host = close < 0 ? QString() : ipv6Text(s.mid(1, close - 1));
        if (t.host.isEmpty()) {
            t.error = QStringLiteral("\"%1\" is not an IPv6 address in brackets.").arg(s);
            return t;
        }
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')) || !readPort(rest.mid(1), &port)) {
                // The host is cleared so that a failed target carries only its error.
                t.host.clear();
                t.error = portError;
                return t;
            }
            t.portGiven = true;
        }
        t.port = port;
        return t;
    }
    const int colons = int(s.count(QLatin1Char(':')));
    // With two or more colons a port could not be told apart from the last group, so none is read.
    if (colons > 1) {
        // An IPv6 address without a port.
        t.host = ipv6Text(s);
        if (t.host.isEmpty())
            t.error = QStringLiteral("\"%1\" is not an address the box can have: type an IPv4 address or a host name, "
                                     "optionally with \":port\" (an IPv6 address with a port in brackets).").arg(s);
        t.port = port;
        return t;
    }
    if (colons == 1) {
        const int at = int(s.indexOf(QLatin1Char(':')));
        // For example "box-7.local:8" gives host "box-7.local" and port 8; ":8" leaves an empty
        // host, which validHostName refuses.
        host = s.left(at);
        if (!readPort(s.mid(at + 1), &port)) {
            t.error = portError;
            return t;
        }
        t.portGiven = true;
    }
    // The second test catches digit-and-dot texts whose last label is empty, such as "1.2..", so
    // they too get the address error.
    if (looksNumeric(host) || (!host.isEmpty() && std::all_of(host.begin(), host.end(), [](QChar c) {
                                   return asciiDigit(c) || c == QLatin1Char('.');
                               }))) {
        // A number is meant as an address; the resolver would read "10.1",
        // "2130706440" or "010.0.0.1" as some other address, so only the
        // four decimal octets pass (one dot at the end forgiven, as the
        // address fields show it).
        QString dotted = host;
        if (dotted.endsWith(QLatin1Char('.')))
            dotted.chop(1);
        quint32 v = 0;
        if (!parseDottedQuad(dotted, &v)) {
            t.error = QStringLiteral("\"%1\" is not an IPv4 address: four numbers from 0 to 255 separated by dots.")
                          .arg(host);
            // The port flag is reset so that a refused target reports no port either.
            t.portGiven = false;
            return t;
        }
        t.host = Ipv4Address(v).toString();
    } else if (validHostName(host)) {
        t.host = host;
    } else {
        t.error = QStringLiteral("\"%1\" is not a host name: letters, digits and hyphens, in parts separated by dots.")
                      .arg(host);
        t.portGiven = false;
        return t;
    }
    t.port = port;
    return t;
}

QString connectText(const QString& host, quint16 port, quint16 defaultPort)
{
    if (port == defaultPort)
        return host;
    // Only IPv6 hosts contain a colon here; the brackets keep the port apart, e.g. "fe80::1" with
    // port 9 gives "[fe80::1]:9".
    const QString shown = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1:%2").arg(shown).arg(port);
}

} // namespace mx
