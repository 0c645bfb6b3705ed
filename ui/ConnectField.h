#pragma once
// The address field of the connection group: an IPv4 address or a host
// name, either with ":port". The parsing (link/HostAddress) is a pure
// function, so the window, the remembered settings, the command line and the
// tests share one reading of the text.
#include "link/HostAddress.h"
#include "ui/Widgets.h"

#include <QString>

namespace mx {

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
