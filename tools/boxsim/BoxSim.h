#pragma once
// A simulated box: listens on a loopback address, takes the tool's 512-byte commands
// from the stream and answers each with one 512-byte reply, keeping its own
// settings image and status blocks. Used by the morvex-boxsim program and,
// in-process, by tests and benchmarks.
//
// Threading: a BoxSim is an ordinary QObject. Construct it on any thread and
// use it only on the thread it lives on (listen() creates the server there).
// tests/support/SimThread runs one on a thread of its own.
//
// Pattern fill (setPatternFill(true), --pattern): every byte of every
// per-window record is
//     patternByte(b, w, i) = (29 * int(b) + 7 * w + 3 * i + 1) mod 256
// where b is the record (mx::Block, file order), w the window and i the byte
// offset inside that window's element, so a test sees each block stored at
// its own place. The scenarios then leave WindowSettings' output state bytes
// at their pattern too.
#include "model/SettingsStore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QHostAddress>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

class QIODevice;
class QTcpServer;

namespace mx {

// The K306 status words, reply bytes 8..55 of the 0x8000 and (on a K306)
// 0x601F replies, all u16 little-endian.
#pragma pack(push, 1)
struct K306State {
    uint16_t link[4];        // 8: output link state, non-zero = active
    uint16_t edidPreset;     // 16
    uint16_t customWidth;    // 18
    uint16_t customHeight;   // 20
    uint16_t outEnable[4];   // 22
    uint16_t spare[4];       // 30
    uint16_t powerOff;       // 38
    uint16_t edidMode;       // 40: 119 user, 32 mixed, 128 copy
    uint16_t inputPresent;   // 42
    uint16_t inputWidth;     // 44
    uint16_t inputHeight;    // 46: bit 15 interlaced (lines per field)
    uint16_t spare2;         // 48
    uint16_t colourSpace;    // 50
    uint16_t bitDepth;       // 52
    uint16_t hdcp;           // 54
};
#pragma pack(pop)
static_assert(sizeof(K306State) == 48);

class BoxSim : public QObject {
    Q_OBJECT
public:
    // Faults. Counts are per connection and restart when setFaults() is
    // called; a negative count or 0 period means "off".
    struct Faults {
        int noAnswerAfter = -1;    // answer the first N commands, then stay silent
        int delayMs = 0;           // hold every reply this long
        int closeAfter = -1;       // close the connection after the N-th reply
        int garbageEvery = 0;      // every K-th reply is 512 bytes without the magic
        bool refuse = false;       // identity byte 8 = 0
        bool noCommitExtra = false;// no unsolicited reply after the last commit
        int statusChangeEvery = 0; // every N-th status request sees changeStatus() first
        bool badChecksum = false;  // firmware end replies carry a wrong sum
        int junkEveryMs = 0;       // send a 512-byte block without the magic this often, answering or not
        int statusEveryMs = 0;     // send a status reply nobody asked for this often, answering or not
        int splitPauseMs = 0;      // write every reply in two parts with this pause between them
        int splitAt = 200;         // ... the first part this many bytes long
        int emptyProbes = 0;       // the next N firmware probes find no channel (counts down)
        // The faults of tools/boxsim/BoxSimFaults.cpp; kFaultTable describes them all.
        int at = -1;               // delay, garbage, split and join hit only the reply to this command (1-based)
        bool join = false;         // a reply is held and written in one write with the next one
        int joinHoldMs = 100;      // ... or, when none follows this soon, with an unasked status reply
        int dropAfter = -1;        // on the N-th command the connection is cut, unanswered
        int rebootAfter = -1;      // on the N-th command the box restarts: cut, deaf for rebootMs, settings kept
        int rebootMs = 1000;
        int warpLimit = -1;        // warp values echoed no farther than this from their centre
    };
    // Name and meaning of every fault option, as --help prints them.
    struct FaultOption {
        const char* name;
        const char* value;  // nullptr: a switch
        const char* meaning;
    };
    static const QList<FaultOption>& faultTable();
    // True while the box is "rebooting": no connections are taken.
    bool rebooting() const { return m_rebooting; }
    int faultHits() const { return m_faultHits; }  // how often a fault of setFaults() has struck

    static constexpr uint32_t kDefaultFirmware = 231017;
    static constexpr uint8_t kDefaultModelFlags = 0x14;

    explicit BoxSim(QObject* parent = nullptr);
    ~BoxSim() override;

