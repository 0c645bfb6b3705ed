/*
 * Builds the video wall page for the active window: four bars for horizontal and vertical zoom and
 * pan, an overlap editor for the four edges with four shift buttons, an input resolution label and
 * a reset button. Moving a bar writes its byte straight into the active window's wall record, but
 * not while a link refresh runs, and the box gets the value only when the scroll ends. Overlap
 * changes go out as one window parameter block built from that same record. refresh() copies the
 * store back into the controls.
 */
#include "pages/WallPage.h"

#include "pages/PageHost.h"
#include "ui/Widgets.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"

#include <QGroupBox>
#include <QLabel>

namespace mx {

namespace {

// Bars in the order of the record's first four bytes.
struct ZoomPanDef {
    const char* caption;
    const char* bar;
    const char* text;
    const char* mnemonic;
};
// The index of each entry is both its bar's index and the record byte zoomPanByte reads, and the
// code takes 0 and 1 as the zooms and 2 and 3 as their pans (i < 2, i + 2).
const ZoomPanDef kZoomPan[4] = {
    {"H Zoom", "SBHzm", "STHzm", "HZM"},
    {"V Zoom", "SBVzm", "STVzm", "VZM"},
    {"H Pan", "SBHpn", "STHpn", "HPN"},
    {"V Pan", "SBVpn", "STVpn", "VPN"},
};

const std::array<OverlapEditor::Names, 4> kOverlap = {{
    {"Left", "SBOle", "STOle", "EditOle"},
    {"Right", "SBOre", "STOre", "EditOre"},
    {"Top", "SBOte", "STOte", "EditOte"},
    {"Bottom", "SBObe", "STObe", "EditObe"},
}};

// A bar value is the screen count minus one, since the text shows value + 1, so 14 allows up to 15
// screens.
constexpr int kZoomMax = 14;
constexpr uint8_t kOverlapParam = 0x35;
constexpr uint8_t kOverlapParamLength = 14;

// Reads the record's first four bytes as raw bytes; i & 3 keeps any index inside them.
uint8_t& zoomPanByte(WallSettingsRec& wall, int i)
{
    return reinterpret_cast<uint8_t*>(&wall)[i & 3];
}

} // namespace

// ---------------------------------------------------------------- WallPage

WallPage::WallPage(PageHost& main) : Page(main)
{
    // The overlap editor must exist before the shift buttons, which are registered on m_overlap.
    buildZoomPan();
    buildOverlap();
    buildShiftButtons();

    auto* resGroup = placed(new QGroupBox(QStringLiteral("Input Resolution"), this), "GBRes", 392, 8, 220, 56);
    m_res = placed(new QLabel(QStringLiteral("- - - - - - - -"), resGroup), "STRes", 12, 24, 196, 22);

    auto* reset = placed(new QPushButton(QStringLiteral("Reset "), this), "BtnReset", 392, 76, 100, 30);
    connect(reset, &QPushButton::clicked, this, &WallPage::resetWall);
}

void WallPage::buildZoomPan()
{
    auto* group = placed(new QGroupBox(QStringLiteral("Zoom / Pan"), this), "GBZoomPan", 8, 8, 370, 150);
    for (int i = 0; i < 4; ++i) {
        const ZoomPanDef& d = kZoomPan[i];
        const int y = 24 + 30 * i;
        auto* caption = new QLabel(QLatin1String(d.caption), group);
        // The caption's name is "Lbl" plus the bar name without its first two letters, so "SBHzm"
        // gives "LblHzm".
        caption->setObjectName(QStringLiteral("Lbl") + QLatin1String(d.bar + 2));
        caption->setGeometry(10, y, 70, 20);
        auto* bar = placed(new ScrollBar(Qt::Horizontal, group), d.bar, 84, y + 2, 220, 17);
        auto* text = placed(new QLabel(group), d.text, 314, y, 40, 20);
        const bool zoom = i < 2;
        // Pan bars start at 0..1; after that the zoom handler sets their maximum.
        bar->setRange(0, zoom ? kZoomMax : 1);
        bar->setPageStep(1);
        // The handlers are connected only in the next loop, so these start values neither reach
        // the store nor change the pan limits.
        bar->setValue(zoom ? 1 : 0);
        text->setText(QString::number(bar->value() + 1));
        m_zoomPan[size_t(i)] = {bar, text};
    }
    for (int i = 0; i < 4; ++i) {
        ScrollBar* bar = m_zoomPan[size_t(i)].bar;
        connect(bar, &QScrollBar::valueChanged, this, [this, i](int v) {
            m_zoomPan[size_t(i)].text->setText(QString::number(v + 1));
            // A zoom of n screens lets the pan choose among them.
            if (i < 2)
                m_zoomPan[size_t(i + 2)].bar->setMaximum(v);
            // During a refresh the values come from the store, so writing them back is skipped.
            if (!refreshing())
                zoomPanByte(session().store.wall[session().store.active()], i) = uint8_t(v);
        });
        connect(bar, &ScrollBar::endScroll, this, [this, i] {
            // One send per scroll, carrying the bar's value at the moment the scroll ends.
            session().sendSetting(kZoomPan[i].mnemonic, m_zoomPan[size_t(i)].bar->value());
        });
    }
}

void WallPage::buildOverlap()
{
    auto* group = placed(new QGroupBox(QStringLiteral("Overlap"), this), "GBOverlap", 8, 166, 470, 150);
    OverlapEditor::Hooks hooks;
    hooks.stored = [this] { return session().store.wall[session().store.active()].overlap; };
    hooks.hasSignal = [this] { return windowHasSignal(); };
    // The bars' block tells the odd window of a pair; the shift buttons' block does not.
    hooks.send = [this](bool fromShift) {
        const SettingsStore& st = session().store;
        sendOverlapBlock(!fromShift && st.oddOfPair(st.active()) ? 1 : 0);
    };
    OverlapEditor::Geometry g;
    g.barWidth = 224;
    g.showText = true;
    m_overlap = new OverlapEditor(session(), group, kOverlap, g, hooks);
}

void WallPage::buildShiftButtons()
{
    // Left/right move the picture horizontally, up/down vertically; the Tag
    // tells the direction in which the first edge of the pair grows.
    struct ShiftDef {
        const char* name;
        const char* arrow;
        int x, y, tag;
        Edge first, second;
    };
    // Entries come in opposite pairs (0 and 1, 2 and 3), so i ^ 1 finds the opposite button.
    const ShiftDef defs[4] = {
        {"BtnShiftL", "\u25C0", 500, 226, 0, Left, Right},
        {"BtnShiftR", "\u25B6", 572, 226, 1, Left, Right},
        {"BtnShiftU", "\u25B2", 536, 192, 0, Top, Bottom},
        {"BtnShiftD", "\u25BC", 536, 260, 1, Top, Bottom},
    };
    for (size_t i = 0; i < std::size(defs); ++i) {
        const ShiftDef& d = defs[i];
        auto* b = placed(new BitBtnEZ(QString::fromUtf8(d.arrow), this), d.name, d.x, d.y, 34, 30);
        b->setProperty("tag", d.tag);
        // The opposite button takes a shift back.
        const char* opposite = defs[i ^ 1].name;
        m_overlap->addShiftButton(b, d.first, d.second, d.tag,
                                  [this, d, opposite](const QString& from, const QString& to) {
                                      reportPress(QStringLiteral("Overlap"), QLatin1String(opposite),
                                                  QLatin1String(d.name), from, to);
                                  });
    }
}

bool WallPage::refreshing()
{
    return session().linkFlags & lf::Refresh;
}

bool WallPage::windowHasSignal()
{
    SettingsStore& st = session().store;
    return st.windowStatusBlock(st.active(), 0)[0] != 0;
}

void WallPage::sendOverlapBlock(uint8_t subWindowByte)
{
    Session& s = session();
    const int w = s.store.active();
    const WallSettingsRec& wall = s.store.wall[w];
    s.buf.clearTx();
    // Payload bytes: 13 the sub window byte, 14 and 16 the source width and height, 18 to 25 the
    // four overlaps in the order left, right, top, bottom.
    shape::windowParam(s.buf, uint8_t(w), kOverlapParamLength, 1, kOverlapParam);
    s.buf.put8(13, subWindowByte);
    // The box's own source-size values travel back unchanged.
    s.buf.put16(14, wall.sourceWidth);
    s.buf.put16(16, wall.sourceHeight);
    for (int i = 0; i < 4; ++i)
        s.buf.put16(18 + 2 * i, wall.overlap[i]);
    s.sendPacket();
}

void WallPage::resetWall()
{
    // If the host declines the bulk change, nothing is sent.
    if (!main().beforeBulkChange(QStringLiteral("Video wall reset")))
        return;
    Session& s = session();
    // The box's reply starts the re-read of the wall and multi-window
    // records, which refreshes this page and releases the window again.
    putSetting(s.buf, settingText("RXT", 2), cmd::Setting, Clear::All);
    // The window is blocked only when the send went out.
    if (s.sendThenStep(2033))
        s.blockWindow(tunables().holdLongMs);
}

void WallPage::applyModelLayout()
{
    // The model sets the centre the overlap texts count from.
    m_overlap->showAllTexts();
}

QString WallPage::sourceSizeText()
{
    SettingsStore& st = session().store;
    const int w = st.active();
    // The odd window of a pair reads its second status block and sub window.
    const int p = st.oddOfPair(w) ? 1 : 0;
    const uint8_t* status = st.windowStatusBlock(w, p);
    if (status[0] == 0)
        return QStringLiteral("- - - - - - - -");
    // A turned picture of an interlaced source shows both fields.
    const uint8_t fields = st.pip[w].sub[p].rotation ? uint8_t(1 + st.windowStatus2Block(w, p + 1)[6]) : 1;
    return QStringLiteral("%1x%2").arg(rd16(status + 4)).arg(int(rd16(status + 6)) * fields);
}

void WallPage::refresh()
{
    SettingsStore& st = session().store;
    WallSettingsRec& wall = st.wall[st.active()];
    for (int i = 0; i < 4; ++i) {
        ZoomPan& zp = m_zoomPan[size_t(i)];
        // The zooms come before the pans: setting a zoom first sets its pan bar's maximum, and the
        // bar clamps a larger stored pan to that maximum.
        zp.bar->setValue(zoomPanByte(wall, i));
        zp.text->setText(QString::number(zp.bar->value() + 1));
    }
    m_res->setText(sourceSizeText());
    m_overlap->setFromStore();
}

} // namespace mx
