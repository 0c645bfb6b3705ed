// set MNEMONIC VALUE [--window N]: one setting command, as a page would send it.
#include "tools/cli/CliRunner.h"

namespace mx::cli {

int cmdSet(Runner& r)
{
    const QByteArray mn = r.o.words[0].toUpper().toLatin1();
    const int value = r.o.words[1].toInt();
    const QString text = QString::fromLatin1(settingText(mn.constData(), value).left(10));
    if (!r.open())
        return r.finish(kBoxError);
    if (r.o.window >= 0) {
        if (r.o.window >= r.s.store.windows()) {
            fail(r.err, QStringLiteral("the box has %1 window(s)").arg(r.s.store.windows()));
            r.ui.reported = true;
            return r.finish(kUsage);
        }
        r.s.selectWindow(r.o.window);
        if (!r.settle())
            return r.fail(kBoxError, QStringLiteral("%1 was not sent.").arg(text));
    }
    if (!r.s.sendSetting(mn.constData(), value))
        return r.fail(kBoxError, QStringLiteral("%1 was not sent.").arg(text));
    // Only the box's echo says that it took the setting.
    if (!r.awaitAnswer(cmd::Setting))
        return r.fail(kBoxError, QStringLiteral("%1 was sent but the box did not confirm it; it may not have taken it.").arg(text));
    r.out << "sent " << text << '\n';
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
