// The box's settings side: model defaults, status scenarios, setting commands,
// window parameters and block writes.
#include "tools/boxsim/BoxSim.h"

#include "model/Timing.h"
#include "tools/boxsim/SimUtil.h"

#include "protocol/Codes.h"

#include <algorithm>
#include <cstring>

namespace mx {

using namespace sim;

// Flags with 0xA0 bits set but without 0x10 give an overlap centre of 1800; all others give 2560.
// For example, 0x20 gives 1800, while 0x30 and 0x00 give 2560. The image is then rebuilt, since
// the default output timing depends on the flags.
void BoxSim::setModelFlags(uint8_t flags)
{
    m_store.setModelFlags(flags);
    m_store.overlapCentre = ((flags & 0xA0) && !(flags & 0x10)) ? 1800 : 2560;
    resetImage();
}

// Zero-fills first, then copies at most the field's size. Longer text is cut, shorter text is
// zero-padded, and text that fills the field has no terminating zero.
void BoxSim::setModelCode(const QByteArray& text)
{
    std::memset(m_store.modelCode, 0, sizeof m_store.modelCode);
    std::memcpy(m_store.modelCode, text.constData(), size_t(std::min<qsizetype>(text.size(), sizeof m_store.modelCode)));
}

void BoxSim::setPatternFill(bool on)
{
    m_pattern = on;
    resetImage();
}

// Resets the command, reply, poll and hit counters, so each N-th count starts over under the new
// fault set.
void BoxSim::setFaults(const Faults& f)
{
    m_faults = f;
    m_faultCommands = 0;
    m_faultReplies = 0;
    m_statusPolls = 0;
    m_faultHits = 0;
    restartFaultTimers();
}

// Order matters: defaults come first, the pattern then overwrites whole blocks, and the scenario
// last rewrites the status blocks (and, without the pattern, the output fields).
void BoxSim::resetImage()
{
    fillDefaults();
    if (m_pattern)
        fillPattern();
    setScenario(m_scenario);
}

// Clamps a stored active window beyond the window count to the last window: active 5 with 4
// windows gives 3. windows() must be at least 1, or the result is -1.
int BoxSim::activeWindow() const { return std::min(m_store.active(), m_store.windows() - 1); }

// The local copies are 32 and 16 bytes, and are copied back with those sizes, so the store's
// modelCode and networkSettings must be at least that large.
void BoxSim::fillDefaults()
{
    // Keep what is the box's own identity and network; records go to the defaults.
    const uint8_t flags = m_store.modelFlags;
    const uint32_t centre = m_store.overlapCentre;
    const uint32_t firmware = m_store.firmwareVersion;
    uint8_t code[32], net[16];
    std::memcpy(code, m_store.modelCode, sizeof code);
    std::memcpy(net, m_store.networkSettings, sizeof net);

    // Replacing the whole store clears the flags too, so they are restored before resetAllWindows
    // runs.
    m_store = SettingsStore{};
    m_store.setModelFlags(flags);
    m_store.overlapCentre = centre;
    m_store.firmwareVersion = firmware;
    std::memcpy(m_store.modelCode, code, sizeof code);
    std::memcpy(m_store.networkSettings, net, sizeof net);
    m_store.resetAllWindows();

    // Fields the defaults leave alone hold what a box fresh from the factory has.
    for (int w = 0; w < kWindows; ++w) {
        m_store.warpGridType[w] = 1;
        WindowSettingsRec& ws = m_store.window[w];
        ws.customWidth = 1920;
        ws.customHeight = 1080;
        ws.volume = 50;
        // The output timing is one of the model's own list (the classes differ).
        if (timingIndexOf(flags, ws.outputTiming) < 0) {
            // A timing the model's table does not list is replaced by that table's first entry;
            // count is filled by the call but not used.
            int count = 0;
            ws.outputTiming = timingTable(timingGroupFor(flags), &count)[0].code;
        }
        m_store.wall[w].sourceWidth = 1920;
        m_store.wall[w].sourceHeight = 1080;
        for (EdidEntry& e : m_store.edid[w].entry)
            e.refresh = 60;
        for (GridLevelEntry& g : m_store.gridLevels[w])
            g = {255, 255, 50, 50};
    }
    // The cursor and blend markers are cleared, edge blending is switched on, and the K306 state
    // is reset along with the records.
    m_cursor.fill(0);
    m_blendMarker.fill(0);
    m_edgeBlending = true;

    resetK306();
}

// Each block is split evenly over kWindows. Window w's bytes run from w * per to w * per + per -
// 1, each taken from patternByte(block, w, i), so the same block, window and index always get the
// same byte.
void BoxSim::fillPattern()
{
    for (int b = 0; b < SettingsStore::kBlockCount; ++b) {
        const Block blk = Block(b);
        const int per = SettingsStore::blockSize(blk) / kWindows;
        uint8_t* p = m_store.block(blk);
        for (int w = 0; w < kWindows; ++w)
            for (int i = 0; i < per; ++i)
                p[w * per + i] = patternByte(blk, w, i);
    }
}

// The only names setScenario accepts; any other name is refused.
QStringList BoxSim::scenarioNames()
{
    return {QStringLiteral("default"), QStringLiteral("nosignal"), QStringLiteral("interlaced"),
            QStringLiteral("hdcp-yuv420-10"), QStringLiteral("hbr-hdr"), QStringLiteral("rate599"),
            QStringLiteral("nooutput")};
}

// An unknown name returns false and changes nothing. Otherwise all status bytes are cleared, and
// each of the four blocks of every present window gets its source's size, its line rate and 600 at
// bytes 2..3 of its second block. The named scenario then overrides parts of this.
bool BoxSim::setScenario(const QString& name)
{
    if (!scenarioNames().contains(name))
        return false;
    m_scenario = name;

    const int windows = m_store.windows();
    std::memset(m_store.windowStatus, 0, sizeof m_store.windowStatus);
    std::memset(m_store.windowStatus2, 0, sizeof m_store.windowStatus2);
    for (int w = 0; w < windows; ++w) {
        for (int k = 0; k < 4; ++k) {
            uint8_t* s = m_store.windowStatusBlock(w, k);
            uint8_t* t = m_store.windowStatus2Block(w, k);
            s[0] = 1;
            wr16(s + 4, kSources[k].width);
            wr16(s + 6, kSources[k].height);
            wr16(t, kSources[k].lineRate);
            wr16(t + 2, 600);
            t[4] = 1;  // 8 bits
            t[7] = 0x7A;
        }
    }
    // Output state as the box reports it in WindowSettings; the pattern fill
    // keeps its bytes so that every record byte stays at its pattern.
    const bool outputs = !m_pattern;
    // Windows beyond the count report no output and no sync. Present windows report their output
    // in bit 0, or in bit 1 for the odd window of a pair.
    for (int w = 0; outputs && w < kWindows; ++w) {
        WindowSettingsRec& ws = m_store.window[w];
        const bool present = w < windows;
        // The odd window of a pair reports its output in bit 1 of its own entry.
        ws.outputEnable = present ? uint8_t(m_store.oddOfPair(w) ? 2 : 1) : 0;
        ws.hdcpActive = 0;
        ws.active3d = 0;
        ws.outputDepth = 8;
        ws.outputSynced = present ? 1 : 0;
    }
    K306State& k306 = m_k306State;
    k306.inputPresent = 1;
    k306.inputWidth = 1920;
    k306.inputHeight = 1080;
    k306.colourSpace = k306.bitDepth = k306.hdcp = 0;

    // Main picture and first sub window of every window.
    auto firstTwo = [&](auto fn) {
        // Visits blocks 0 and 1 of each present window.
        for (int w = 0; w < windows; ++w)
            for (int k = 0; k < 2; ++k)
                fn(m_store.windowStatusBlock(w, k), m_store.windowStatus2Block(w, k));
    };
    if (name == QLatin1String("nosignal")) {
        // Clears only the first 32 bytes of each status array, then restores byte 7, which the
        // base state had set to 0x7A.
        std::memset(m_store.windowStatus, 0, 32);
        std::memset(m_store.windowStatus2, 0, 32);
        m_store.windowStatus2[7] = 0x7A;  // the output timing is still valid
        k306.inputPresent = 0;
        k306.inputWidth = k306.inputHeight = 0;
    } else if (name == QLatin1String("interlaced")) {
        // The status block gets height 540, and the K306 reports the same height with bit 15 set,
        // giving 0x821C.
        firstTwo([](uint8_t* s, uint8_t* t) {
            wr16(s + 6, 540);
            wr16(t, 337);
            t[6] = 1;
        });
        k306.inputHeight = 0x8000 | 540;
    } else if (name == QLatin1String("hdcp-yuv420-10")) {
        firstTwo([](uint8_t* s, uint8_t* t) {
            s[1] = 3;
            t[4] = 2;
            t[5] = 1;
        });
        // The output fields change only without the pattern fill.
        for (int w = 0; outputs && w < windows; ++w) {
            m_store.window[w].hdcpActive = 1;
            m_store.window[w].outputDepth = 10;
        }
        k306.colourSpace = 3;
        k306.bitDepth = 1;
        k306.hdcp = 1;
    } else if (name == QLatin1String("hbr-hdr")) {
        firstTwo([](uint8_t* s, uint8_t*) { s[2] = s[3] = 1; });
    } else if (name == QLatin1String("rate599")) {
        // Writes 599 in place of the base 600 in all four blocks, not just the first two.
        for (int w = 0; w < windows; ++w)
            for (int k = 0; k < 4; ++k)
                wr16(m_store.windowStatus2Block(w, k) + 2, 599);
    } else if (name == QLatin1String("nooutput")) {
        for (int w = 0; outputs && w < kWindows; ++w) {
            m_store.window[w].outputEnable = 0;
            m_store.window[w].outputSynced = 0;
        }
        for (uint16_t& l : k306.link)
            l = 0;
    }
    // The status poll reports the same blocks, so a poll sees no change of timing.
    std::memcpy(m_store.inputStatus, m_store.windowStatus, sizeof m_store.inputStatus);
    return true;
}

// Volume steps by one and wraps from 100 to 0: 99 becomes 100 and 100 becomes 0; values above 100
// also wrap to 0.
void BoxSim::changeStatus()
{
    uint8_t& v = m_store.window[activeWindow()].volume;
    v = v >= 100 ? 0 : uint8_t(v + 1);
    log(QStringLiteral("status change: volume of window %1 is now %2").arg(activeWindow()).arg(v));
}

// A kind outside 0 to size-1 gives an empty array instead of failing.
QByteArray BoxSim::firmwareImage(int kind) const
{
    return kind >= 0 && kind < int(m_fw.size()) ? m_fw[size_t(kind)].image : QByteArray();
}

// Flag 0x10 is checked before 0xA0, so a model with both uses kTimingUd. A tag outside the chosen
// table gives -1, which OPM logs as malformed.
int BoxSim::outputTimingCode(int tag) const
{
    const uint8_t f = m_store.modelFlags;
    if (f & 0x10)
        return tag >= 0 && tag < int(std::size(kTimingUd)) ? kTimingUd[tag] : -1;
    if (f & 0xA0)
        return tag >= 0 && tag < int(std::size(kTimingM8)) ? kTimingM8[tag] : -1;
    return tag >= 0 && tag < int(std::size(kTimingG)) ? kTimingG[tag] : -1;
}

// ---------------------------------------------------------------- commands


void BoxSim::identify(uint8_t* r)
{
    // Byte 8 is 1 to accept the connection and 0 when the refuse fault is set. Only a K306 adds
    // its two marker bytes at 20 and 21.
    r[8] = m_faults.refuse ? 0 : 1;
    if (m_k306) {
        r[20] = kK306Marker0;
        r[21] = kK306Marker1;
    }
}

void BoxSim::readIdentity(uint8_t* r)
{
    r[10] = uint8_t(m_store.activeWindow);
    r[11] = m_store.modelFlags;
    r[12] = uint8_t(m_store.firmwareVersion >> 16);
    r[13] = uint8_t(m_store.firmwareVersion >> 8);
    r[14] = uint8_t(m_store.firmwareVersion);
    std::memcpy(r + 16, m_store.modelCode, 32);
    std::memcpy(r + 48, m_store.window, 128);
    std::memcpy(r + 176, m_store.identityExtra, 8);
    std::memcpy(r + 184, m_store.networkSettings, 16);
}

// Bytes 8..135 hold the window status, 136 a fixed word, and 140..267 the second status.
void BoxSim::readStatus(uint8_t* r)
{
    std::memcpy(r + 8, m_store.windowStatus, 128);
    wr32(r + 136, 0x12345678);
    std::memcpy(r + 140, m_store.windowStatus2, 128);
}

// Bytes 8..135 hold the input status, 136..263 the window records and 264..391 the second status.
// Because the window records are included, the volume steps made by changeStatus appear in the
// poll.
void BoxSim::statusPoll(uint8_t* r)
{
    std::memcpy(r + 8, m_store.inputStatus, 128);
    std::memcpy(r + 136, m_store.window, 128);
    std::memcpy(r + 264, m_store.windowStatus2, 128);
}


// Parses four characters: a sign or prefix digit, then three decimal digits. '+123' gives 123,
// '-045' gives -45, '9123' gives -1123 and '5123' gives 5123. A leading '0' or any other
// character, or a non-digit in places 1..3, returns false with value untouched. Results range from
// -1999 to 8999.
bool BoxSim::parseSignedField(const char field[4], int32_t* value)
{
    for (int i = 1; i < 4; ++i)
        if (field[i] < '0' || field[i] > '9')
            return false;
    const int32_t d = (field[1] - '0') * 100 + (field[2] - '0') * 10 + (field[3] - '0');
    const char c0 = field[0];
    if (c0 == '+')
        *value = d;
    else if (c0 == '-')
        *value = -d;
    else if (c0 == '9')
        *value = -(1000 + d);
    else if (c0 >= '1' && c0 <= '8')
        *value = (c0 - '0') * 1000 + d;
    else
        return false;
    return true;
}

void BoxSim::setting(const uint8_t* c)
{
    // Text layout from byte 8: 's' or 'S' at 0, the mnemonic at 3..5 and the value field at 6..9.
    const char* text = reinterpret_cast<const char*>(c + 8);
    int32_t v = 0;
    if ((text[0] != 's' && text[0] != 'S') || !parseSignedField(text + 6, &v)) {
        malformed(QStringLiteral("setting text \"%1\"").arg(QString::fromLatin1(text, 10)));
        return;
    }
    const QByteArray mnemonic(text + 3, 3);
    // K306 mnemonics are tried first, whether or not the box is a K306; everything else goes to
    // the general handler, with 'S' passed as upper.
    if (!k306Setting(mnemonic, v))
        applyMnemonic(mnemonic, v, text[0] == 'S');
}

// An if-chain where the first match wins. The PIP and blend handlers are asked before WPM, PFV and
// EDID, so their mnemonics take precedence.
void BoxSim::applyMnemonic(const QByteArray& m, int32_t v, bool upper)
{
    const int a = activeWindow();
    PictureSettingsRec& p = m_store.picture[a];
    WindowSettingsRec& ws = m_store.window[a];
    WallSettingsRec& wall = m_store.wall[a];
    const bool classM8 = m_store.modelFlags & 0xA0;
    auto u8 = [v](int lo, int hi) { return uint8_t(clampInt(v, lo, hi)); };
    // u8 and u16 clamp v to [lo, hi]. Sharpness is stored in tens, so 57 stores 5 and 120 stores
    // 10. XCL keeps 0 or 1 and maps any other value to 5.
    auto u16 = [v](int lo, int hi) { return uint16_t(clampInt(v, lo, hi)); };
    auto rgb = [](char ch) { return ch == 'R' ? 0 : ch == 'G' ? 1 : ch == 'B' ? 2 : -1; };

    if (m == "BID") {
        // The box ID always goes to window 0, whichever window is active, and only an upper-case
        // command logs it.
        m_store.window[0].boxId = u8(0, 255);
        if (upper)
            log(QStringLiteral("box ID %1").arg(v));
    } else if (m == "BRI") p.brightness = u8(0, 100);
    else if (m == "CON") p.contrast = u8(0, 100);
    else if (m == "XHA") p.sharpness = uint8_t(clampInt(v / 10, 0, 10));
    else if (m == "HUE") p.hue = u8(0, 100);
    else if (m == "XAT") p.saturation = u8(0, 100);
    else if (m == "CLR") p.colourMode = u8(0, 3);
    else if (m == "RGN" || m == "GGN" || m == "BGN")
        p.gain[rgb(m[0])] = classM8 ? positionToGain(v) : u8(0, 255);
    else if (m == "ORI") p.rotation = u8(0, 5);
    else if (m == "XCL") p.scaling = (v == 0 || v == 1) ? uint8_t(v) : 5;
    else if (m == "INP") {
        // Stores the code that the item map shows as v again. The odd window of a pair also copies
        // it into the first sub window of its even partner.
        ws.input = inputCodeOfItem(v);
        if (m_store.oddOfPair(a))
            m_store.pip[a - 1].sub[0].input = ws.input;
    } else if (m == "MUT") {
        // A value of 2 mutes and leaves the source as it was; any other value unmutes and sets the
        // source, clamped to 0..1.
        ws.audioMuted = v == 2 ? 1 : 0;
        if (v != 2)
            ws.audioSource = u8(0, 1);
    } else if (m == "VOL") ws.volume = u8(0, 100);
    else if (m == "3DI") ws.input3d = u8(0, 255);
    else if (m == "3DO") ws.output3d = u8(0, 255);
    else if (m == "OPM") {
        // A tag outside the model's table leaves the timing unchanged and is logged as malformed.
        const int code = outputTimingCode(v);
        if (code >= 0)
            ws.outputTiming = uint8_t(code);
        else
            malformed(QStringLiteral("output timing button %1").arg(v));
    } else if (m == "DCM") ws.deepColour = v ? 1 : 0;
    else if (m == "HDO") ws.hdcpOutput = u8(0, 2);
    else if (m == "CMW") ws.customWidth = u16(0, 0xFFFF);
    else if (m == "CMH") ws.customHeight = u16(0, 0xFFFF);
    else if (m == "CMR" || m == "GRD") ws.customRate = u8(0, 255);
    else if (m == "HZM") wall.hZoom = u8(0, 255);
    else if (m == "VZM") wall.vZoom = u8(0, 255);
    else if (m == "HPN") wall.hPan = u8(0, 255);
    else if (m == "VPN") wall.vPan = u8(0, 255);
    else if (m == "RXT") {
        // Zeroes zoom and pan, and sets all four overlaps to the model's overlap centre.
        wall.hZoom = wall.vZoom = wall.hPan = wall.vPan = 0;
        for (uint16_t& o : wall.overlap)
            o = uint16_t(m_store.overlapCentre);
    } else if (pipSetting(m, v) || blendSetting(m, v)) {
        // The multi-window and blend sides took it.
    } else if (m == "WPM") m_store.warpGridType[a] = u8(0, 255);
    else if (m == "PFV") saveProfile(v);
    else if (!edidSetting(m, v)) {
        // Everything else (EBC, the second input layout, ...) only changes
        // what the box shows, not what it reports.
    }
}

// The window index is checked here, so the handlers that read byte 8 again can index the store
// directly.
void BoxSim::windowParam(const uint8_t* c)
{
    const int w = c[8];
    const uint8_t id = c[12];
    if (w >= kWindows)
        return malformed(QStringLiteral("window parameter 0x%1 for window %2").arg(id, 2, 16, QLatin1Char('0')).arg(w));
    switch (id) {
    case 0x34:
    case 0x35:
        pipWindowParam(c);
        break;
    case 0xAE:
        blendMarker(c);
        break;
    case 0xB2:  // warp reset
    case 0xB3:  // line move
        warpWindowParam(w, c);
        break;
    default:  // others: shown by the box only
        break;
    }
}


// Header: window at 8, block at 10, start at 12..13, marker at 13, and length at 14..15 with bit
// 15 dropped. The payload from byte 16 must end within the packet. Any refused write is logged as
// malformed and returns false.
bool BoxSim::blockWrite(const uint8_t* c)
{
    const int w = c[8];
    const int blk = c[10];
    const int len = rd16(c + 14) & 0x7FFF;
    const uint8_t* payload = c + 16;
    const QString what = QStringLiteral("BlockWrite block 0x%1 window %2 start %3 marker %4 length %5")
                             .arg(blk, 2, 16, QLatin1Char('0')).arg(w).arg(rd16(c + 12)).arg(c[13]).arg(len);
    if (w >= kWindows || 16 + len > kPacket) {
        malformed(what);
        return false;
    }
    // Copies the payload into window w's element of a record at an offset;
    // `expect` < 0 accepts any length that fits.
    auto put = [&](Block b, int offset, int expect, int from = 0, int n = -1) {
        const int per = SettingsStore::blockSize(b) / kWindows;
        if (n < 0)
            n = len;
        // Refuses a wrong exact length, a slice past the window's share of the block, or a source
        // range past the payload; n defaults to the whole payload.
        if ((expect >= 0 && len != expect) || offset < 0 || offset + n > per || from + n > len)
            return false;
        std::memcpy(m_store.block(b) + w * per + offset, payload + from, size_t(n));
        return true;
    };
    bool ok = false;
    switch (blk) {
    case 0xC0:
        // The start counts 4-byte entries: start 10 with 40 bytes fills bytes 40..79 of the
        // window's warp grid.
        ok = len > 0 && len % 4 == 0 && put(Block::WarpGrid, rd16(c + 12) * 4, -1);
        break;
    case 0xC1:
        // Marker 0 takes the 16-byte corners and any other marker the 48-byte curve; the grid type
        // follows byte 12 only on success.
        ok = c[13] == 0 ? put(Block::WarpCorners, 0, 16) : put(Block::WarpCurve, 0, 48);
        if (ok)
            m_store.warpGridType[w] = c[12];
        break;
    // Start 96 with 16 bytes ends at 400 and is accepted; start 97 with 16 bytes would end at 404
    // and is refused.
    case 0xC8:
        // Entries 0..99 travel; the piece at 96 also carries the count.
        ok = len > 0 && len % 4 == 0 && c[12] * 4 + len <= 400 && put(Block::GridLevels, c[12] * 4, -1);
        if (ok && c[12] == 96)
            m_store.gridLevelFlag[w] = c[13];
        break;
    case 0xC2:
        switch (c[12]) {
        case 0:
            // Both puts check the full 32-byte length. The first 16 payload bytes go to the edge
            // record and the next 16 to the colour record. If the edge put succeeds and the colour
            // put fails, the edges stay written.
            ok = len == 32 && put(Block::BlendEdges, 0, 32, 0, 16) && put(Block::BlendColour, 0, 32, 16, 16);
            break;
        case 1: ok = put(Block::BlendOffset, 0, 30); break;
        case 2: ok = put(Block::BlendCorners, 0, 32); break;
        case 3: ok = put(Block::EdgeMask, 0, 32); break;
        default: break;
        }
        break;
    case 0xC3: ok = put(Block::Picture, 0, 12); break;
    case 0xC4: ok = put(Block::Wall, 0, 16); break;
    case 0xC5:
        // Byte 12 picks the PIP record (54 bytes) or the sub-window colours (24 bytes); any other
        // value is refused.
        ok = c[12] == 0 ? put(Block::Pip, 0, 54) : c[12] == 1 ? put(Block::SubColour, 0, 24) : false;
        break;
    case 0xC6: ok = put(Block::Edid, 0, 40); break;
    case 0xC7: ok = put(Block::Window, 0, 32); break;
    default: break;
    }
    if (!ok)
        malformed(what);
    return ok;
}

// With pairs, an odd last index steps down to its even partner. So 4 paired windows expect the
// commit for window 2, 3 windows expect 2, and 4 unpaired windows expect 3.
bool BoxSim::commitIsLast(const uint8_t* c) const
{
    int last = m_store.windows() - 1;
    if (m_store.paired() && (last & 1))
        --last;
    return c[8] == last;
}

} // namespace mx
