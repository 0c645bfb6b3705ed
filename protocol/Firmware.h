#pragma once
// The firmware transfer: the start (file checks, form, first step), the
// images as streams sent in 256-byte chunks, and the steps of the standard
// (201..205), loader (230..233), combined (250..253, then 202..) and large
// multi-channel (300..304) transfers. Kind-1 boxes run the same steps with
// the differences of their own handler (Kind1Handler.cpp).
#include "model/FirmwareFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

namespace mx {

class Session;
class FirmwareUi;

class FirmwareTransfer : public QObject {
    Q_OBJECT
public:
    explicit FirmwareTransfer(Session& s);

    enum class Outcome {
        None,           // nothing started yet
        Running,
        Done,           // the box confirmed the checksum
        Checked,        // "Check Only": the channels were shown, nothing sent
        ChecksumError,  // "Process Error!!" / "Process Error [BL]!!"
        BoardNotFound,
        Stopped,        // the link went down or the box fell silent
    };
    enum class StartResult { Started, FileRefused, NotStarted };

    // The start button: checks and reads the file, chooses the form for
    // the current DeviceKind and runs the first step at once. Messages go
    // through the session's front end.
    StartResult start(const QString& path);
    Outcome outcome() const;
    bool running() const;

    // The images and their sums (MainImage, LoaderImage, ImageChecksum, LoaderChecksum).
    const QByteArray& mainImage() const { return m_main; }
    const QByteArray& loaderImage() const { return m_loader; }
    uint32_t imageChecksum() const { return m_mainSum; }
    uint32_t loaderChecksum() const { return m_loaderSum; }
    uint8_t channelMask() const { return m_channelMask; }
    int probeRetries() const { return m_retries; }

    // The colour of the progress bar by index (0x00BBGGRR).
    static uint32_t progressColour(int index);
    // "Process Done!! [ Ns ]".
    static QString doneText(qint64 elapsedMs);

    // Runs one transfer step as the handler of `kind` does it (0 and 3 share
    // the kind-0 steps). Steps that the kind does not have are ignored.
    void step(uint32_t step, int kind);
    static bool isKind0Step(uint32_t step);
    static bool isKind1Step(uint32_t step);

signals:
    // The transfer ended (success, error, check only, or the link went).
    void finished(mx::FirmwareTransfer::Outcome outcome);
    // A transfer of the file began (its checks passed).
    void started(const QString& path);
    // The bar moved: the whole percent it shows.
    void progressed(int percent);

private:
    FirmwareUi& fui();
    void setRange(qint64 size);
    void showBar();
    void barTo(qint64 position, bool oneDecimal = false);
    void barToMax();
    void setColour(int index);
    // Clears (or not) the buffer, writes code and u32 at 8, sends, then sets the step if sent.
    bool sendSized(uint32_t code, uint32_t size, uint32_t next, bool clear = true);
    // One chunk of an image stream; true when the stream's end was reached.
    bool sendChunk(uint32_t code, const QByteArray& image, qint64& position, bool clear);
    void chunkStep(uint32_t code, const QByteArray& image, qint64& position, bool clear, uint32_t next,
                   bool oneDecimal);
    // End states.
    void finish(Outcome o);
    void restoreControls(bool startEnabled);
    void successEnd(bool reboot);
    void errorEnd(const QString& prefix, const QString& values, Outcome o);
    void probe(bool clear);
    void onProbeReply(int kind);
    void largeEnd(int kind);
    void loaderEnd(uint32_t step, int kind);
    void memoTime();

    Session& m_s;
    QByteArray m_main, m_loader;
    qint64 m_mainPos = 0, m_loaderPos = 0;
    uint32_t m_mainSum = 0, m_loaderSum = 0;
    uint8_t m_channelMask = 0;
    int m_retries = 0;
    QElapsedTimer m_started;
    qint64 m_min = 0, m_max = 100, m_pos = 0;
    QString m_text = QStringLiteral("100 %");
    Outcome m_outcome = Outcome::None;
    QTimer m_probeRetry;
};

// The kind-1 reply handler (its own unit): firmware transfers only.
void registerKind1Handler(Session& s);

} // namespace mx
