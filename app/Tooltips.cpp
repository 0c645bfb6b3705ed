/*
 * Attaches hover help to the main window's widgets by object name. A fixed table pairs each name
 * with its text, and applyTooltips gives that text to every matching descendant that has no
 * tooltip yet. It then sets per-window texts on the four window buttons and the input and output
 * panels, replacing whatever those widgets had. noSignalTip supplies a separate text that callers
 * set themselves. applyTooltips finds widgets by name at the moment it runs, so it must run after
 * they are built.
 */
#include "app/Tooltips.h"

#include <QWidget>

namespace mx {

namespace {

// One table row: the object name to match and the UTF-8 text to show. Both point at string
// literals, so a row owns no memory.
struct Tip {
    const char* name;
    const char* text;
};

// Bars show their range and the keys after this text.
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
    {"BtnFrame", "Window selector. Squares: green = the window's input has a signal, "
                 "orange = its output is on, grey = none (or not connected)."},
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
    // Video wall.
    {"SBHpn", "Horizontal position of this box's part of the wall picture."},
    {"SBVpn", "Vertical position of this box's part of the wall picture."},
    {"SBHzm", "Horizontal size (zoom) of this box's part of the wall picture."},
    {"SBVzm", "Vertical size (zoom) of this box's part of the wall picture."},
    // Overlaps.
    {"SBOle", "Overlap at the left edge, in pixels."},
    {"SBOre", "Overlap at the right edge, in pixels."},
    {"SBOte", "Overlap at the top edge, in pixels."},
    {"SBObe", "Overlap at the bottom edge, in pixels."},
    {"SBPIPOverlapL", "Sub window overlap at the left edge, in pixels."},
    {"SBPIPOverlapR", "Sub window overlap at the right edge, in pixels."},
    {"SBPIPOverlapT", "Sub window overlap at the top edge, in pixels."},
    {"SBPIPOverlapB", "Sub window overlap at the bottom edge, in pixels."},
    // Sub windows.
    {"SBPIPSize", "Size of the selected sub window."},
    {"SBPIPXPos", "Horizontal position of the selected sub window."},
    {"SBPIPYPos", "Vertical position of the selected sub window."},
    {"SBPIPBri", "Brightness of the selected sub window."},
    {"SBPIPCon", "Contrast of the selected sub window."},
    {"SBPIPRed", "Red level of the selected sub window."},
    {"SBPIPGreen", "Green level of the selected sub window."},
    {"SBPIPBlue", "Blue level of the selected sub window."},
    // Blending, warp and grid.
    {"SBEdge", "Width of the blended edge."},
    {"SBColorGain", "Gain of the blend colour."},
    {"SBColorOffset", "Black-level offset of the blended area."},
    {"SBCornerX", "Horizontal position of the selected corner."},
    {"SBCornerY", "Vertical position of the selected corner."},
    {"SBMaskX", "Horizontal size of the edge mask."},
    {"SBMaskY", "Vertical size of the edge mask."},
    {"SBGridX", "Column of the raw grid point (arrow keys on the warp page step it)."},
    {"SBGridY", "Row of the raw grid point (arrow keys on the warp page step it)."},
    {"CBColor", "Colour mode of the active window; the custom mode frees the red, green and blue gains."},
    {"RGInput", "The input the active window shows."},
    {"RGScaling", "How the active window scales its input: full screen, original aspect ratio or one to one."},
    {"RGAudio", "Whose audio the box plays: the main picture, the PIP/POP picture, or none."},
    {"RB3DInput", "3D format of the input; the window is held a few seconds while the box takes it."},
    {"BtnReset", "Resets the video wall settings of the active window in the box and reads them back "
                 "(the window is held a few seconds)."},
    {"BtnShiftL", "Moves the wall picture one step left."},
    {"BtnShiftR", "Moves the wall picture one step right."},
    {"BtnShiftU", "Moves the wall picture one step up."},
    {"BtnShiftD", "Moves the wall picture one step down."},
    {"BtnPShiftL", "Moves the sub window one step left."},
    {"BtnPShiftR", "Moves the sub window one step right."},
    {"BtnPShiftU", "Moves the sub window one step up."},
    {"BtnPShiftD", "Moves the sub window one step down."},
    {"RGPIPSrc", "The input the selected sub window shows."},
    {"CBPatternSel1", "Test pattern the box shows while warping (P steps it on the warp page)."},
    {"BtnWPReset", "Resets the warp grid of the active window (R on the warp page)."},
    {"BtnGrid", "Raw grid levels: arrow keys then step the grid point."},
    {"RBPoint", "Warp arrows move one point (L on the warp page cycles the modes)."},
    {"RBHLine", "Warp arrows move a horizontal line of points."},
    {"RBVLine", "Warp arrows move a vertical line of points."},
    {"BtnEdgeReset", "Resets the blended edges of the active window."},
    {"RBDHCP", "The box takes its network address from a DHCP server (sent when you press the set button)."},
    {"RBSTATICIP", "The box uses the address, mask and gateway below (sent when you press the set button)."},
    {"BtnSetNet", "Sends the network settings to the box; over Ethernet they take effect when you disconnect."},
    {"BtnReboot", "Restarts the box; the link closes."},
    // System.
    {"SBBoxID", "The box ID (set with its button)."},
};

} // namespace

// This text is not in the table, so nothing here attaches it to a widget; callers set it where a
// window shows nothing.
QString noSignalTip()
{
    return QStringLiteral("No signal (or nothing shown in this window).");
}

// Only widgets that already exist under root are reached; any created later get no tooltip from
// this call.
void applyTooltips(QWidget* root)
{
    // A null root leaves every widget as it is.
    if (!root)
        return;
    // If two rows ever shared a name, the first would win, because the later row would find the
    // tooltip already filled.
    for (const Tip& t : kTips) {
        // findChildren searches recursively and returns every match, so several widgets carrying
        // one name, for example on different pages, all get the same text.
        for (QWidget* w : root->findChildren<QWidget*>(QLatin1String(t.name))) {
            // A tooltip set elsewhere is kept; the table only fills widgets that have none.
            if (w->toolTip().isEmpty())
                w->setToolTip(QString::fromUtf8(t.text));
        }
    }
    // Windows are numbered 1 to 4 both in the object names and in the texts; e.g. i = 2 names
    // "BtnWin2" and the shortcut Ctrl+Alt+2.
    for (int i = 1; i <= 4; ++i) {
        // findChild returns only the first match, and a missing widget is skipped. Unlike the
        // table loop, these calls overwrite an existing tooltip.
        auto set = [root](const QString& name, const QString& text) {
            if (auto* w = root->findChild<QWidget*>(name))
                w->setToolTip(text);
        };
        set(QStringLiteral("BtnWin%1").arg(i),
            QStringLiteral("Window %1: the pages show and change this window (Ctrl+Alt+%1).").arg(i));
        set(QStringLiteral("PnlIpt%1").arg(i),
            QStringLiteral("Window %1 input: green = a signal, grey = no signal (or not connected).").arg(i));
        set(QStringLiteral("PnlOpt%1").arg(i),
            QStringLiteral("Window %1 output: orange = the output is on, grey = off (or not connected).").arg(i));
    }
}

} // namespace mx
