/*
 * Builds the Picture page and ties every control to the active window's records in the store. The
 * controls are bars for brightness, contrast, sharpness, hue, saturation and the three gains, the
 * colour list, radio groups for input, scaling, 3D format and audio, a volume bar, and two sets of
 * rotation controls. A user's move writes the store while the bar moves and sends once at its end.
 * refresh sets every control from the store and enables each with a reason, while movedByCode and
 * the refresh flag keep moves made by code from writing or sending. applyModelLayout trims ranges
 * and choices for each model class.
 */
#include "pages/PicturePage.h"

#include "pages/PageHost.h"
#include "ui/GreyReason.h"
#include "ui/Widgets.h"
#include "model/ValueNames.h"
#include "protocol/Session.h"
#include "protocol/SettingRules.h"
#include "protocol/Tunables.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>

#include <functional>
#include <initializer_list>

namespace mx {

namespace {

// One adjustment bar: its object names, caption, command mnemonic, its range of 0..maximum and its
// starting position.
struct BarDef {
    const char* bar;
    const char* text;
    const char* caption;
    const char* mnemonic;
    int maximum;
    int initial;
    int scale;  // the text and the command carry position x scale
};

// Rows are looked up by BarId, so their order is the enum's order. Sharpness runs 0..10 with scale
// 10, so position 7 is shown and sent as 70.
const BarDef kBars[] = {
    {"SBBri", "STBri", "Brightness", "BRI", 100, 50, 1},
    {"SBCon", "STCon", "Contrast", "CON", 100, 75, 1},
    {"SBXha", "STXha", "Sharpness", "XHA", 10, 10, 10},
    {"SBHUE", "STHUE", "Hue", "HUE", 100, 50, 1},
    {"SBXat", "STXat", "Saturation", "XAT", 100, 50, 1},
    {"SBRGN", "STRGN", "Red", "RGN", 255, 255, 1},
    {"SBGGN", "STGGN", "Green", "GGN", 255, 255, 1},
    {"SBBGN", "STBGN", "Blue", "BGN", 255, 255, 1},
    {"SBVolume", "STVolume", "Volume", "VOL", 100, 50, 1},
};

const char* const* const kRotationCaptions = names::kRotation;

// Copies the first n names; n must not exceed the length of the array.
QStringList listOf(const char* const* items, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QLatin1String(items[i]);
    return out;
}
const QStringList kScalingItems = listOf(names::kScaling, 3);
const QStringList k3dInputItems = listOf(names::k3dInput, 5);

constexpr int kInputWaitMs = 4000;  // the box needs a moment to lock onto the new source
// Scaling items 0 and 1 are stored as themselves and any other item as 5; refresh turns 5 back
// into the last item.
constexpr int kScalingOneToOne = 5;  // stored code of the third scaling choice

// The picture of a rotation: a letter F turned or mirrored as the box would.
class RotationImage : public QWidget {
public:
    RotationImage(int tag, QWidget* parent) : QWidget(parent), m_tag(tag) {}
    std::function<void()> onClick;

protected:
    // Taking the press makes the release ours, as with any button.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A click counts only when the left button is released inside the widget and a handler is
        // set, so dragging off before the release cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawing around the centre lets the turn and the mirroring act on the letter in place.
        p.translate(width() / 2.0, height() / 2.0);
        // Tag 0 draws the letter plain; tag 1 turns it 90 degrees, tag 2 turns it 270, tag 3
        // mirrors it left to right, tag 4 top to bottom, and tag 5 both ways. Tags must be 0..5.
        static const qreal turns[6] = {0, 90, 270, 0, 0, 0};
        static const qreal flipX[6] = {1, 1, 1, -1, 1, -1};
        static const qreal flipY[6] = {1, 1, 1, 1, -1, -1};
        p.rotate(turns[m_tag]);
        p.scale(flipX[m_tag], flipY[m_tag]);
        QFont f = font();
        f.setBold(true);
        // The letter nearly fills the smaller side, 26 pixels for the 30 by 30 images.
        f.setPixelSize(qMin(width(), height()) - 4);
        p.setFont(f);
        const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
        p.drawText(box, Qt::AlignCenter, QStringLiteral("F"));
    }

private:
    int m_tag;
};

} // namespace

