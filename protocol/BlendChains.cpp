/*
 * Maps each blend item to its three-letter mnemonic and to its field in a window's blend records,
 * reads and writes those raw values, and sends them as setting commands through the session's
 * packet buffer. A reset stores the group's defaults with resetBlendDefaults, then startBlendReset
 * sends value 0 and sets the chain's first step. The handlers that registerBlendChains installs
 * send value k + 1 when the reply to value k arrives, and return the session to step 0 after the
 * last value or on a failed send. The Blend 1 entry works the same way across steps 2018 to 2020,
 * one command per reply. Window numbers are masked to 0..3, edges to 0..3, and channels outside
 * 0..2 fall back to 0.
 */
#include "protocol/BlendChains.h"

#include "model/Timing.h"
#include "protocol/Session.h"

#include <QByteArray>

namespace mx {

namespace {

// letters holds the three mnemonic letters plus a terminator; a selector of -1 means the mnemonic
// never changes with the index.
struct Family {
    char letters[4];
    int selector;  // position of the letter that picks the edge or channel
    bool edges;    // L, R, T, B rather than R, G, B
};

const Family& familyOf(BlendItem item)
{
    // Rows follow the order of the BlendItem enumerators, because the item's integer value indexes
    // this table directly; a new enumerator needs a row at the same place.
    static const Family families[] = {
        {"LEB", 0, true},  // Width
        {"EFL", 2, true},  // Shift
        {"EBR", 2, false}, // Transition
        {"GGR", 2, false}, // GammaGain
        {"EBL", -1, false},// Bias
        {"EGR", 2, false}, // ColourGain
        {"EOR", 2, false}, // ColourOffset
    };
    return families[int(item)];
}

// The chains of the reset groups: the item they re-send, the step that
// follows their first command and how many values the group has.
struct Chain {
    BlendItem item;
    uint32_t firstStep;  // 0: a single command, no chain
    int count;
};

// The chains occupy disjoint runs of steps: Edges 1046 to 1049, Shifts 1050 to 1053, GammaGain
// 1054 to 1056, Transition 1057 to 1059, ColourGain 1060 to 1062, ColourOffset 1063 to 1065. A new
// chain must not reuse any of them.
Chain chainOf(BlendReset group)
{
    switch (group) {
    case BlendReset::Edges: return {BlendItem::Width, 1046, 4};
    case BlendReset::Shifts: return {BlendItem::Shift, 1050, 4};
    case BlendReset::Transition: return {BlendItem::Transition, 1057, 3};
    case BlendReset::GammaGain: return {BlendItem::GammaGain, 1054, 3};
    case BlendReset::Bias: return {BlendItem::Bias, 0, 1};
    case BlendReset::ColourGain: return {BlendItem::ColourGain, 1060, 3};
    case BlendReset::ColourOffset: return {BlendItem::ColourOffset, 1063, 3};
    }
    // Reached only for a value outside the enum; it is treated as the single Bias command.
    return {BlendItem::Bias, 0, 1};
}

// Bias is left out because its firstStep is 0 and it has no steps to register.
constexpr BlendReset kChainedGroups[] = {BlendReset::Edges,      BlendReset::Shifts,     BlendReset::Transition,
                                         BlendReset::GammaGain,  BlendReset::ColourGain, BlendReset::ColourOffset};

} // namespace

// Writes exactly three characters and no terminator, so the caller supplies a zeroed four-byte
// buffer. For example, Shift with index 3 starts from "EFL", and position 2 becomes "LRTB"[3],
// giving "EFB".
void blendMnemonic(BlendItem item, int index, char out[3])
{
    const Family& f = familyOf(item);
    for (int i = 0; i < 3; ++i)
        out[i] = f.letters[i];
    if (f.selector >= 0)
        out[f.selector] = f.edges ? "LRTB"[index & 3] : "RGB"[index < 0 || index > 2 ? 0 : index];
}

bool blendOutputSize(const SettingsStore& st, int w, int* width, int* height)
{
    return timingSize(st.modelFlags, st.window[w & 3].outputTiming, width, height);
}

int blendRaw(const SettingsStore& st, int w, BlendItem item, int index)
{
    const BlendEdgesRec& e = st.blendEdges[w & 3];
    const BlendColourRec& c = st.blendColour[w & 3];
    const int edge = index & 3;
    const int ch = index < 0 || index > 2 ? 0 : index;
    switch (item) {
    case BlendItem::Width: return e.width[edge];
    case BlendItem::Shift: return e.shift[edge];
    case BlendItem::Transition: return c.transition[ch];
    case BlendItem::GammaGain: return c.gammaGain[ch];
    case BlendItem::Bias: return c.bias;
    case BlendItem::ColourGain: return c.colourGain[ch];
    case BlendItem::ColourOffset: return c.colourOffset[ch];
    }
    return 0;
}

// Values are truncated to the field width: width, shift and transition keep 16 bits, while gains
// and bias keep 8 bits, so 300 stored as a gain becomes 44.
void setBlendRaw(SettingsStore& st, int w, BlendItem item, int index, int raw)
{
    BlendEdgesRec& e = st.blendEdges[w & 3];
    BlendColourRec& c = st.blendColour[w & 3];
    const int edge = index & 3;
    const int ch = index < 0 || index > 2 ? 0 : index;
    switch (item) {
    case BlendItem::Width: e.width[edge] = uint16_t(raw); break;
    case BlendItem::Shift: e.shift[edge] = uint16_t(raw); break;
    case BlendItem::Transition: c.transition[ch] = uint16_t(raw); break;
    case BlendItem::GammaGain: c.gammaGain[ch] = uint8_t(raw); break;
    case BlendItem::Bias: c.bias = uint8_t(raw); break;
    case BlendItem::ColourGain: c.colourGain[ch] = uint8_t(raw); break;
    case BlendItem::ColourOffset: c.colourOffset[ch] = uint8_t(raw); break;
    }
}

// Always reads the active window, so a stored shift of 250 is sent as -50.
int32_t blendValue(const SettingsStore& st, BlendItem item, int index)
{
    const int raw = blendRaw(st, st.active(), item, index);
    return item == BlendItem::Shift ? raw - blend::kShiftNeutral : raw;
}

bool sendBlendSetting(Session& s, BlendItem item, int index)
{
    char m[4] = {};
    blendMnemonic(item, index, m);
    // The shift family writes over the previous packet beyond its header.
    const Clear clear = item == BlendItem::Shift ? Clear::FirstFour : Clear::All;
    putSetting(s.buf, settingText(m, blendValue(s.store, item, index)), cmd::Setting, clear);
    return s.sendPacket();
}

// The group's defaults are only stored here; nothing is sent. GammaGain, ColourGain and
// ColourOffset keep kGainDefault. Bias has a count of 1, so only its single value changes.
void resetBlendDefaults(SettingsStore& st, int w, BlendReset group)
{
    const Chain chain = chainOf(group);
    int value = blend::kGainDefault;
    switch (chain.item) {
    case BlendItem::Width: value = 0; break;
    case BlendItem::Shift: value = blend::kShiftNeutral; break;
    case BlendItem::Transition: value = blend::kTransitionDefault; break;
    case BlendItem::Bias: value = blend::kBiasDefault; break;
    default: break;
    }
    for (int i = 0; i < chain.count; ++i)
        setBlendRaw(st, w, chain.item, i, value);
}

// For Bias, the step stays unchanged after the single command. A failed first send leaves the step
// untouched, so no chain starts.
bool startBlendReset(Session& s, BlendReset group)
{
    const Chain chain = chainOf(group);
    if (!sendBlendSetting(s, chain.item, 0))
        return false;
    if (chain.firstStep)
        s.setStep(chain.firstStep);
    return true;
}

// An unknown command returns false before the buffer is cleared. The payload is the point code at
// byte 10, the channel at byte 11 and the value at bytes 12 to 13.
bool sendBlendPoint(Session& s, uint32_t command, uint8_t pointCode, uint8_t channel, uint16_t value)
{
    uint8_t group = 0;
    switch (command) {
    case cmd::BlackLevel: group = 0xAF; break;
    case cmd::BlendCorner: group = 0xB0; break;
    case cmd::EdgeMask: group = 0xB1; break;
    default: return false;
    }
    s.buf.clearTx();
    shape::paramGroup(s.buf, command, group, s.linkCode());
    s.buf.put8(10, pointCode);
    s.buf.put8(11, channel);
    s.buf.put16(12, value);
    return s.sendPacket();
}

bool sendEdgeBlending(Session& s, bool on)
{
    QByteArray text = settingTemplate("EBC", "+002");
    // Only character 9 of the template text changes between on and off.
    text[9] = on ? '1' : '0';
    putSetting(s.buf, text, cmd::Setting, Clear::FirstFour);
    return s.sendPacket();
}

void startBlend1Entry(Session& s)
{
    if (!s.linkUp())
        return;
    // Step 2018 is set only when the test-pattern command went out, so a failed send starts no
    // chain.
    if (s.sendTestPattern(0))
        s.setStep(2018);
}

void registerBlendChains(Session& s)
{
    Session* sp = &s;
    for (BlendReset group : kChainedGroups) {
        const Chain chain = chainOf(group);
        for (int k = 0; k < chain.count; ++k) {
            const uint32_t step = chain.firstStep + uint32_t(k);
            // The last value of a chain has nothing left to send, so its reply only ends the
            // chain.
            if (k + 1 == chain.count) {
                s.registerStep(step, [sp] { sp->setStep(0); });
                continue;
            }
            // The reply to value k sends value k + 1, as it is stored now.
            s.registerStep(step, [sp, chain, k, step] {
                // A failed send ends the chain at step 0 rather than waiting for a reply that will
                // not come.
                if (sendBlendSetting(*sp, chain.item, k + 1))
                    sp->setStep(step + 1);
                else
                    sp->setStep(0);
            });
        }
    }

    // Blend 1 entry, after the test pattern: cursor off, blending on, the marker.
    s.registerStep(2018, [sp] {
        if (sp->hideWarpCursor())
            sp->setStep(2019);
        else
            sp->setStep(0);
    });
    s.registerStep(2019, [sp] {
        if (sendEdgeBlending(*sp, true))
            sp->setStep(2020);
        else
            sp->setStep(0);
    });
    s.registerStep(2020, [sp] {
        // The marker's result is not checked: the entry ends at step 0 either way.
        sp->sendBlendMarker(sp->store.tool[sp->store.active()].blendMarker ? 1 : 0);
        sp->setStep(0);
    });
}

} // namespace mx
