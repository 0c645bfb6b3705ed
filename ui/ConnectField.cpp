#include "ui/ConnectField.h"

#include <QKeyEvent>
#include <QValidator>

#include <algorithm>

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

class ConnectValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        for (const QChar c : input) {
            if (!asciiAlnum(c) && c != QLatin1Char('.') && c != QLatin1Char(':') && c != QLatin1Char('-') &&
                c != QLatin1Char(' '))
                return Invalid;
        }
        return parseConnectTarget(input).ok() ? Acceptable : Intermediate;
    }
};

} // namespace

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
    const int colons = int(s.count(QLatin1Char(':')));
    if (colons > 1) {
        t.error = QStringLiteral("\"%1\" is not an address the box can have: type an IPv4 address or a host name, "
                                 "optionally with \":port\".").arg(s);
        return t;
    }
    if (colons == 1) {
        const int at = int(s.indexOf(QLatin1Char(':')));
        host = s.left(at);
        const QString p = s.mid(at + 1);
        const bool digits = !p.isEmpty() && p.size() <= 5 && std::all_of(p.begin(), p.end(), asciiDigit);
        const uint v = digits ? p.toUInt() : 0;
        if (v < 1 || v > 65535) {
            t.error = QStringLiteral("The port in \"%1\" must be a number from 1 to 65535.").arg(s);
            return t;
        }
        port = quint16(v);
        t.portGiven = true;
    }
    if (!host.isEmpty() &&
        std::all_of(host.begin(), host.end(), [](QChar c) { return asciiDigit(c) || c == QLatin1Char('.'); })) {
        // All digits and dots is meant as an address; the resolver would read
        // "10.1" or "010.0.0.1" as some other address, so only the four
        // decimal octets pass.
        std::array<uint8_t, 4> o{};
        if (!IpAddressEdit::parse(host, &o)) {
            t.error = QStringLiteral("\"%1\" is not an IPv4 address: four numbers from 0 to 255 separated by dots.")
                          .arg(host);
            t.portGiven = false;
            return t;
        }
        t.host = QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]);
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
    return port == defaultPort ? host : QStringLiteral("%1:%2").arg(host).arg(port);
}

ConnectField::ConnectField(QWidget* parent) : IpAddressEdit(parent)
{
    setValidator(new ConnectValidator(this));
    // A full host name and a port.
    setMaxLength(253 + 6);
}

} // namespace mx

namespace mx {

void ConnectField::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        emit entered();
        return;
    }
    IpAddressEdit::keyPressEvent(e);
}

} // namespace mx
