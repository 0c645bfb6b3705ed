// set MNEMONIC VALUE [--window N]: one setting command, as a page would send it.
#include "tools/cli/CliRunner.h"

namespace mx::cli {

int cmdSet(Runner& r)
{
    const QByteArray mn = r.o.words[0].toUpper().toLatin1();
    const int value = r.o.words[1].toInt();
    if (!r.open())
        return r.finish(kBoxError);
    if (r.o.window >= 0) {
        if (r.o.window >= r.s.store.windows()) {
            fail(r.err, QStringLiteral("the box has %1 window(s)").arg(r.s.store.windows()));
            return r.finish(kUsage);
        }
        r.s.selectWindow(r.o.window);
        if (!r.settle())
            return r.finish(kBoxError);
    }
    int replies = 0;
    auto c = QObject::connect(&r.s, &Session::replyHandled, [&replies] { ++replies; });
    if (!r.s.sendSetting(mn.constData(), value)) {
        QObject::disconnect(c);
        fail(r.err, QStringLiteral("the setting could not be sent"));
        return r.finish(kBoxError);
    }
    r.markDone();
    r.out << "sent " << QString::fromLatin1(settingText(mn.constData(), value).left(10)) << '\n';
    r.out.flush();
    // Settings are not acknowledged; give the box's echo a moment so it is not
    // taken for a reply of the disconnect's own commands.
    r.s.waitUntil([&replies] { return replies > 0; }, qMin(r.o.timeoutMs, 1000));
    QObject::disconnect(c);
    return r.finish(kOk);
}

} // namespace mx::cli
