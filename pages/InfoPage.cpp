/*
 * Fills the Information page from the session's settings store. refresh may first copy the box's
 * reported status and window settings over the local copies, then relabels the inputs and fills
 * one pair of labels (resolution line, detail line) for the output and one for each of the main
 * picture and the three sub windows. A pair shows kNone when its status block reports nothing. It
 * shows only the size when byte 7 of the window's first status-2 block lacks kTimingValid, and the
 * full timing and detail otherwise. The helpers below format raw status bytes read at fixed
 * offsets with rd16.
 */
#include "pages/InfoPage.h"

#include "pages/PageHost.h"
#include "ui/Widgets.h"
#include "model/Timing.h"
#include "pages/PicturePage.h"
#include "protocol/Session.h"

#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <cstring>

namespace mx {

namespace {

// Placeholder put in both lines of a group wherever nothing is reported.
const QString kNone = QStringLiteral("- - - -");
// Byte 7 of the window's first status-2 block must hold this value before rates, HDCP, format and
// depth are shown.
constexpr uint8_t kTimingValid = 0x7A;
// Entry of the group G table whose caption is replaced by the stored custom width, height and
// rate.
constexpr int kCustomTimingIndex = 17;
// PIP modes above this are treated as this mode when deciding which sub windows exist.
constexpr int kMaxPipMode = 10;

// "1920x1080": the active size, the height of an interlaced field times the
// number of fields shown.
QString sizeText(const uint8_t* status, int fields)
{
    // Example: width 1920 at offset 4, height 540 at offset 6 and fields 2 give "1920x1080".
    return QString::asprintf("%dx%d", int(rd16(status + 4)), int(rd16(status + 6)) * fields);
}

// "1920x1080   67kHz/60Hz": size, scan type, line rate in kHz and the
// vertical rate rounded to whole hertz.
QString timingText(const uint8_t* status, const uint8_t* timing, int fields)
{
    // Only the value 1 in timing byte 6 marks the timing as interlaced.
    const char scan = timing[6] == 1 ? 'i' : ' ';
    // Both rates are divided by ten: 674 gives 67 kHz by truncation, and 599 gives (599+5)/10 = 60
    // Hz by rounding.
    return QString::asprintf("%dx%d%c  %dkHz/%dHz", int(rd16(status + 4)), int(rd16(status + 6)) * fields, scan,
                             int(rd16(timing)) / 10, (int(rd16(timing + 2)) + 5) / 10);
}

// "HDR/HDCP/YUV422/10 bits". hbr: the model reports HBR audio in the place
// where the others report HDR.
QString detailText(const uint8_t* status, const uint8_t* timing, bool hbr)
{
    QString t;
    // With hbr, status byte 2 decides the first tag; otherwise status byte 3 does.
    if (hbr) {
        if (status[2])
            t += QStringLiteral("HBR/");
    } else if (status[3]) {
        t += QStringLiteral("HDR/");
    }
    if (timing[5])
        t += QStringLiteral("HDCP/");
    const uint8_t format = status[1];
    // Format 0 is RGB, and every other value is YUV.
    t += format ? QStringLiteral("YUV") : QStringLiteral("RGB");
    // 1 gives 422 and 3 gives 420; any other value, including 0 and 2, gives 444.
    t += format == 1 ? QStringLiteral("422/") : format == 3 ? QStringLiteral("420/") : QStringLiteral("444/");
    static const char* const depths[5] = {"6 bits", "8 bits", "10 bits", "12 bits", "16 bits"};
    // A depth index of 5 or more adds no depth text, so the string ends in a slash.
    if (timing[4] < 5)
        t += QLatin1String(depths[timing[4]]);
    return t;
}

} // namespace

// Five groups are built: the output at (8,8), window 1 below it at (8,100), and windows 2 to 4
// stacked at x 390.
InfoPage::InfoPage(PageHost& main) : Page(main)
{
    auto makeLines = [this](const char* group, const QString& caption, const char* res, const char* detail, int x,
                            int y) {
        Lines l;
        l.group = placed(new QGroupBox(caption, this), group, x, y, 370, 84);
        l.res = placed(new QLabel(kNone, l.group), res, 14, 24, 342, 22);
        l.detail = placed(new QLabel(kNone, l.group), detail, 14, 52, 342, 22);
        return l;
    };
    m_output = makeLines("GroupBox2", QStringLiteral("Output Mode"), "STInfoOutRes", "STInfoOutDetail", 8, 8);
    for (int n = 0; n < 4; ++n) {
        const QString caption = QStringLiteral("WINDOW %1").arg(n + 1);
        const QByteArray group = QStringLiteral("GBWin%1Info").arg(n + 1).toLatin1();
        const QByteArray res = QStringLiteral("STInfoWin%1Res").arg(n + 1).toLatin1();
        const QByteArray detail = QStringLiteral("STInfoWin%1Detail").arg(n + 1).toLatin1();
        // The main picture under the output, the sub windows beside them.
        const int x = n == 0 ? 8 : 390;
        // For n = 1, 2, 3 this gives y 8, 100 and 192, a 92-pixel pitch for 84-pixel groups.
        const int y = n == 0 ? 100 : 8 + 92 * (n - 1);
        m_windows[size_t(n)] = makeLines(group.constData(), caption, res.constData(), detail.constData(), x, y);
    }
}

bool InfoPage::statusSinceConnect()
{
    return session().statusSinceConnect;
}

void InfoPage::applyModelLayout()
{
    // Window 2 is hidden only for class 0x80, and windows 3 and 4 are shown only for classes 0x10
    // and 0x40; hidden groups are also disabled.
    const int cls = Session::modelClass(session().store.modelFlags);
    auto show = [](QGroupBox* g, bool shown) {
        g->setVisible(shown);
        g->setEnabled(shown);
    };
    show(m_windows[1].group, cls != 0x80);
    show(m_windows[2].group, cls == 0x10 || cls == 0x40);
    show(m_windows[3].group, cls == 0x10 || cls == 0x40);
}

void InfoPage::onShow()
{
    guardedRefresh();
    // The entry chain is told whether the model flags carry any bit of 0xB0.
    session().pageEntryUntested((session().store.modelFlags & 0xB0) != 0);
}

void InfoPage::refresh()
{
    Session& s = session();
    SettingsStore& st = s.store;
    const int w = st.active();
    const bool odd = st.oddOfPair(w);
    // The timing shown is the one the tool held before taking over the box's report.
    const int timingIndex = timingButtonIndex(st.modelFlags, st.window[w].outputTiming);
    // Without a link, or before the first status reply, the reported copies
    // hold nothing of this box and must not replace the settings.
    if (s.linkUp() && s.statusSinceConnect) {
        // Both copies are whole-array copies; the static_assert makes the settings copy fail to
        // compile if the two arrays ever differ in size.
        std::memcpy(st.windowStatus, st.inputStatus, sizeof st.windowStatus);
        static_assert(sizeof st.window == sizeof st.boxWindowSettings);
        std::memcpy(static_cast<void*>(st.window), st.boxWindowSettings, sizeof st.window);
    }
    // The group captions name the sources by the items of the input lists.
    main().setInputLabels();
    showOutputMode(timingIndex, odd);
    showMainPicture(w, odd);
    for (int k = 0; k < 3; ++k)
        showSubWindow(w, k);
}

void InfoPage::showOutputMode(int timingIndex, bool odd)
{
    SettingsStore& st = session().store;
    const WindowSettingsRec& ws = st.window[st.active()];
    // Bit 0 of outputEnable covers the even window of a pair and bit 1 the odd one.
    if (!(ws.outputEnable & (odd ? 2 : 1))) {
        m_output.res->setText(kNone);
        m_output.detail->setText(kNone);
        return;
    }
    const TimingGroup group = timingGroupFor(st.modelFlags);
    int count = 0;
    const TimingEntry* table = timingTable(group, &count);
    // The clamp turns a negative or too-large index into the first or last table entry.
    const int i = std::clamp(timingIndex, 0, count - 1);
    QString res;
    if (group == TimingGroup::G && i == kCustomTimingIndex)
        res = QStringLiteral("%1*%2@%3").arg(ws.customWidth).arg(ws.customHeight).arg(ws.customRate);
    else
        res = QLatin1String(table[i].caption);
    // A caption without a rate is shown as running at 60, so "1920x1080" becomes "1920x1080@60".
    if (!res.contains(QLatin1Char('@')))
        res += QStringLiteral("@60");
    m_output.res->setText(res);

    if (st.windowStatus2Block(st.active(), 0)[7] != kTimingValid) {
        m_output.detail->setText(kNone);
        return;
    }
    QString detail;
    if (ws.outputSynced)
        detail += QStringLiteral("SYNC/");
    if (ws.hdcpActive)
        detail += QStringLiteral("HDCP/");
    detail += QStringLiteral("RGB-%1bits").arg(ws.outputDepth);
    // The 3D tag is left out on models with flag bit 0x20.
    if (ws.active3d && !(st.modelFlags & 0x20))
        detail += QStringLiteral("/3D");
    m_output.detail->setText(detail);
}

void InfoPage::captionGroup(int n, const char* inputList, int inputCode)
{
    // If the list is not found, the title is just "WINDOW n " with no item name.
    const auto* list = main().widget().findChild<RadioGroup*>(QLatin1String(inputList));
    const QString item = list ? list->itemText(inputCodeMap(session().store.modelFlags, inputCode)) : QString();
    m_windows[size_t(n - 1)].group->setTitle(QStringLiteral("WINDOW %1 ").arg(n) + item);
}

void InfoPage::showMainPicture(int w, bool odd)
{
    SettingsStore& st = session().store;
    // p picks the odd window's status block, which the box reports in the place of sub window 0.
    const int p = odd ? 1 : 0;
    // The odd window of a pair is shown by the box as sub window 0 of the even one.
    captionGroup(1, "RGInput", odd ? st.pip[w - 1].sub[0].input : st.window[w].input);

    const Lines& lines = m_windows[0];
    const uint8_t* status = st.windowStatusBlock(w, p);
    const uint8_t* timing0 = st.windowStatus2Block(w, 0);
    // A zero first status byte means no source is reported, so both lines are cleared.
    if (status[0] == 0) {
        lines.res->setText(kNone);
        lines.detail->setText(kNone);
        return;
    }
    if (timing0[7] != kTimingValid) {
        // With rotation set, timing byte 6 is added to the field count, so an interlaced source
        // doubles the field height.
        const int fields = 1 + (st.picture[w].rotation ? timing0[6] : 0);
        lines.res->setText(sizeText(st.windowStatusBlock(w, 0), fields));
        lines.detail->setText(kNone);
        return;
    }
    const uint8_t* timing = st.windowStatus2Block(w, p);
    // The raw vertical rate, still in tenths, is logged to the memo.
    main().appendMemo(QStringLiteral("MAIN V FREQ:%1").arg(rd16(timing + 2)));
    const int fields = 1 + (st.pip[w].sub[p].rotation ? st.windowStatus2Block(w, p + 1)[6] : 0);
    lines.res->setText(timingText(status, timing, fields));
    const int cls = Session::modelClass(st.modelFlags);
    // Classes 0x20 and 0x80 report HBR in place of HDR.
    lines.detail->setText(detailText(status, timing, cls == 0x20 || cls == 0x80));
}

void InfoPage::showSubWindow(int w, int k)
{
    SettingsStore& st = session().store;
    const SubWindowRec& sub = st.pip[w].sub[k];
    captionGroup(k + 2, "RGPIPSrc", sub.input);

    const Lines& lines = m_windows[size_t(k + 1)];
    const int mode = std::min<int>(st.pip[w].mode, kMaxPipMode);
    // Sub window 0 needs any mode from 1 up, sub window 1 needs mode 5 or more, and sub window 2
    // needs mode 9 or more; mode 6, for example, shows the first two.
    const bool modeHasIt = k == 0 ? mode != 0 : k == 1 ? mode > 4 : mode > 8;
    const uint8_t* status = st.windowStatusBlock(w, k + 1);
    if (status[0] == 0 || !modeHasIt) {
        lines.res->setText(kNone);
        lines.detail->setText(kNone);
        return;
    }
    const uint8_t* timing = st.windowStatus2Block(w, k + 1);
    const int fields = 1 + (sub.rotation ? timing[6] : 0);
    // The validity byte is read from the window's first block, not from the sub window's own
    // block.
    if (st.windowStatus2Block(w, 0)[7] != kTimingValid) {
        lines.res->setText(sizeText(status, fields));
        lines.detail->setText(kNone);
        return;
    }
    // Only the first sub window's vertical rate is logged.
    if (k == 0)
        main().appendMemo(QStringLiteral("PIP1 V FREQ:%1").arg(rd16(timing + 2)));
    lines.res->setText(timingText(status, timing, fields));
    // Here only class 0x20 counts as reporting HBR.
    lines.detail->setText(detailText(status, timing, Session::modelClass(st.modelFlags) == 0x20));
}

} // namespace mx