// ---------------------------------------------------------------- construction

PicturePage::PicturePage(PageHost& main) : Page(main)
{
    buildAdjustments();
    buildChoices();
    buildRotation();
}

void PicturePage::addBar(BarId id, QWidget* parent, int y)
{
    const BarDef& def = kBars[id];
    int x = 10;
    // Only the volume bar has no caption of its own, because its group box carries the title; it
    // therefore starts at x 10 instead of 92.
    if (id != Vol) {
        (new QLabel(QLatin1String(def.caption), parent))->setGeometry(8, y, 80, 20);
        x = 92;
    }
    auto* bar = placed(new ScrollBar(Qt::Horizontal, parent), def.bar, x, y + 2, 220, 17);
    bar->setRange(0, def.maximum);
    bar->setValue(def.initial);
    // From the start the text shows position times scale, as onBarChanged will later.
    auto* text = placed(new QLabel(QString::number(def.initial * def.scale), parent), def.text, x + 228, y, 44, 20);
    m_bars[id] = bar;
    m_texts[id] = text;
    // The id is captured, so one handler serves every bar.
    connect(bar, &QScrollBar::valueChanged, this, [this, id](int position) { onBarChanged(id, position); });
    connect(bar, &ScrollBar::endScroll, this, [this, id] { onBarEnd(id); });
}

void PicturePage::buildAdjustments()
{
    // Rows are 30 pixels apart starting at y 10, and the gains follow the colour list from y 190.
    for (int id = Bri; id <= Xat; ++id)
        addBar(BarId(id), this, 10 + 30 * id);
    (new QLabel(QStringLiteral("Color"), this))->setGeometry(8, 160, 80, 20);
    m_colour = placed(new QComboBox(this), "CBColor", 92, 158, 140, 24);
    m_colour->addItems(listOf(names::kColourMode, 4));
    // Item 3 is the colour mode that the gain bars need (see customOnly).
    m_colour->setCurrentIndex(3);
    connect(m_colour, &QComboBox::activated, this, &PicturePage::onColourChosen);
    for (int id = Rgn; id <= Bgn; ++id)
        addBar(BarId(id), this, 190 + 30 * (id - Rgn));
}

RadioGroup* PicturePage::addGroup(const char* name, const QString& title, const QStringList& items, int columns,
                                  const QRect& at, void (PicturePage::*handler)(int))
{
    auto* g = new RadioGroup(title, this);
    g->setObjectName(QLatin1String(name));
    g->setItems(items);
    g->setColumns(columns);
    // Each group starts on its first item until refresh sets it.
    g->setItemIndex(0);
    g->setGeometry(at);
    connect(g, &RadioGroup::itemClicked, this, handler);
    return g;
}

void PicturePage::buildChoices()
{
    m_input = addGroup("RGInput", QStringLiteral("Input"),
                       {QStringLiteral("HDMI 1"), QStringLiteral("HDMI 2"), QStringLiteral("HDMI 3"), QStringLiteral("DP 1"),
                        QStringLiteral("DP 2")},
                       5, QRect(380, 4, 372, 48), &PicturePage::onInputClicked);
    m_scaling = addGroup("RGScaling", QStringLiteral("Scaling"), kScalingItems, 3, QRect(380, 56, 372, 44),
                         &PicturePage::onScalingClicked);
    m_3dInput = addGroup("RB3DInput", QStringLiteral("3D Input Format"), k3dInputItems, 5, QRect(8, 286, 744, 44),
                         &PicturePage::on3dInputClicked);
    m_audio = addGroup("RGAudio", QStringLiteral("Audio"), listOf(names::kAudio, 3), 3, QRect(380, 164, 372, 44),
                       &PicturePage::onAudioClicked);

    // Only some models have a volume control; the model layout shows it.
    m_volume = placed(new QGroupBox(QStringLiteral("Volume"), this), "GBVolume", 380, 212, 372, 50);
    addBar(Vol, m_volume, 22);
    // The volume group stays hidden and disabled until applyModelLayout finds a volume control.
    m_volume->hide();
    m_volume->setEnabled(false);
}

