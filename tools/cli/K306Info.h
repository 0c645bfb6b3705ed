#pragma once
// What `info` adds for a K306: what its panel shows.
#include <QTextStream>

namespace mx {

class Session;

void printK306Info(QTextStream& out, Session& s);

} // namespace mx
