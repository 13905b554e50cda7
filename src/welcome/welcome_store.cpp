#include "welcome/welcome_store.h"

#include "core/result.h"

#include <QMetaEnum>

const QList<WelcomeStore::TrackChoice> &WelcomeStore::allTrackChoices()
{
    static const QList<TrackChoice> all{TrackChoice::oneOnOne, TrackChoice::groupMeetings,
                                        TrackChoice::unifyCalendars, TrackChoice::everything};
    return all;
}

QString WelcomeStore::rawValue(TrackChoice choice)
{
    return QLatin1String(QMetaEnum::fromType<TrackChoice>().valueToKey(int(choice)));
}

WelcomeStore::WelcomeStore(std::shared_ptr<ConciergeService> concierge, Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_concierge(std::move(concierge))
    , m_current(WelcomeChapter::fromRawValue(lastChapterRaw()).value_or(WelcomeChapter::welcome))
{
    // The settings may also be written elsewhere (another store over the same preferences, a
    // switch bound to the key); every write reaches the views through these signals.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == enabledKey)
            emit enabledChanged();
        else if (key == completedKey)
            emit completedChanged();
        else if (key == lastChapterKey)
            emit lastChapterRawChanged();
    });
}

bool WelcomeStore::enabled() const
{
    return m_preferences.boolValue(enabledKey, true);
}

void WelcomeStore::setEnabled(bool enabled)
{
    m_preferences.setBool(enabledKey, enabled);
}

bool WelcomeStore::completed() const
{
    return m_preferences.boolValue(completedKey, false);
}

void WelcomeStore::setCompleted(bool completed)
{
    m_preferences.setBool(completedKey, completed);
}

QString WelcomeStore::lastChapterRaw() const
{
    return m_preferences.string(lastChapterKey).value_or(QStringLiteral("welcome"));
}

void WelcomeStore::setLastChapterRaw(const QString &raw)
{
    m_preferences.setString(lastChapterKey, raw);
}

void WelcomeStore::setCurrent(WelcomeChapter chapter)
{
    if (chapter == m_current)
        return;
    m_current = chapter;
    emit currentChanged();
}

void WelcomeStore::setTrackChoice(std::optional<TrackChoice> choice)
{
    if (choice == m_trackChoice)
        return;
    m_trackChoice = choice;
    emit trackChoiceChanged();
}

QList<WelcomeChapter> WelcomeStore::visibleChapters() const
{
    if (!m_trackChoice)
        return WelcomeChapter::allCases();
    const bool showPolls = *m_trackChoice == TrackChoice::groupMeetings || *m_trackChoice == TrackChoice::everything;
    const bool showAI = *m_trackChoice != TrackChoice::unifyCalendars;
    QList<WelcomeChapter> visible;
    for (const WelcomeChapter chapter : WelcomeChapter::allCases()) {
        if (chapter == WelcomeChapter::groupPolls && !showPolls)
            continue;
        if (chapter == WelcomeChapter::aiFeatures && !showAI)
            continue;
        visible.append(chapter);
    }
    return visible;
}

void WelcomeStore::next()
{
    const QList<WelcomeChapter> visible = visibleChapters();
    const qsizetype position = visible.indexOf(m_current);
    if (position >= 0 && position + 1 < visible.size()) {
        setCurrent(visible.at(position + 1));
        setLastChapterRaw(m_current.rawValue());
    } else {
        setCompleted(true);
    }
}

void WelcomeStore::previous()
{
    const QList<WelcomeChapter> visible = visibleChapters();
    const qsizetype position = visible.indexOf(m_current);
    if (position >= 1) {
        setCurrent(visible.at(position - 1));
        setLastChapterRaw(m_current.rawValue());
    }
}

void WelcomeStore::restart()
{
    setCurrent(WelcomeChapter::welcome);
    setLastChapterRaw(m_current.rawValue());
    setTrackChoice(std::nullopt);
    setCompleted(false);
    setConciergeMessages({});
}

void WelcomeStore::setConciergeMessages(const QList<ConciergeMessage> &messages)
{
    if (messages == m_conciergeMessages)
        return;
    m_conciergeMessages = messages;
    emit conciergeMessagesChanged();
}

void WelcomeStore::setConciergeInput(const QString &input)
{
    if (input == m_conciergeInput)
        return;
    m_conciergeInput = input;
    emit conciergeInputChanged();
}

void WelcomeStore::setConciergeVisible(bool visible)
{
    if (visible == m_conciergeVisible)
        return;
    m_conciergeVisible = visible;
    emit conciergeVisibleChanged();
}

void WelcomeStore::setConciergeSending(bool sending)
{
    if (sending == m_conciergeSending)
        return;
    m_conciergeSending = sending;
    emit conciergeSendingChanged();
}

void WelcomeStore::appendMessage(ConciergeMessage::Role role, const QString &text)
{
    m_conciergeMessages.append(ConciergeMessage{QUuid::createUuid(), role, text});
    emit conciergeMessagesChanged();
}

QCoro::Task<> WelcomeStore::sendConciergeMessage()
{
    const QString question = m_conciergeInput.trimmed();
    if (question.isEmpty())
        co_return;
    setConciergeInput(QString());
    appendMessage(ConciergeMessage::Role::user, question);
    setConciergeSending(true);

    // The service is kept alive by this call, and the store is checked again after the wait: the
    // answer may arrive after the store has gone.
    const std::shared_ptr<ConciergeService> concierge = m_concierge;
    const auto alive = aliveGuard(this);
    const QString answer = co_await concierge->answer(question, m_current);
    if (!alive)
        co_return;
    appendMessage(ConciergeMessage::Role::assistant, answer);
    setConciergeSending(false);
}
