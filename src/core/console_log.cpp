#include "core/console_log.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace ConsoleLog {

bool debugging()
{
    const QByteArray value = qgetenv("QUORUMDESK_DEBUG");
    return !value.isEmpty() && value != "0";
}

void quietUnlessDebugging()
{
    if (debugging())
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("quorumdesk.*.debug=false\n"
                                                    "quorumdesk.*.info=false\n"
                                                    "qt.webenginecontext.info=false\n"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        // 3: fatal errors only.
        flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

} // namespace ConsoleLog
