#pragma once
// The address field of the connection group: an IPv4 address or a host
// name, either with ":port". The parsing is a pure function so the window,
// the remembered settings and the tests share one reading of the text.
#include "ui/Widgets.h"

#include <QString>

namespace mx {

struct ConnectTarget {
    QString host;       // normalised: "a.b.c.d" without leading zeros, or the name as typed
    quint16 port = 8;
    bool portGiven = false;
    QString error;      // not empty: the text is not an address; host and port are unset
    bool ok() const { return error.isEmpty(); }
};

// Reads "host", "host:port", "a.b.c.d" or "a.b.c.d:port" (surrounding blanks
// ignored); the port is defaultPort when none is typed.
ConnectTarget parseConnectTarget(const QString& text, quint16 defaultPort = 8);

// The text that shows a target in the field: ":port" only when it differs
// from defaultPort.
QString connectText(const QString& host, quint16 port, quint16 defaultPort = 8);

// The connection field: takes what parseConnectTarget reads, refuses other
// characters as they are typed. Enter emits entered() whatever the text, so
// a wrong address gets its message instead of a silent key.
class ConnectField : public IpAddressEdit {
    Q_OBJECT
public:
    explicit ConnectField(QWidget* parent = nullptr);

signals:
    void entered();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace mx
