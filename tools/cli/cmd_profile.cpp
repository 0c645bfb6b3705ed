// morvex-cli profile load N / profile save N: the box's ten stored profiles.
#include "tools/cli/CliBox.h"

#include "protocol/Session.h"
#include "protocol/SystemChains.h"

namespace mx {

QString profileUsage()
{
    return QStringLiteral("  profile load N | profile save N   load or save the box's profile N (1..10)\n");
}

int cmdProfile(CliBox& box, const QStringList& words)
{
    bool ok = false;
    const int n = words.size() == 2 ? words[1].toInt(&ok) : 0;
    const bool load = !words.isEmpty() && words[0] == QLatin1String("load");
    const bool save = !words.isEmpty() && words[0] == QLatin1String("save");
    if ((!load && !save) || !ok || n < 1 || n > maintenance::kProfileCount) {
        box.err() << "error: profile takes load or save and a number from 1 to " << maintenance::kProfileCount << '\n'
                  << profileUsage();
        return cli::kUsage;
    }
    if (!box.open()) {
        box.close();
        return cli::kBoxError;
    }
    Session& s = box.session();
    if (load) {
        // The box applies the profile, then every setting is read back: that takes a few seconds.
        box.err() << "loading profile " << n << " and reading the box's settings back...\n";
        box.err().flush();
        if (!maintenance::loadProfile(s, n - 1) || !box.settle()) {
            box.err() << "error: profile " << n << " was not loaded\n";
            box.close();
            return cli::kBoxError;
        }
        box.out() << "loaded profile " << n << '\n';
        box.close();
        return cli::kOk;
    }
    // Saving is not confirmed by the box beyond its answer to the command.
    int replies = 0;
    auto counter = QObject::connect(&s, &Session::replyHandled, [&replies] { ++replies; });
    const bool sent = maintenance::saveProfile(s, n - 1);
    const bool answered = sent && s.waitUntil([&replies, &s] { return replies > 0 || !s.linkUp(); }, box.timeoutMs()) &&
                          replies > 0;
    QObject::disconnect(counter);
    if (!answered) {
        box.err() << "error: the box did not answer; profile " << n << " may not be saved\n";
        box.close();
        return cli::kBoxError;
    }
    box.out() << "saved profile " << n << '\n';
    box.close();
    return cli::kOk;
}

} // namespace mx
