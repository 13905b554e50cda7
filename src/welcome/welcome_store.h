#pragma once

#include "core/preferences.h"
#include "welcome/concierge_service.h"
#include "welcome/welcome_chapter.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// The state of the welcome tour: the chapter shown, the track the user picked, whether the tour is
// enabled and completed, and the conversation with the concierge. Three settings outlive the
// process ("onboardingEnabled", "onboardingCompleted", "onboardingLastChapter"); they are read from
// the preferences on every read and written on every write. Everything else starts afresh with each
// process. Lives on the GUI thread.
class WelcomeStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool completed READ completed WRITE setCompleted NOTIFY completedChanged)
    Q_PROPERTY(QString lastChapterRaw READ lastChapterRaw WRITE setLastChapterRaw NOTIFY lastChapterRawChanged)
    Q_PROPERTY(WelcomeChapter current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString conciergeInput READ conciergeInput WRITE setConciergeInput NOTIFY conciergeInputChanged)
    Q_PROPERTY(bool conciergeVisible READ conciergeVisible WRITE setConciergeVisible NOTIFY conciergeVisibleChanged)
    Q_PROPERTY(bool conciergeSending READ conciergeSending NOTIFY conciergeSendingChanged)
public:
    static inline const QString enabledKey = QStringLiteral("onboardingEnabled");
    static inline const QString completedKey = QStringLiteral("onboardingCompleted");
    static inline const QString lastChapterKey = QStringLiteral("onboardingLastChapter");

    // The use case picked on the chapter "What brought you here?"; it decides which chapters show.
    enum class TrackChoice { OneOnOne, GroupMeetings, UnifyCalendars, Everything };
    Q_ENUM(TrackChoice)

    static const QList<TrackChoice> &allTrackChoices();
    // The choice's identifier as it is stored ("oneOnOne", "groupMeetings", "unifyCalendars",
    // "everything"): mapped explicitly, so renaming an enumerator never changes it.
    static QString rawValue(TrackChoice choice);
    // The choice whose identifier is exactly `rawValue`, or none.
    static std::optional<TrackChoice> trackChoiceFromRawValue(QStringView rawValue);

    struct ConciergeMessage {
        enum class Role { User, Assistant, System };

        QUuid id;
        Role role;
        QString text;

        friend bool operator==(const ConciergeMessage &, const ConciergeMessage &) = default;
    };

    // Starts on the chapter stored under "onboardingLastChapter" (welcome when absent or when the
    // text names no chapter); writes nothing.
    WelcomeStore(std::shared_ptr<ConciergeService> concierge, Preferences &preferences, QObject *parent = nullptr);

    bool enabled() const;
    void setEnabled(bool enabled);
    bool completed() const;
    void setCompleted(bool completed);
    // The raw value of the chapter last moved to; "welcome" when none was stored.
    QString lastChapterRaw() const;
    void setLastChapterRaw(const QString &raw);

    WelcomeChapter current() const { return m_current; }
    // Shows a chapter; the caller stores it with setLastChapterRaw when it should be remembered.
    void setCurrent(WelcomeChapter chapter);

    std::optional<TrackChoice> trackChoice() const { return m_trackChoice; }
    void setTrackChoice(std::optional<TrackChoice> choice);

    // The chapters of the tour for the picked track, in tour order.
    QList<WelcomeChapter> visibleChapters() const;

    // Moves to the following visible chapter and remembers it; past the last visible chapter (or
    // from a chapter the track hides) the tour is marked completed instead.
    void next();
    // Moves to the preceding visible chapter and remembers it; does nothing on the first one or on a
    // chapter the track hides.
    void previous();
    // Back to the first chapter, not completed, no track, empty conversation. "Show on launch",
    // the input text and the panel's flags stay as they are.
    void restart();

    const QList<ConciergeMessage> &conciergeMessages() const { return m_conciergeMessages; }
    void setConciergeMessages(const QList<ConciergeMessage> &messages);
    QString conciergeInput() const { return m_conciergeInput; }
    void setConciergeInput(const QString &input);
    bool conciergeVisible() const { return m_conciergeVisible; }
    void setConciergeVisible(bool visible);
    bool conciergeSending() const { return m_conciergeSending; }

    // Sends the input, trimmed, to the concierge and appends question and answer to the conversation.
    // Input of white space only does nothing and stays in the field. A second call while an answer is
    // awaited is not refused: each call appends its own answer when it arrives.
    QCoro::Task<> sendConciergeMessage();

    const std::shared_ptr<ConciergeService> &concierge() const { return m_concierge; }

signals:
    void enabledChanged();
    void completedChanged();
    void lastChapterRawChanged();
    void currentChanged();
    void trackChoiceChanged();
    void conciergeMessagesChanged();
    void conciergeInputChanged();
    void conciergeVisibleChanged();
    void conciergeSendingChanged();

private:
    void appendMessage(ConciergeMessage::Role role, const QString &text);
    void setConciergeSending(bool sending);

    Preferences &m_preferences;
    const std::shared_ptr<ConciergeService> m_concierge;
    WelcomeChapter m_current;
    std::optional<TrackChoice> m_trackChoice;
    QList<ConciergeMessage> m_conciergeMessages;
    QString m_conciergeInput;
    bool m_conciergeVisible = true;
    bool m_conciergeSending = false;
};
