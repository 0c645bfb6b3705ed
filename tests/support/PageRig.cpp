/*
 * Builds the raw commands and summaries that page tests compare, and runs a PageRig through
 * connect, window selection and page display. All of its waits use the same ten-second limit.
 */
#include "support/PageRig.h"

#include "ui/Widgets.h"

#include <QLabel>
#include <QLineEdit>

namespace mx::test {

namespace {
constexpr int kWaitMs = 10000;
}

QByteArray packet(uint32_t code, std::initializer_list<int> bytesFrom8)
{
    // The packet is 512 zero bytes with the code at offset 4, where codeOf reads it, and the
    // listed values from offset 8. For example, packet(0x10, {1, 2}) sets bytes 8 and 9 to 1 and
    // 2.
    QByteArray p(512, '\0');
    auto* b = reinterpret_cast<uint8_t*>(p.data());
    wr32(b + 4, code);
    int off = 8;
    for (int v : bytesFrom8)
        b[off++] = uint8_t(v);
    return p;
}

QByteArray settingPacket(const char* mnemonic, int value)
{
    QByteArray p(512, '\0');
    wr32(reinterpret_cast<uint8_t*>(p.data()) + 4, 0x6100);
    p.replace(8, 12, settingText(mnemonic, value));
    return p;
}

QString describe(const QByteArray& p)
{
    // Bytes 8 to 10 hold the "s00" prefix, so the seven bytes from offset 11 are mnemonic and
    // value. Any other code is shown as four zero-padded hex digits, e.g. 0x42 as "0x0042".
    if (codeOf(p) == 0x6100)
        return QString::fromLatin1(p.mid(11, 7));
    return QStringLiteral("0x%1").arg(codeOf(p), 4, 16, QLatin1Char('0'));
}

bool PageRig::open(int page, int window)
{
    // Window 0 needs no selection after connecting. Other windows are selected and their page
    // entry is answered first.
    if (!h.connectLocal(sim.port(), kWaitMs) || (window != 0 && !h.selectWindow(window, kWaitMs)))
        return false;
    h.showPage(page);
    if (!idle())
        return false;
    // The log is cleared only after everything is answered, so it holds just the commands the test
    // itself causes.
    sim.clearLog();
    return true;
}

bool PageRig::idle()
{
    return h.waitAnswered(kWaitMs);
}

QList<QByteArray> PageRig::onWire(const std::function<bool(const QByteArray&)>& match, int n)
{
    auto matching = [&] {
        QList<QByteArray> out;
        for (const QByteArray& p : sim.received())
            if (match(p))
                out << p;
        return out;
    };
    // The result of the wait is ignored. After a timeout the caller gets fewer than n packets and
    // must check the count itself.
    h.session().waitUntil([&] { return matching().size() >= n; }, kWaitMs);
    return matching();
}

QList<QByteArray> PageRig::onWire(uint32_t code, int n)
{
    return onWire([code](const QByteArray& p) { return codeOf(p) == code; }, n);
}

ScrollBar* PageRig::bar(const char* name) { return h.find<ScrollBar>(QLatin1String(name)); }
QLabel* PageRig::label(const char* name) { return h.find<QLabel>(QLatin1String(name)); }
QString PageRig::text(const char* name) { return label(name)->text(); }
QLineEdit* PageRig::edit(const char* name) { return h.find<QLineEdit>(QLatin1String(name)); }
RadioGroup* PageRig::group(const char* name) { return h.find<RadioGroup>(QLatin1String(name)); }

} // namespace mx::test
