#pragma once
// What a command unit of the command-line tool needs from the shared
// runner: the engine, the connection to the box and the two output streams.
#include <QStringList>
#include <QTextStream>

namespace mx {

class Session;

namespace cli {
// Exit statuses.
constexpr int kOk = 0, kBoxError = 1, kUsage = 2;
} // namespace cli

class CliBox {
public:
    virtual ~CliBox() = default;
    virtual Session& session() = 0;
    // Connects and waits for the read-out after connecting; false (with a
    // message on err) when the box could not be reached or failed.
    virtual bool open() = 0;
    // Waits until the engine is idle again; false when the box failed.
    virtual bool settle() = 0;
    // The user's disconnect (tidy-up and pending network configuration included).
    virtual void close() = 0;
    // How long to wait for a reply the engine does not wait for itself.
    virtual int timeoutMs() const = 0;
    virtual QTextStream& out() = 0;
    virtual QTextStream& err() = 0;
};

// profile load N | profile save N (N 1..10)
int cmdProfile(CliBox& box, const QStringList& words);
// network dhcp | network static IP MASK GATEWAY
int cmdNetwork(CliBox& box, const QStringList& words);
// Their lines of the usage text.
QString profileUsage();
QString networkUsage();

} // namespace mx
