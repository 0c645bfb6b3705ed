#include "protocol/Tunables.h"

#include <QSettings>

namespace mx {

Tunables& tunables()
{
    static Tunables t;
    static const bool handedDown = (useLinkTimes(t), true);
    (void)handedDown;
    return t;
}

void readProductSettings()
{
    QSettings s(QStringLiteral("Morvex"), QStringLiteral("Control Tool"));
    Tunables& t = tunables();
    auto take = [&s](const char* key, QString& value) {
        const QString k = QLatin1String(key);
        if (s.contains(k)) {
            const QString v = s.value(k).toString();
            if (!v.isEmpty())
                value = v;
        }
    };
    take("keyword", t.keyword);
    take("statusCode", t.statusCode);
    take("debugCode", t.debugCode);
    take("usbLockName", t.usbLockName);
    take("waitDialogKeys", t.waitDialogKeys);
}

} // namespace mx
