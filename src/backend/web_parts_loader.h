#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

class WebParts;

// Finds the web parts plugin and the refresh helper program, and loads the plugin once.
//
// Both sit beside the executable in the build tree, and in a folder of their own relative to it in an
// install. QUORUMDESK_WEB_DIR names another folder holding both (tests run from elsewhere).
class WebPartsLoader {
public:
    static inline const char *folderVariable = "QUORUMDESK_WEB_DIR";
    static inline const QString pluginFileName = QStringLiteral("libquorumdesk_web.so");
    static inline const QString helperFileName = QStringLiteral("quorumdesk-web-helper");

    // The folders looked in, in order.
    static QStringList searchFolders();
    // The first existing file of that name in searchFolders(); empty when there is none.
    static QString locate(const QString &fileName);

    // The plugin's parts, loaded on the first call; the same object afterwards. Fails with a text
    // when the plugin is missing or does not load.
    static Result<WebParts *> load();
    // The loaded parts; nullptr before the first successful load(), so nothing is loaded by asking.
    static WebParts *loaded();
};
