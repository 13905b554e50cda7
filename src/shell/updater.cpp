#include "shell/updater.h"

#include "backend/app_config.h"
#include "core/build_config.h"
#include "shell/update_controller.h"

#include <QCoreApplication>

Updater::Updater()
    : m_controller(new UpdateController(
          new UpdateChecker(AppConfig::updateFeedURL(), QString::fromUtf8(BuildConfig::version)),
          QCoreApplication::instance()))
{
    m_controller->startUpdater();
}

Updater &Updater::shared()
{
    static Updater instance;
    return instance;
}
