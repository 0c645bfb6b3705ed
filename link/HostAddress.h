#pragma once
// Where a box is: an address or a host name, optionally with a port, as the
// window's address field, the remembered settings, the command line, its
// environment and hosts files all take it. One reading for all of them, so
// that the same text never reaches two different boxes.
#include <QString>
#include <QtGlobal>

namespace mx {

struct ConnectTarget {
    QString host;       // normalised: "a.b.c.d" without leading zeros, an IPv6 address, or the name as typed
    quint16 port = 8;
    bool portGiven = false;
    QString error;      // not empty: the text is not an address; host and port are unset
    bool ok() const { return error.isEmpty(); }
};

// Reads "host", "host:port", "a.b.c.d", "a.b.c.d:port", an IPv6 address, or
// "[IPv6]:port" (surrounding blanks ignored); the port is defaultPort when
// none is typed. Numbers are four decimal octets (leading zeros read as
// decimal); a text that ends in a number in any other form ("127.8",
// "2130706440", "127.0.0.0x8") is refused, never read the way the C
// library's resolver would read it.
ConnectTarget parseConnectTarget(const QString& text, quint16 defaultPort = 8);

// The text that shows a target: ":port" only when it differs from
// defaultPort (an IPv6 address then in brackets).
QString connectText(const QString& host, quint16 port, quint16 defaultPort = 8);

// True when a host text is meant as a number (its last label starts with a
// digit, as no host name's top label does): it must then be an address.
bool looksNumeric(const QString& host);

} // namespace mx
