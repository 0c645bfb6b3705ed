#pragma once
// Icons drawn in code at whatever size they are asked for, so that the
// window needs no image or svg plugins at start.
#include <QIcon>

namespace mx {

// The program's icon, a box with its four windows: the same picture as the
// installed desktop icon (packaging/morvex-control.svg).
QIcon appIcon();
// A small downward triangle, for a list that drops down from a field.
QIcon dropDownIcon();

} // namespace mx
