/*
 * Builds a window's input list text from the model flag bits and maps between list items and the
 * box's input codes in both directions; inputName uses both to name one code.
 */
#include "model/InputNames.h"

#include <QRegularExpression>
#include <QStringList>

namespace mx {

// The window is clamped to 0..3, and the first of bits 0x10, 0x20, 0x80 and 0x01 that is set picks
// the list. Example: flags 0x10, window 1 gives HDMI-4,HDMI-5,HDMI-6,DP-2.
InputLabels inputLabelsFor(uint8_t flags, int w, bool pipSource)
{
    w = w < 0 ? 0 : (w > 3 ? 3 : w);
    InputLabels l;
    l.change = true;
    if (flags & 0x10) {
        l.columns = 4;
        l.text = QString::asprintf("HDMI-%d,HDMI-%d,HDMI-%d,DP-%d", 3 * w + 1, 3 * w + 2, 3 * w + 3, w + 1);
    } else if (flags & 0x20) {
        l.columns = 4;
        l.text = QString::asprintf("HDMI-%d,HDMI-%d,DP-%d,VGA-%d", 2 * w + 1, 2 * w + 2, w + 1, w + 1);
    } else if (flags & 0x80) {
        if (pipSource)
            return InputLabels{};
        // Under 0x80, windows share lists in pairs: windows 2 and 3 both give
        // HDMI-3,HDMI-4,DP-2,VGA-2.
        const int k = w / 2;
        l.columns = 4;
        l.text = QString::asprintf("HDMI-%d,HDMI-%d,DP-%d,VGA-%d", 2 * k + 1, 2 * k + 2, k + 1, k + 1);
    } else if (flags & 0x01) {
        l.columns = 5;
        l.text = QString::asprintf(pipSource ? "HDMI-%d,HDMI-%d,HDMI-%d,DP-%d,DP-%d" : "HDMI-%d,HDMI-%d,HDMI-%d,DP-%d DP-%d",
                                   3 * w + 1, 3 * w + 2, 3 * w + 3, w + 1, w + 2);
    } else {
        static const int numbers[4][3] = {{1, 2, 3}, {4, 5, 1}, {6, 7, 8}, {9, 10, 6}};
        l.columns = 3;
        l.text = QString::asprintf("HDMI-%d,HDMI-%d,HDMI-%d", numbers[w][0], numbers[w][1], numbers[w][2]);
    }
    return l;
}

int inputCodeMap(uint8_t flags, int code)
{
    static const int kItemOfCode[4] = {3, 1, 0, 2};
    // Codes 0..3 are reordered only under bit 0x20 or 0x80. kCodeOfItem undoes kItemOfCode, e.g.
    // code 0 shows as item 3 and item 3 keeps code 0.
    return (flags & 0xA0) && code >= 0 && code < 4 ? kItemOfCode[code] : code;
}

int inputCodeForItem(uint8_t flags, int item)
{
    static const int kCodeOfItem[4] = {2, 1, 3, 0};
    return (flags & 0xA0) && item >= 0 && item < 4 ? kCodeOfItem[item] : item;
}

QString inputName(uint8_t flags, int window, int code)
{
    // A blank separates list items as a comma does.
    const QStringList items =
        inputLabelsFor(flags, window, false).text.split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts);
    const int item = inputCodeMap(flags, code);
    if (item >= 0 && item < items.size())
        return items[item];
    return QStringLiteral("input %1").arg(code);
}

} // namespace mx
