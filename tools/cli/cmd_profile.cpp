// profile load N / profile save N: the box's ten stored profiles.
#include "tools/cli/CliRunner.h"

#include "protocol/SystemChains.h"

namespace mx::cli {

int cmdProfile(Runner& r)
{
    const QStringList& words = r.o.words;
    bool ok = false;
    const int n = words[1].toInt(&ok);
    const bool load = words[0] == QLatin1String("load");
    if ((!load && words[0] != QLatin1String("save")) || !ok || n < 1 || n > maintenance::kProfileCount) {
        fail(r.err, QStringLiteral("profile takes load or save and a number from 1 to %1").arg(maintenance::kProfileCount));
        return kUsage;
    }
    if (!r.open())
        return r.finish(kBoxError);
    Session& s = r.s;
    if (load) {
        // The box applies the profile, then every setting is read back: that takes a few seconds.
        r.err << "loading profile " << n << " and reading the box's settings back...\n";
        r.err.flush();
        if (!maintenance::loadProfile(s, n - 1) || !r.settle()) {
            fail(r.err, QStringLiteral("profile %1 was not loaded").arg(n));
            return r.finish(kBoxError);
        }
        r.out << "loaded profile " << n << '\n';
        r.out.flush();
        return r.finish(kOk);
    }
    // Saving is confirmed only by the box's answer to the command.
    int replies = 0;
    auto counter = QObject::connect(&s, &Session::replyHandled, [&replies] { ++replies; });
    const bool sent = maintenance::saveProfile(s, n - 1);
    const bool answered =
        sent && s.waitUntil([&replies, &s] { return replies > 0 || !s.linkUp(); }, r.o.timeoutMs) && replies > 0;
    QObject::disconnect(counter);
    if (!answered) {
        fail(r.err, QStringLiteral("the box did not answer; profile %1 may not be saved").arg(n));
        return r.finish(kBoxError);
    }
    r.out << "saved profile " << n << '\n';
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