void PicturePage::buildRotation()
{
    auto* group = placed(new QGroupBox(QStringLiteral("Rotation"), this), "GBRotation", 380, 104, 372, 56);
    m_rotButtons = new QButtonGroup(group);
    m_rotButtons->setExclusive(true);
    for (int tag = 0; tag < 6; ++tag) {
        QToolButton* b = makeSpeedButton(QStringLiteral("BtnRot%1").arg(tag), QLatin1String(kRotationCaptions[tag]), group,
                                         m_rotButtons, tag);
        b->setGeometry(6 + 60 * tag, 22, 59, 26);
        m_rot[size_t(tag)] = b;
    }
    // Rotation 0 starts checked in both sets.
    m_rot[0]->setChecked(true);
    connect(m_rotButtons, &QButtonGroup::idClicked, this, [this](int tag) { onRotationClicked(tag); });

    // The second set of the same six choices, with pictures. The user does
    // not reach it on this page; it follows the stored rotation all the same.
    m_rotRadios = placed(new QGroupBox(QStringLiteral("Orientation"), this), "RBRotation", 380, 212, 364, 74);
    // The radio set shares its place with the volume group and stays hidden, yet showRotation
    // still checks its buttons.
    for (int tag = 0; tag < 6; ++tag) {
        const int x = 6 + 59 * tag;
        auto* rb = new QRadioButton(m_rotRadios);
        rb->setObjectName(QStringLiteral("RBRot%1").arg(tag + 1));
        rb->setGeometry(x, 50, 20, 20);
        rb->setProperty("tag", tag);
        connect(rb, &QRadioButton::clicked, this, [this, tag] { onRotationClicked(tag); });
        m_rotRadio[size_t(tag)] = rb;
        auto* img = new RotationImage(tag, m_rotRadios);
        img->setObjectName(QStringLiteral("ImgRot%1").arg(tag + 1));
        img->setProperty("tag", tag);
        img->setGeometry(x + 18, 20, 30, 30);
        // A click on a picture goes through onImageClicked, which clicks the matching radio
        // button.
        img->onClick = [this, tag] { onImageClicked(tag); };
    }
    m_rotRadio[0]->setChecked(true);
    m_rotRadios->hide();
}

// ---------------------------------------------------------------- bars

bool PicturePage::gainsMapped()
{
    // Either bit 0x20 or bit 0x80 means the gains are stored in mapped form, converted by
    // positionToGain and gainToPosition.
    return session().store.modelFlags & 0xA0;
}

// m_layoutDepth counts applyModelLayout calls in progress.
bool PicturePage::movedByCode()
{
    // A refresh or a model layout moves bars; only the user's moves are stored.
    return (session().linkFlags & lf::Refresh) || m_layoutDepth > 0;
}

uint8_t* PicturePage::barField(BarId id)
{
    SettingsStore& st = session().store;
    const int w = st.active();
    PictureSettingsRec& p = st.picture[w];
    // Each bar's byte lies in the active window's picture record; the gains index gain[] counting
    // from Rgn.
    switch (id) {
    case Bri: return &p.brightness;
    case Con: return &p.contrast;
    case Xha: return &p.sharpness;
    case Hue: return &p.hue;
    case Xat: return &p.saturation;
    case Rgn:
    case Ggn:
    case Bgn: return &p.gain[id - Rgn];
    case Vol:
    case BarCount: break;
    }
    // Vol, and the BarCount guard, fall through to the window record's volume.
    return &st.window[w].volume;
}

