#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEnginePage;
class QWebEngineProfile;

// The one browser profile of the program, shared by the sign-in sheet and the hidden token page, so
// that the browser session a sign-in leaves behind is what the silent refresh uses later. Unlike
// the web engine's default profile it keeps cookies and site data across launches.
//
// Everything a sign-in stored can be wiped (clearAll). The web engine has no call to remove a
// profile's local storage, so each browser session gets a storage folder of its own: clearing
// moves new pages onto a fresh profile with a fresh folder, and the old profile and its folder go
// once the last page that still uses it has gone.
class WebProfile : public QObject {
    Q_OBJECT
public:
    // The scheme of the sign-in callback address. It is handled inside the sign-in page only: the
    // profile fails every request to it, so it never reaches another program.
    static inline const QByteArray callbackScheme = QByteArrayLiteral("quorumdesk");

    // Call first in main(), before the application object exists: registers the callback scheme
    // with the web engine (without that, navigations to it never reach the page's navigation
    // check) and sets what the web engine asks of the application.
    static void prepareBeforeApplication();
    // Asks pages with a dark look of their own for it when the application's palette is dark. Call
    // once the palette is set, before the first profile is made (the engine reads it as it starts).
    static void preferDarkPagesWhenDark();

    // The program's profile, kept in the application data folder.
    static WebProfile &shared();

    // A profile whose storage folders live under `baseFolder` (tests use a temporary folder).
    explicit WebProfile(const QString &baseFolder, QObject *parent = nullptr);
    ~WebProfile() override;

    // The profile new pages are built on.
    QWebEngineProfile *profile() const { return m_current.profile; }

    // Every page built on profile() is handed here once made, so that its profile outlives it.
    void attach(QWebEnginePage *page);

    // Removes the cookies, the HTTP cache and the local storage of the browser session. Pages made
    // afterwards start empty; pages still open keep working on the emptied old profile until they
    // close. Completes later; nothing waits for it.
    void clearAll();

    // The storage folder of the current profile.
    QString storageFolder() const { return m_current.folder; }
    QString baseFolder() const { return m_base; }

signals:
    // clearAll() put a fresh profile in place; open pages that should go on working move to it.
    void cleared();
    // A retired profile is gone and its folder removed.
    void retiredFolderRemoved(const QString &folder);

private:
    struct Generation {
        QWebEngineProfile *profile = nullptr;
        QString folder;
        QList<QPointer<QWebEnginePage>> pages;
    };

    static QList<Generation *> generationsOf(WebProfile *profile);
    Generation makeGeneration(const QString &folderName);
    void releaseRetired();
    void removeStaleFolders() const;

    QString m_base;
    Generation m_current;
    QList<Generation> m_retired;
};