    // ---- network
    bool listen(quint16 port = 0);  // on the bind address; 0 = ephemeral
    // The loopback address to listen on (default 127.0.0.1); false, and
    // nothing changed, for any address outside 127.0.0.0/8.
    bool setBindAddress(const QHostAddress& address);
    QHostAddress bindAddress() const { return m_bindAddress; }
    quint16 port() const;
    QString errorString() const { return m_error; }
    bool hasClient() const { return m_client != nullptr; }
    void dropClient();              // closes the current connection
    // Serves the host at the other end of an open USB port (a
    // HidGadgetPort) instead of listening. A USB box cannot hang up: where
    // the TCP box closes its connection, the port only forgets what it
    // held, and a restarting box drops what arrives until it is up again.
    void serveUsb(QIODevice* port);

    // ---- configuration
    // Sets the model bits and returns the settings image to that model's
    // defaults (or to the pattern): OverlapCentre 1800 for the classes 0x20
    // and 0x80 without 0x10, else 2560.
    void setModelFlags(uint8_t flags);
    uint8_t modelFlags() const { return m_store.modelFlags; }
    void setFirmwareVersion(uint32_t yymmdd) { m_store.firmwareVersion = yymmdd & 0xFFFFFF; }
    void setModelCode(const QByteArray& text);  // at most 32 bytes kept
    void setK306(bool on) { m_k306 = on; }
    bool isK306() const { return m_k306; }
    void setPatternFill(bool on);
    void setChannelMask(uint8_t mask) { m_channelMask = mask; }
    // A box in its loader (the USB kind-1 family): only the firmware
    // commands and the reboot are answered, everything else is ignored.
    void setFirmwareOnly(bool on) { m_firmwareOnly = on; }
    bool firmwareOnly() const { return m_firmwareOnly; }
    // The firmware commands 17..23 and 144..147.
    static bool isFirmwareCommand(uint32_t code);
    void setFaults(const Faults& f);
    const Faults& faults() const { return m_faults; }
    // Returns the whole image to the model's defaults (or the pattern).
    void resetImage();

    // Status scenarios: default, nosignal, interlaced, hdcp-yuv420-10,
    // hbr-hdr, rate599, nooutput. False (and nothing changed) for an unknown name.
    bool setScenario(const QString& name);
    QString scenario() const { return m_scenario; }
    static QStringList scenarioNames();
    // Changes something the status reply reports (the active window's
    // volume), so a polling tool starts a re-read.
    void changeStatus();

    // ---- state
    // The settings image (records byte-exact), the identity, and the status
    // blocks: windowStatus/windowStatus2 (0x6002), inputStatus (0x601F; kept
    // consistent with windowStatus by the scenarios). BoxWindowSettings is
    // the image's own WindowSettings.
    SettingsStore& store() { return m_store; }
    const SettingsStore& store() const { return m_store; }
    K306State& k306() { return m_k306State; }
    uint16_t cursorPoint(int w) const { return m_cursor[w & 3]; }
    // What the box draws for the blend page: the marker of window w and
    // whether edge blending is on.
    bool blendMarkerShown(int w) const { return m_blendMarker[size_t(w & 3)] != 0; }
    bool edgeBlending() const { return m_edgeBlending; }
    QByteArray firmwareImage(int kind) const;  // 0 main, 1 loader, 2 large: what has been received
    // The network configuration in effect. A new one (0x6020) is stored at
    // once and reported by the identity reply, but takes effect only at the
    // box's next start (a reboot or a factory reset).
    const uint8_t* networkInUse() const { return m_networkInUse; }

    // ---- traffic
    // Commands and log lines are kept in memory for received() and
    // logLines() while recording is on (the default; a long-running program
    // turns it off and logs to a file).
    void setRecording(bool on) { m_recording = on; }
    QList<QByteArray> received() const { return m_received; }
    QStringList logLines() const { return m_log; }
    void clearLog();
    bool setLogFile(const QString& path);  // every log line also goes there
    void setEcho(bool toStderr) { m_echo = toStderr; }

    // Processes one 512-byte command as the box would and returns its
    // replies (usually one; none for a reboot). The faults of the connection
    // (no answer, delay, close, garbage) are not applied here.
    QList<QByteArray> respond(const QByteArray& command);

    // ---- helpers shared with tests
    static uint8_t patternByte(Block b, int window, int offset)
    {
        return uint8_t((29 * int(b) + 7 * window + 3 * offset + 1) & 0xFF);
    }
    // The inverse of FormatSignedField ("9xxx" = -1000..-1999). False for a
    // field that FormatSignedField cannot produce.
    static bool parseSignedField(const char field[4], int32_t* value);

signals:
    // Emitted after the command has been applied to the image.
    void commandReceived(const QByteArray& command);
    void replySent(const QByteArray& reply);
    void clientConnected();
    void clientDisconnected();
    void logLine(const QString& line);

private:
    struct Pending {
        QByteArray data;
        qint64 due;
        bool closeAfter;
    };
    struct FirmwareAcc {
        QByteArray image;
        uint32_t declared = 0;
    };