void PicturePage::onBarChanged(BarId id, int position)
{
    // The text always follows, even for moves made by code.
    m_texts[id]->setText(QString::number(position * kBars[id].scale));
    if (movedByCode())
        return;
    // Only gain bars on mapped models are converted; any other position is stored as it stands and
    // unscaled, so sharpness 7 stays 7.
    const bool gain = id >= Rgn && id <= Bgn;
    *barField(id) = uint8_t(gain && gainsMapped() ? positionToGain(position) : position);
}

void PicturePage::onBarEnd(BarId id)
{
    // The send reads the bar, not the store, and carries the scaled position, so sharpness 7 goes
    // as 70.
    session().sendSetting(kBars[id].mnemonic, m_bars[id]->value() * kBars[id].scale);
}

// ---------------------------------------------------------------- other controls

QString PicturePage::customOnly() const
{
    // Names the fourth colour mode by its own text in the list.
    return QStringLiteral("the gains are set only with the colour mode \"%1\"").arg(m_colour->itemText(3));
}

void PicturePage::onColourChosen(int item)
{
    Session& s = session();
    s.store.picture[s.store.active()].colourMode = uint8_t(item);
    // Gains can be moved only in colour mode 3; every other mode disables them with a reason.
    for (int id = Rgn; id <= Bgn; ++id)
        setEnabledWhy(m_bars[id], item == 3, customOnly());
    s.sendSetting("CLR", item);
}

void PicturePage::onScalingClicked(int item)
{
    Session& s = session();
    // The store gets the code, and the command carries the item as chosen.
    s.store.picture[s.store.active()].scaling = uint8_t(item == 0 || item == 1 ? item : kScalingOneToOne);
    s.sendSetting("XCL", item);
}

void PicturePage::onRotationClicked(int tag)
{
    // The click has put the control down (or checked it) in its own set;
    // the other set follows at the next refresh.
    Session& s = session();
    s.store.picture[s.store.active()].rotation = uint8_t(tag);
    // Checks made by code during a refresh store the rotation but never send it.
    if (!(s.linkFlags & lf::Refresh))
        s.sendSetting("ORI", tag);
}

void PicturePage::onImageClicked(int tag)
{
    Session& s = session();
    s.store.picture[s.store.active()].rotation = uint8_t(tag);
    // Checking the radio button is its click, which sends; one that is
    // already checked does not change and sends nothing.
    QRadioButton* rb = m_rotRadio[size_t(tag)];
    // Clicking emits clicked, which runs onRotationClicked and sends. A button that is already
    // checked is not clicked, so only the store write happens.
    if (!rb->isChecked())
        rb->click();
}

void PicturePage::onAudioClicked(int item)
{
    Session& s = session();
    if (s.linkFlags & lf::Refresh)
        return;
    WindowSettingsRec& ws = s.store.window[s.store.active()];
    // Item 2 mutes and keeps the stored source; items 0 and 1 unmute and choose that source.
    if (item == 2) {
        ws.audioMuted = 1;
    } else {
        ws.audioMuted = 0;
        ws.audioSource = uint8_t(item);
    }
    s.sendSetting("MUT", item);
}

uint8_t& PicturePage::inputCodeField(int w)
{
    SettingsStore& st = session().store;
    // The odd window of a pair is sub window 0 of the even one.
    return st.oddOfPair(w) ? st.pip[w - 1].sub[0].input : st.window[w].input;
}

void PicturePage::onInputClicked(int item)
{
    Session& s = session();
    const int w = s.store.active();
    // Nothing happens when the item already matches the stored code, or when a refresh set it.
    if (inputCodeMap(s.store.modelFlags, inputCodeField(w)) == item || (s.linkFlags & lf::Refresh))
        return;
    // The box takes a while to lock onto the new source; the status poll ends the wait.
    s.showWaitDialog(kInputWaitMs);
    // The change is marked as the user's before the send.
    s.linkFlags |= lf::UserChange;
    // The store keeps the model's code for the item, while INP carries the item itself.
    const uint8_t code = uint8_t(inputCodeForItem(s.store.modelFlags, item));
    s.store.window[w].input = code;
    // The odd window of a pair also keeps its input in sub window 0 of the even window.
    if (s.store.oddOfPair(w))
        s.store.pip[w - 1].sub[0].input = code;
    s.sendSetting("INP", item);
}

