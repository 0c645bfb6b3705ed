#pragma once
// What the window remembers between runs: the link chosen last, the box's
// address and port, the window's place, the folders of setting files and
// whether the log holds every packet.
// Nothing secret is kept here.
#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QSettings;

namespace mx {

struct Remembered {
    bool tcp = false;            // Ethernet was the link of the last connection
    QString host;                // empty: nothing remembered (the field keeps its default)
    QString usbBox;              // the device node of the box on USB chosen last
    quint16 port = 8;
    bool hasPos = false;
    QPoint pos;                  // outer top-left corner of the window
    QString settingsFolder;      // where Save/Load Setting looked last
    QString firmwareFolder;      // where a firmware image was chosen last
    QStringList history;         // the boxes reached last ("host" or "host:port"), newest first
    static constexpr int kHistorySize = 10;
    bool tracePackets = false;   // the log holds every packet in hex

    // Values that do not read back as what the window writes are dropped.
    static Remembered read(QSettings& s);
    // The keys and values written back.
    QMap<QString, QVariant> entries() const;
};

// The remembered values the window's parts share, and the settings they are
// kept in: each part changes its own fields and saves. Without settings
// nothing is kept.
class RememberedKeeper {
public:
    Remembered values;

    // s outlives the window; what it remembers replaces the values.
    void use(QSettings* s)
    {
        m_settings = s;
        if (s)
            values = Remembered::read(*s);
    }
    bool keeping() const { return m_settings != nullptr; }
    // Writes the values whole or not at all: a file that cannot be written
    // keeps what it held, and the failure is told once until a save works.
    void save() const;
    std::function<void(const QString&)> onFailure;

private:
    QSettings* m_settings = nullptr;
    mutable bool m_failing = false;
};

} // namespace mx