    void onNewConnection();
    void takeNextClient();
    void takeClient(QIODevice* client, const QString& who);
    void closeClient(bool graceful);
    void onReadyRead();
    void onClientGone();
    void handleCommand(const QByteArray& command);
    void queueReply(QByteArray reply, bool closeAfter, bool hit = true);
    // BoxSimFaults.cpp: the faults that act on a command's replies or on the connection.
    bool faultHitsReply() const;
    bool connectionFault(uint32_t code);  // true when the command must not be answered
    void sendReplies(QList<QByteArray> replies, bool closeNow);
    void flushJoin(const QByteArray& next);
    void reboot();
    void flushDue();
    void restartFaultTimers();
    void sendUnasked(bool junk);
    void writeOut(const QByteArray& reply, bool closeAfter);
    void log(const QString& line);
    void logPacket(const char* dir, const QByteArray& p);

    // command handlers; each fills `r` (a copy of the command with the reply header)
    void identify(uint8_t* r);
    void readIdentity(uint8_t* r);
    void readStatus(uint8_t* r);
    void statusPoll(uint8_t* r);
    // The K306: its status words, its panel commands (true when the
    // mnemonic was one of them) and its state fresh from the factory.
    void k306Status(uint8_t* r);
    bool k306Setting(const QByteArray& mnemonic, int32_t v);
    void resetK306();
    void readWarpHalf(const uint8_t* c, uint8_t* r);
    void readWarpTypes(uint8_t* r);
    void readGridLevels(const uint8_t* c, uint8_t* r);
    void setting(const uint8_t* c);
    void applyMnemonic(const QByteArray& mnemonic, int32_t v, bool upper);
    void windowParam(const uint8_t* c);
    // PIP side: the layout mnemonics and the sub-window parameters.
    bool pipSetting(const QByteArray& mnemonic, int32_t v);
    void pipWindowParam(const uint8_t* c);
    uint8_t inputCodeOfItem(int32_t item) const;
    // Blend side: the blend mnemonics (and "EBC"), the marker.
    bool blendSetting(const QByteArray& mnemonic, int32_t v);
    void blendMarker(const uint8_t* c);
    void warpWindowParam(int w, const uint8_t* c);
    void cursor(const uint8_t* c);
    void rawGridLevel(const uint8_t* c);
    void blendPoint(uint32_t code, const uint8_t* c);
    void warpValue(uint32_t code, const uint8_t* c, uint8_t* r);
    // A warp value as the box takes it: within its range around `centre` (0..2 x centre).
    uint16_t warpTaken(int value, int centre) const;
    bool blockWrite(const uint8_t* c);
    bool commitIsLast(const uint8_t* c) const;
    void network(const uint8_t* c);
    void startNetwork();
    // EDID mnemonics (port + E/W/V/R); false when m is none of them.
    bool edidSetting(const QByteArray& m, int32_t v);
    void firmware(uint32_t code, const uint8_t* c, uint8_t* r);
    void malformed(const QString& what);

    void fillDefaults();
    void fillPattern();
    void saveProfile(int n);
    void loadProfile(int n);
    int activeWindow() const;
    int outputTimingCode(int tag) const;

    SettingsStore m_store;
    K306State m_k306State{};
    bool m_k306 = false;
    bool m_pattern = false;
    uint8_t m_channelMask = 0x0F;
    bool m_firmwareOnly = false;
    QString m_scenario = QStringLiteral("default");
    Faults m_faults;
    std::array<uint16_t, kWindows> m_cursor{};
    std::array<uint8_t, kWindows> m_blendMarker{};
    bool m_edgeBlending = true;
    std::array<std::unique_ptr<SettingsStore>, 10> m_profiles;
    uint8_t m_networkInUse[16] = {};
    std::array<FirmwareAcc, 3> m_fw;

    QTcpServer* m_server = nullptr;
    QHostAddress m_bindAddress{QHostAddress::LocalHost};
    QIODevice* m_client = nullptr;  // a QTcpSocket, or m_usb
    QIODevice* m_usb = nullptr;
    QByteArray m_inbox;
    QString m_error;
    int m_faultCommands = 0;    // commands since the connection or setFaults()
    int m_faultReplies = 0;     // replies since the connection or setFaults()
    int m_statusPolls = 0;
    bool m_closing = false;
    QQueue<Pending> m_pending;
    QTimer m_delayTimer;
    QTimer m_junkTimer;
    QTimer m_statusTimer;
    QTimer m_joinTimer;
    QByteArray m_joinHeld;
    bool m_rebooting = false;
    int m_faultHits = 0;
    QElapsedTimer m_clock;

    QList<QByteArray> m_received;
    QStringList m_log;
    std::unique_ptr<QFile> m_logFile;
    bool m_echo = false;
    bool m_recording = true;
};

} // namespace mx
