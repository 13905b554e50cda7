#pragma once

#include <QString>
#include <QStringList>

// Finds the web helper program, which does all that needs the web engine.
//
// It sits beside the executable in the build tree, and in a folder of its own relative to it in an
// install. QUORUMDESK_WEB_DIR names another folder holding it (tests run from elsewhere).
class WebPartsLoader {
public:
    static inline const char *folderVariable = "QUORUMDESK_WEB_DIR";
    static inline const QString helperFileName = QStringLiteral("quorumdesk-web-helper");

    // The folders looked in, in order.
    static QStringList searchFolders();
    // The first existing file of that name in searchFolders(); empty when there is none.
    static QString locate(const QString &fileName);
};
