#include "ui/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

void StartupProbe::installIfAsked()
{
    const QByteArray value = qgetenv(variable);
    if (value.isEmpty())
        return;
    auto *probe = new StartupProbe(qApp);
    probe->m_exit = value == "exit";
    qApp->installEventFilter(probe);
}

bool StartupProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched->isWindowType() && static_cast<QWindow *>(watched)->isExposed()) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::printf("first-window %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        qApp->removeEventFilter(this);
        if (m_exit)
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        deleteLater();
    }
    return false;
}
