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
        ApplyWatch watch(s);
        if (!maintenance::loadProfile(s, n - 1))
            return r.fail(kBoxError, QStringLiteral("Profile %1 was not loaded.").arg(n));
        if (!r.settle()) {
            if (!watch.applied())
                return r.fail(kBoxError, QStringLiteral("Profile %1 was not loaded, or the box did not confirm it; load it again.").arg(n));
            r.warn(QStringLiteral("The box applied profile %1; only reading its settings back failed.").arg(n));
        }
        r.out << "loaded profile " << n << '\n';
        r.out.flush();
        return r.finish(kOk);
    }
    // Saving is confirmed only by the box's answer to the command.
    if (!maintenance::saveProfile(s, n - 1))
        return r.fail(kBoxError, QStringLiteral("Profile %1 was not saved.").arg(n));
    if (!r.awaitAnswer(cmd::Setting))
        return r.fail(kBoxError, QStringLiteral("Profile %1 may not be saved (the box did not answer the save).").arg(n));
    r.out << "saved profile " << n << '\n';
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