void PicturePage::on3dInputClicked(int item)
{
    Session& s = session();
    s.store.window[s.store.active()].input3d = uint8_t(item);
    // The short hold from the tunables keeps the window blocked while its records are read again.
    sendFormatAndReread(s, "3DI", item, tunables().holdShortMs);
}

bool sendFormatAndReread(Session& s, const char* mnemonic, int item, int holdMs)
{
    // During a refresh nothing is sent, and false tells the caller so.
    if (s.linkFlags & lf::Refresh)
        return false;
    // The box rebuilds the window for the new format; the wall and PIP
    // records are read again (step 2033 on) while the window is held.
    putSetting(s.buf, settingText(mnemonic, item), cmd::Setting, Clear::All);
    // Returns false when the send or the step fails, and the window is then not blocked.
    if (!s.sendThenStep(2033))
        return false;
    s.blockWindow(holdMs);
    return true;
}

// ---------------------------------------------------------------- refresh

void PicturePage::onShow()
{
    // The entry runs only on models with bit 0x10 or 0x80 set.
    standardShow(0x90);
}

void PicturePage::showRotation(int tag)
{
    // Both sets show the same tag. setChecked is no click, so nothing is sent.
    m_rot[size_t(tag)]->setChecked(true);
    m_rotRadio[size_t(tag)]->setChecked(true);
}

void PicturePage::refreshRotation(int r)
{
    SettingsStore& st = session().store;
    const int w = st.active();
    const int mode = st.pip[w].mode;
    // The odd window of a pair reads its status from block 1.
    const uint8_t* b = st.windowStatusBlock(w, st.oddOfPair(w) ? 1 : 0);
    auto enable = [this](std::initializer_list<int> tags, bool on, const QString& why = QString()) {
        for (int t : tags)
            setEnabledWhy(m_rot[size_t(t)], on, why);
    };
    // The 90 and 270 turns are not available in every layout.
    if (st.modelFlags & 0x20) {
        enable({0, 3, 4}, true);
        enable({1, 2}, mode == 0, QStringLiteral("this box model turns by 90 and 270 only with the PIP mode \"Disable\""));
        // The store keeps r, and only the shown button falls back to 0; for example, PIP mode 3
        // with rotation 2 shows button 0.
        showRotation(mode != 0 && (r == 1 || r == 2) ? 0 : r);
    } else if (st.modelFlags & 0x80) {
        enable({0, 3, 4}, true);
        // The 90 and 270 turns are blocked when status bytes 0 and 2 are both set.
        const bool turnsBlocked = b[0] && b[2];
        enable({1, 2}, !turnsBlocked, QStringLiteral("the box cannot turn this window's signal by 90 or 270"));
        showRotation(turnsBlocked && (r == 1 || r == 2) ? 0 : r);
    } else {
        if (mode < 9)
            m_rotRadios->setEnabled(true);
        // On the remaining models, PIP modes 9 and up disable all six buttons.
        enable({0, 1, 2, 3, 4, 5}, mode < 9, QStringLiteral("the PIP mode of this window turns no picture"));
        showRotation(r);
    }
}

