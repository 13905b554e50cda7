#pragma once

#include "backend/web_parts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class WebProfile;

// The web parts as the program loads them. The browser profile exists only while a sign-in sheet
// does: once the last sheet has gone it is released, so that its cookies are on disk for the
// refresh helper and no page of it is left at exit.
class WebPartsPlugin : public QObject, public WebParts {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuorumdeskWebParts_iid)
    Q_INTERFACES(WebParts)
public:
    WebPartsPlugin();
    ~WebPartsPlugin() override;

    QDialog *createSignInSheet(AuthStore &auth, QWidget *parent) override;
    void clearSessionData() override;

private:
    WebProfile &profile();
    void releaseProfileWhenUnused();
    void releaseAll();

    QString m_baseFolder;
    std::unique_ptr<WebProfile> m_profile;
    QList<QPointer<QDialog>> m_sheets;
};
