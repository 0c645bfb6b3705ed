/*
 * Puts a fixed table of tooltip texts onto the controls of a window, keyed by each control's
 * object name. applyTooltips goes through the table in order. An entry with a plain name reaches
 * every descendant of that exact name. An entry whose name holds a '#' is matched as prefix, then
 * digits, then suffix against every descendant's name, and any "%1" in its text becomes those
 * digits. A control that already has a tooltip is never touched, so the first entry to match a
 * control wins and a tip set elsewhere is kept. tooltipNames hands out the raw keys, and
 * noSignalTip gives the fixed meaning of the placeholder text declared beside it.
 */
#include "ui/Tooltips.h"

#include <QWidget>

#include <algorithm>

namespace mx {

namespace {

// One table row, two borrowed C-string pointers into constant data with no ownership. name is an
// object name or a pattern with one '#', and is read as Latin-1. text is read as UTF-8 and may
// hold "%1" for the number a '#' matched.
struct Tip {
    const char* name;
    const char* text;
};

// Bars show their range, value and keys after this text. A '#' in a name
// stands for the number of one of a row of controls; "%1" in its text
// becomes that number.
const Tip kTips[] = {
    // Connection and files.
    {"RBTCP", "Connect over Ethernet, TCP port 8 unless the address names another port."},
    {"RBUSB", "Connect to a box on USB."},
    {"IPAddress", "The box's address: an IPv4 address such as 192.168.0.100 or a host name, "
                  "optionally followed by :port (default 8). Enter connects."},
    {"LinkBtn", "Connects to the box over the chosen link, or disconnects from it."},
    {"BtnSaveSetting", "Saves every setting the tool holds for the box into a .BSF file."},
    {"BtnLoadSetting", "Loads a .BSF file: connected, it is written into the box and read back; "
                       "offline, the tool takes the file's model and settings."},
    // The window selector and its indicators.
    {"BtnFrame", "Window selector. Squares: green = the window's input has a signal, "
                 "orange = its output is on, grey = none (or not connected)."},
    {"BtnWin#", "Window %1: the pages show and change this window (Ctrl+Alt+%1)."},
    {"PnlIpt#", "Window %1 input: green = a signal, grey = no signal (or not connected)."},
    {"PnlOpt#", "Window %1 output: orange = the output is on, grey = off (or not connected)."},

    // Picture.
    {"SBBri", "Brightness of the active window's picture."},
    {"SBCon", "Contrast of the active window's picture."},
    {"SBXha", "Sharpness of the active window's picture (the box gets ten times the position)."},
    {"SBHUE", "Hue of the active window's picture. Greyed while the input carries no colour "
              "information or the box locks the picture controls."},
    {"SBXat", "Saturation of the active window's picture. Greyed while the input carries no colour "
              "information or the box locks the picture controls."},
    {"SBRGN", "Red gain. Only with the custom colour mode; greyed otherwise."},
    {"SBGGN", "Green gain. Only with the custom colour mode; greyed otherwise."},
    {"SBBGN", "Blue gain. Only with the custom colour mode; greyed otherwise."},
    {"SBVolume", "Audio volume of the active window."},
    {"CBColor", "Colour mode of the active window; the custom mode frees the red, green and blue gains."},
    {"RGInput", "The input the active window shows."},
    {"RGScaling", "How the active window scales its input: full screen, original aspect ratio or one to one."},
    {"RGAudio", "Whose audio the box plays: the main picture, the PIP/POP picture, or none."},
    {"RB3DInput", "3D format of the input; the window is held a few seconds while the box takes it."},
    {"BtnRot#", "Rotation or mirroring of the active window's picture: sends this choice to the box."},

    // Video wall.
    {"SBHpn", "Horizontal position of this box's part of the wall picture."},
    {"SBVpn", "Vertical position of this box's part of the wall picture."},
    {"SBHzm", "Horizontal size (zoom) of this box's part of the wall picture."},
    {"SBVzm", "Vertical size (zoom) of this box's part of the wall picture."},
    {"SBOle", "Overlap at the left edge, in pixels."},
    {"SBOre", "Overlap at the right edge, in pixels."},
    {"SBOte", "Overlap at the top edge, in pixels."},
    {"SBObe", "Overlap at the bottom edge, in pixels."},
    {"BtnReset", "Resets the video wall settings of the active window in the box and reads them back "
                 "(the window is held a few seconds)."},
    {"BtnShiftL", "Moves the wall picture one step left."},
    {"BtnShiftR", "Moves the wall picture one step right."},
    {"BtnShiftU", "Moves the wall picture one step up."},
    {"BtnShiftD", "Moves the wall picture one step down."},

    // Multi-window modes and sub windows.
    {"BtnPIP#", "Multi-window mode of the active window: sends this layout to the box; the page then "
                "reads the sub windows back (the window is held a moment)."},
    {"SBPIPSize", "Size of the selected sub window."},
    {"SBPIPXPos", "Horizontal position of the selected sub window."},
    {"SBPIPYPos", "Vertical position of the selected sub window."},
    {"TCSubWin", "The sub window this page shows and changes; choosing a tab selects it in the box."},
    {"RGPIPSrc", "The input the selected sub window shows."},
    {"RGPIPRatio", "Aspect ratio of the selected sub window: full screen or the input's own ratio."},
    {"RGPIPOrientation", "Rotation or mirroring of the selected sub window (90 and 270 only on some models)."},
    {"SBPIPOverlapL", "Sub window overlap at the left edge, in pixels."},
    {"SBPIPOverlapR", "Sub window overlap at the right edge, in pixels."},
    {"SBPIPOverlapT", "Sub window overlap at the top edge, in pixels."},
    {"SBPIPOverlapB", "Sub window overlap at the bottom edge, in pixels."},
    {"BtnPShiftL", "Moves the sub window one step left."},
    {"BtnPShiftR", "Moves the sub window one step right."},
    {"BtnPShiftU", "Moves the sub window one step up."},
    {"BtnPShiftD", "Moves the sub window one step down."},
    {"SBPIPBri", "Brightness of the selected sub window."},
    {"SBPIPCon", "Contrast of the selected sub window."},
    {"SBPIPRed", "Red level of the selected sub window."},
    {"SBPIPGreen", "Green level of the selected sub window."},
    {"SBPIPBlue", "Blue level of the selected sub window."},

    // Output timing.
    {"UOutbtn#", "Output timing of the active window: sends this timing to the box (a timing the output "
                 "cannot carry is refused with a message)."},
    {"GOutbtn#", "Output timing of the active window: sends this timing to the box (a timing the output "
                 "cannot carry is refused with a message)."},
    {"MOutbtn#", "Output timing of the active window: sends this timing to the box (a timing the output "
                 "cannot carry is refused with a message)."},
    {"GOutbtnCus", "Custom output timing: opens the width, height and refresh of your own timing; "
                   "Apply there switches the output to it."},
    {"RGHDCPOutput", "HDCP on the output: as the input has it, always on, or off."},
    {"CBDeepColor", "Deep colour (more than 8 bits per colour) on the output: on when ticked."},
    {"RB3DOutput", "3D format of the output; the window is held a few seconds while the box takes it."},
    {"SBCusWidth", "Width of the custom output timing, in pixels, in steps of 8 (800 to 4096, "
                   "or 7680 on the models that have it). A size the output cannot carry springs back."},
    {"SBCusHeight", "Height of the custom output timing, in lines (600 to 3840). "
                    "A size the output cannot carry springs back."},
    {"CBRate", "Refresh rate of the custom output timing: 24 to 120 Hz. "
               "A rate the output cannot carry springs back."},
    {"TntButton1", "Switches the active window's output to this custom timing (the box already has each "
                   "value as you set it)."},
    {"BtnCusOut", "Closes the dialog without switching to the custom timing; the values already sent "
                  "stay in the box."},

    // Warp.
    {"BtnWP2x2", "Warp grid of 2 x 2 points for the active window: sent to the box and its points read back."},
    {"BtnWP3x3", "Warp grid of 3 x 3 points for the active window: sent to the box and its points read back."},
    {"BtnWP5x3", "Warp grid of 5 x 3 points for the active window: sent to the box and its points read back."},
    {"BtnWP9x5", "Warp grid of 9 x 5 points for the active window: sent to the box and its points read back."},
    {"BtnWP17x9", "Warp grid of 17 x 9 points for the active window: sent to the box and its points read back."},
    {"BtnWPWall", "Warp grid for a video wall: sent to the box and its points read back."},
    {"BtnGrid", "Raw grid levels: arrow keys then step the grid point."},
    {"BtnCurUp", "Selects the warp point one row up (Ctrl+Up); in raw grid mode moves the grid cursor up."},
    {"BtnCurDown", "Selects the warp point one row down (Ctrl+Down); in raw grid mode moves the grid cursor down."},
    {"BtnCurLeft", "Selects the warp point one column left (Ctrl+Left); in raw grid mode moves the grid cursor left."},
    {"BtnCurRight", "Selects the warp point one column right (Ctrl+Right); in raw grid mode moves the grid cursor right."},
    {"BtnMoveUp", "Moves the selected point (or line) up by the change step in the box (Up; Shift+Up by 1)."},
    {"BtnMoveDown", "Moves the selected point (or line) down by the change step in the box (Down; Shift+Down by 1)."},
    {"BtnMoveLeft", "Moves the selected point (or line) left by the change step in the box (Left; Shift+Left by 1)."},
    {"BtnMoveRight", "Moves the selected point (or line) right by the change step in the box (Right; Shift+Right by 1)."},
    {"RBPoint", "Warp arrows move one point (L on the warp page cycles the modes)."},
    {"RBHLine", "Warp arrows move a horizontal line of points."},
    {"RBVLine", "Warp arrows move a vertical line of points."},
    {"TBAdjustStep2", "Change step of a warp move: 1 to 64 (kept in the tool, sent with each move)."},
    {"BtnWPReset", "Resets the warp grid of the active window (R on the warp page)."},
    {"SBGridX", "Column of the raw grid point (arrow keys on the warp page step it)."},
    {"SBGridY", "Row of the raw grid point (arrow keys on the warp page step it)."},
    {"BtnGridRest", "Resets the raw grid levels of the active window in the box; they are read back."},
    {"CBPatternSel1", "Test pattern the box shows while warping (P steps it on the warp page)."},
    {"TBGrid", "Spacing of the box's grid test pattern, in pixels: 8 to 120; sent on every change."},

    // Edge blending.
    {"SBEdgeLeft", "Blend width of the left edge, in pixels: 50 to the output width (leftmost = off)."},
    {"SBEdgeRight", "Blend width of the right edge, in pixels: 50 to the output width (leftmost = off)."},
    {"SBEdgeTop", "Blend width of the top edge, in lines: 50 to the output height (leftmost = off)."},
    {"SBEdgeBottom", "Blend width of the bottom edge, in lines: 50 to the output height (leftmost = off)."},
    {"SBEdgeLeftShift", "Shift of the left blend zone: -100 to +500 pixels."},
    {"SBEdgeRightShift", "Shift of the right blend zone: -100 to +500 pixels."},
    {"SBEdgeTopShift", "Shift of the top blend zone: -100 to +500 lines."},
    {"SBEdgeBottomShift", "Shift of the bottom blend zone: -100 to +500 lines."},
    {"BtnEdgeReset", "Resets the four blend widths of the active window in the box."},
    {"BtnShiftRst", "Resets the four blend shifts of the active window in the box."},
    {"SCGammaTransR", "Gamma transition of red in the blend zones: 0.9 to 3.0 in steps of 0.1."},
    {"SCGammaTransG", "Gamma transition of green in the blend zones: 0.9 to 3.0 in steps of 0.1."},
    {"SCGammaTransB", "Gamma transition of blue in the blend zones: 0.9 to 3.0 in steps of 0.1."},
    {"SCGammaGainR", "Gamma gain of red in the blend zones: 0 to 100."},
    {"SCGammaGainG", "Gamma gain of green in the blend zones: 0 to 100."},
    {"SCGammaGainB", "Gamma gain of blue in the blend zones: 0 to 100."},
    {"SCBias", "Blend bias (offset of the gamma curve): 0.9 to 2.5."},
    {"BtnGammaTransReset", "Resets the three gamma transitions of the active window in the box."},
    {"BtnGammaGainReset", "Resets the three gamma gains of the active window in the box."},
    {"BtnBtnGammaBiasReset", "Resets the blend bias of the active window in the box."},
    {"SBColorGainR", "Colour gain of red in the blend zones: 0 to 100."},
    {"SBColorGainG", "Colour gain of green in the blend zones: 0 to 100."},
    {"SBColorGainB", "Colour gain of blue in the blend zones: 0 to 100."},
    {"SBColorOffsetR", "Colour offset of red in the blend zones: 0 to 100."},
    {"SBColorOffsetG", "Colour offset of green in the blend zones: 0 to 100."},
    {"SBColorOffsetB", "Colour offset of blue in the blend zones: 0 to 100."},
    {"BTNColorGainReset", "Resets the three colour gains of the active window in the box."},
    {"BTNColorBiasReset", "Resets the three colour offsets of the active window in the box."},
    {"BlendMarkerEn", "Shows the box's marker of the blend zones on the output while ticked."},

    // Black level, corners and edge mask.
    {"SBOffsetR", "Black-level offset of red in the chosen zone: 0 to 255."},
    {"SBOffsetG", "Black-level offset of green in the chosen zone: 0 to 255."},
    {"SBOffsetB", "Black-level offset of blue in the chosen zone: 0 to 255."},
    {"SBCornerX", "Horizontal position of the selected corner."},
    {"SBCornerY", "Vertical position of the selected corner."},
    {"SBMaskX", "Horizontal size of the edge mask at the selected point."},
    {"SBMaskY", "Vertical size of the edge mask at the selected point."},
    // The zone and point choices of Blend 2: they choose what the bars beside show and set.
    {"RBOffset0", "Black-level zone top left: the R, G and B bars show and set its offset."},
    {"RBOffset1", "Black-level zone top: the R, G and B bars show and set its offset."},
    {"RBOffset2", "Black-level zone top right: the R, G and B bars show and set its offset."},
    {"RBOffset3", "Black-level zone left: the R, G and B bars show and set its offset."},
    {"RBOffset4", "Black-level zone centre: the R, G and B bars show and set its offset."},
    {"RBOffset5", "Black-level zone right: the R, G and B bars show and set its offset."},
    {"RBOffset6", "Black-level zone bottom left: the R, G and B bars show and set its offset."},
    {"RBOffset7", "Black-level zone bottom: the R, G and B bars show and set its offset."},
    {"RBOffset8", "Black-level zone bottom right: the R, G and B bars show and set its offset."},
    {"RBCorner0", "Corner point top left: the X and Y bars show and move it."},
    {"RBCorner1", "Corner point top: the X and Y bars show and move it."},
    {"RBCorner2", "Corner point top right: the X and Y bars show and move it."},
    {"RBCorner3", "Corner point left: the X and Y bars show and move it."},
    {"RBCorner4", "Corner point right: the X and Y bars show and move it."},
    {"RBCorner5", "Corner point bottom left: the X and Y bars show and move it."},
    {"RBCorner6", "Corner point bottom: the X and Y bars show and move it."},
    {"RBCorner7", "Corner point bottom right: the X and Y bars show and move it."},
    {"RBMask0", "Edge mask point top left: the X and Y bars show and set it."},
    {"RBMask1", "Edge mask point top: the X and Y bars show and set it."},
    {"RBMask2", "Edge mask point top right: the X and Y bars show and set it."},
    {"RBMask3", "Edge mask point left: the X and Y bars show and set it."},
    {"RBMask4", "Edge mask point right: the X and Y bars show and set it."},
    {"RBMask5", "Edge mask point bottom left: the X and Y bars show and set it."},
    {"RBMask6", "Edge mask point bottom: the X and Y bars show and set it."},
    {"RBMask7", "Edge mask point bottom right: the X and Y bars show and set it."},

    // EDID of the inputs.
    {"CBEIDID#", "EDID this input presents to its source: a preset sends at once; Customize frees "
                 "the size bars and Apply."},
    {"BTNEDID#", "Makes this input use the custom EDID size set below (only with Customize)."},
    {"SBEDID_W#", "Custom EDID width of this input, in pixels, in steps of 8 (1024 up to 4080 or 3840). "
                  "Sent when you let go."},
    {"SBEDID_H#", "Custom EDID height of this input, in lines (720 up to 3840 or 2400). Sent when you let go."},
    {"CBEDIDVSync#", "Custom EDID refresh of this input: 24 to 120 Hz."},
    // The DP and VGA inputs of the models with the second input layout.
    {"CBEIDID#M", "EDID this input presents to its source: a preset sends at once; Customize frees "
                  "the size bars and Apply."},
    {"BTNEDID#M", "Makes this input use the custom EDID size set below (only with Customize)."},
    {"SBEDID_W#M", "Custom EDID width of this input, in pixels, in steps of 8 (1024 to 3840). "
                   "Sent when you let go."},
    {"SBEDID_H#M", "Custom EDID height of this input, in lines (720 to 2400). Sent when you let go."},

    // System.
    {"BtnLdPF#", "Loads profile %1 in the box (after a question); the tool then reads every setting back."},
    {"BtnSvPF#", "Saves the box's current settings as profile %1 in the box (after a question)."},
    {"SBBoxID", "The box ID: 0 to 99 (sent when you let go)."},
    {"BtnAllReset", "Resets every setting of the box (after a question); the tool reads them back."},
    {"FRstBtn", "Returns the box to its factory settings (after a question); the box restarts."},
    {"RBDHCP", "The box takes its network address from a DHCP server (sent when you press the set button)."},
    {"RBSTATICIP", "The box uses the address, mask and gateway below (sent when you press the set button)."},
    {"IPNet", "The box's fixed IPv4 address (with Static IP)."},
    {"IPMask", "The subnet mask of the box's fixed address (with Static IP)."},
    {"IPGateway", "The gateway of the box's fixed address (with Static IP)."},
    {"BtnSetNet", "Sends the network settings to the box (after a question) and disconnects; over Ethernet "
                  "they go out as the link closes."},
    {"BtnReboot", "Restarts the box (after a question); the link closes."},

    // Firmware.
    {"FileLabel", "The firmware image (.BIN) to transfer; choose it with the button beside."},
    {"BtnLoad", "Chooses a firmware image (.BIN) and shows its date, size and checksum."},
    {"ProgBtn", "Transfers the chosen firmware image into the box; the box restarts afterwards."},
    {"CBCheck", "A large transfer only reads the versions of the box's channels and writes nothing "
                "(diagnostic switch only)."},

    // The K306 panel.
    {"PowerBtn1", "Power On: the box is on now (the caption is its state); a click switches it off."},
    {"PowerBtn2", "Power Off: the box is off now (the caption is its state); a click switches it on."},
    {"CBTXEn#", "HDMI output %1 of the box: on while ticked."},
    {"CBScaling#", "The K306 always scales its input down to each output; shown for information only."},
    {"CBK306Edid", "EDID the box's input presents to its source: a preset sends at once; Customize "
                   "frees the size bars and Apply."},
    {"BtnK306EdidSet", "Makes the box use the custom EDID size set below."},
    {"SBK306EDIDW", "Custom EDID width, in pixels: 1024 to 4080 in steps of 8. Sent when you let go."},
    {"SBK306EDIDH", "Custom EDID height, in lines: 720 to 3840. Sent when you let go."},
    {"RBDHCP1", "The box takes its network address from a DHCP server (sent with Update)."},
    {"RBSTATICIP1", "The box uses the address, mask and gateway below (sent with Update)."},
    {"IPNet2", "The box's fixed IPv4 address (with Static IP)."},
    {"IPMask2", "The subnet mask of the box's fixed address (with Static IP)."},
    {"IPGateway2", "The gateway of the box's fixed address (with Static IP)."},
    {"BSetNet1", "Sends the network settings to the box (after a question) and disconnects."},
};

} // namespace

// Returns every key of the table in table order, exactly as written, so a pattern stays a pattern
// (for example "BtnWin#") and is not expanded into the names it would match. The result does not
// depend on any window.
QStringList tooltipNames()
{
    // Filled fresh on each call; nothing is cached between calls.
    QStringList out;
    // Each key is wrapped as Latin-1 and turned into a QString as it is appended, keeping the '#'
    // and any suffix such as the trailing M of "CBEIDID#M".
    for (const Tip& t : kTips)
        out << QLatin1String(t.name);
    // The list holds one item per table row, including rows that share a text.
    return out;
}

// The explanation paired with the noSignalText placeholder, for a page to show as a tooltip over
// it.
QString noSignalTip()
{
    // A fixed literal that does not go through tr(), so it reads the same in every locale.
    return QStringLiteral("No signal (or nothing shown in this window).");
}

// Walks the table once per row; each row searches root's descendants, recursively by Qt's default.
// Calling this twice is harmless, because every control the first call reached already has a tip
// the second call skips.
void applyTooltips(QWidget* root)
{
    // A null root sets nothing and is not an error, so a caller may pass a form that was never
    // built.
    if (!root)
        return;
    // A '#' in a name stands for the number of one of a row of controls;
    // "%1" in its text becomes that number.
    for (const Tip& t : kTips) {
        // Latin-1 matches the table keys, which are plain ASCII object names.
        const QString name = QLatin1String(t.name);
        // UTF-8 decoding keeps any non-ASCII character a tip text may carry.
        const QString text = QString::fromUtf8(t.text);
        // Only the first '#' counts, so a key holds at most one number position; -1 means an exact
        // name.
        const int hash = name.indexOf(QLatin1Char('#'));
        // Exact-name path: findChildren with a name compares the whole objectName. Several
        // descendants with the same name each get the tip, for example copies of a control on
        // different pages.
        if (hash < 0) {
            // Skipping a control that already has a tooltip means a tip set by its form or by an
            // earlier row is never overwritten. That also makes earlier rows win over later ones.
            for (QWidget* w : root->findChildren<QWidget*>(name))
                if (w->toolTip().isEmpty())
                    w->setToolTip(text);
            // A plain-name row is done here; the pattern scan below is only for keys with a '#'.
            continue;
        }
        // The key is split around the '#'. For example "SBEDID_W#M" gives before = "SBEDID_W" and
        // after = "M", and "BtnWin#" gives before = "BtnWin" and after = "".
        const QString before = name.left(hash), after = name.mid(hash + 1);
        // A pattern cannot be handed to findChildren by name, so every descendant is listed and
        // tested. The cost grows with rows times controls, and the whole list is fetched once per
        // pattern row.
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // Controls without an object name yield an empty string, which fails the length test
            // below.
            const QString n = w->objectName();
            // The length test makes sure at least one character lies between prefix and suffix,
            // and that the two do not overlap. A bare "UOutbtn" (7 characters against 7 + 0) is
            // skipped here. This test, not the digit check, excludes an empty number, because
            // all_of over nothing is true. Controls that already have a tip are dropped in the
            // same test.
            if (n.size() <= before.size() + after.size() || !n.startsWith(before) || !n.endsWith(after) ||
                !w->toolTip().isEmpty())
                continue;
            // The middle is what the '#' stood for. For "SBEDID_W12M", before has 8 characters,
            // after has 1 and the name has 11, so the middle is mid(8, 11 - 8 - 1) = mid(8, 2) =
            // "12". A number of any length is accepted.
            const QString number = n.mid(before.size(), n.size() - before.size() - after.size());
            // Only ASCII digits may fill the '#'. This keeps one pattern off its neighbours'
            // controls. "CBEIDID#" against "CBEIDID3M" leaves "3M", which is skipped, so that
            // control is left to the "CBEIDID#M" row. Likewise "GOutbtn#" against "GOutbtnCus"
            // leaves "Cus", so that button keeps its own exact-name entry.
            if (!std::all_of(number.begin(), number.end(),
                             [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
                continue;
            // QString::arg replaces every "%1", so "BtnWin#" on BtnWin3 reads "Window 3: ...
            // (Ctrl+Alt+3)." Calling arg on a text with no marker makes Qt print a warning, so
            // such texts are set unchanged. The number stays a string, so a leading zero such as
            // "05" is shown as written.
            w->setToolTip(text.contains(QLatin1String("%1")) ? text.arg(number) : text);
        }
    }
}

} // namespace mx