void PicturePage::refresh()
{
    SettingsStore& st = session().store;
    const int w = st.active();
    PictureSettingsRec& p = st.picture[w];
    const WindowSettingsRec& ws = st.window[w];
    const uint8_t* s = st.windowStatusBlock(w, 0);

    m_bars[Bri]->setValue(p.brightness);
    m_bars[Con]->setValue(p.contrast);
    m_bars[Xha]->setValue(p.sharpness);
    m_bars[Hue]->setValue(p.hue);
    m_bars[Xat]->setValue(p.saturation);
    for (int k = 0; k < 3; ++k)
        m_bars[Rgn + k]->setValue(gainsMapped() ? gainToPosition(p.gain[k]) : p.gain[k]);
    // A mode beyond the list clears the selection with index -1.
    m_colour->setCurrentIndex(p.colourMode < m_colour->count() ? p.colourMode : -1);

    // Byte 1 of the status: the source has colour; byte 3: the picture controls are locked.
    const bool unlocked = s[3] == 0;
    const QString locked = QStringLiteral("the box has locked the picture controls for this input");
    const QString noColour = QStringLiteral("the input carries no colour information (or has no signal)");
    // When the controls are locked, the lock is given as the reason; otherwise the missing colour
    // is.
    setEnabledWhy(m_bars[Hue], s[1] != 0 && unlocked, unlocked ? noColour : locked);
    setEnabledWhy(m_bars[Xat], s[1] != 0 && unlocked, unlocked ? noColour : locked);
    const bool custom = m_colour->currentIndex() == 3;
    // Gains need colour mode 3 and unlocked controls, and the reason given is whichever condition
    // fails.
    for (int id = Rgn; id <= Bgn; ++id)
        setEnabledWhy(m_bars[id], custom && unlocked, unlocked ? customOnly() : locked);
    setEnabledWhy(m_colour, unlocked, locked);
    setEnabledWhy(m_bars[Con], unlocked, locked);

    // Code 5 shows as the last item, whose index depends on how many items the layout left.
    m_scaling->setItemIndex(p.scaling == kScalingOneToOne ? m_scaling->count() - 1 : p.scaling);

    // The one store write of a refresh: a rotation the box cannot have is put right.
    if (p.rotation > 5)
        p.rotation = 0;
    refreshRotation(p.rotation);

    // inputCodeMap turns the stored code back into an item index for this model.
    m_input->setItemIndex(inputCodeMap(st.modelFlags, inputCodeField(w)));
    m_3dInput->setItemIndex(ws.input3d);
    // Audio and volume follow the store only on models with neither bit of 0xA0 set.
    if (!(st.modelFlags & 0xA0)) {
        m_audio->setItemIndex(ws.audioMuted ? 2 : (ws.audioSource & 1));
        m_bars[Vol]->setValue(ws.volume);
    }
}

// ---------------------------------------------------------------- model layout

void PicturePage::applyModelLayout()
{
    // The depth makes movedByCode true, so bars that setMaximum clamps here are not stored. For
    // example, a gain bar at 200 drops to 100 on a 0..100 range while the stored gain is left
    // alone.
    ++m_layoutDepth;
    const SettingsStore& st = session().store;
    const int cls = Session::modelClass(st.modelFlags);
    // Classes 0x10 and 0x40 get the full ranges and choice lists.
    const bool full = cls == 0x10 || cls == 0x40;

    for (int id = Rgn; id <= Bgn; ++id)
        m_bars[id]->setMaximum(full ? 255 : 100);

    // Other classes keep only the first two scaling items and the first three 3D formats.
    m_scaling->setItems(full ? kScalingItems : kScalingItems.mid(0, 2));
    m_scaling->setColumns(full ? 3 : 2);

    m_3dInput->setItems(full ? k3dInputItems : k3dInputItems.mid(0, 3));
    m_3dInput->setColumns(full ? 5 : 3);
    // Class 0x20 hides and disables the 3D group.
    m_3dInput->setVisible(cls != 0x20);
    m_3dInput->setEnabled(cls != 0x20);

    m_audio->setVisible(full);
    m_audio->setEnabled(full);

    // A volume control only on the audio variants, told by the model code.
    const bool volume = hasVolumeControl(st);
    m_volume->setVisible(volume);
    m_volume->setEnabled(volume);
    --m_layoutDepth;
}

void PicturePage::setInputLabels(int w)
{
    // The page's list is labelled as a window's input list, not as a PIP source list.
    applyInputLabels(m_input, session().store.modelFlags, w, false);
}

} // namespace mx
