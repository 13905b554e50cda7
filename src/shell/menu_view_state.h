#pragma once

#include "backend/identity_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The menu view's own state: the flags of the sheets it presents and the identity chosen among
// the chips. It starts cleared when the panel is built and, as the panel lives for the whole run,
// survives hiding and showing it. The sign-in flag is not here: it belongs to the session store.
class MenuViewState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The chosen identity's slug, else the first identity's; none without either.
    static std::optional<QString> currentIdentityId(const QList<IdentityDTO> &identities,
                                                    const std::optional<QString> &selectedIdentityId);
    // The first identity whose slug is currentIdentityId; none when no identity has it (a choice
    // that has gone from the list is not replaced by another).
    static std::optional<IdentityDTO> currentIdentity(const QList<IdentityDTO> &identities,
                                                      const std::optional<QString> &selectedIdentityId);

    bool showingCalendars() const { return m_showingCalendars; }
    bool showingClaudeLogin() const { return m_showingClaudeLogin; }
    bool showingAddIdentity() const { return m_showingAddIdentity; }
    bool showingSettings() const { return m_showingSettings; }
    // Set only by a tap on an identity chip; nothing clears it.
    const std::optional<QString> &selectedIdentityId() const { return m_selectedIdentityId; }

    void setShowingCalendars(bool showing) { assign(m_showingCalendars, showing); }
    void setShowingClaudeLogin(bool showing) { assign(m_showingClaudeLogin, showing); }
    void setShowingAddIdentity(bool showing) { assign(m_showingAddIdentity, showing); }
    void setShowingSettings(bool showing) { assign(m_showingSettings, showing); }
    void setSelectedIdentityId(const std::optional<QString> &slug)
    {
        if (m_selectedIdentityId == slug)
            return;
        m_selectedIdentityId = slug;
        emit selectedIdentityIdChanged();
    }

signals:
    // Any of the four sheet flags changed.
    void sheetFlagsChanged();
    void selectedIdentityIdChanged();

private:
    void assign(bool &flag, bool value)
    {
        if (flag == value)
            return;
        flag = value;
        emit sheetFlagsChanged();
    }

    bool m_showingCalendars = false;
    bool m_showingClaudeLogin = false;
    bool m_showingAddIdentity = false;
    bool m_showingSettings = false;
    std::optional<QString> m_selectedIdentityId;
};
