#include "welcome/welcome_store.h"

#include "core/result.h"

#include <array>
#include <utility>

const QList<WelcomeStore::TrackChoice> &WelcomeStore::allTrackChoices()
{
    static const QList<TrackChoice> all{TrackChoice::OneOnOne, TrackChoice::GroupMeetings,
                                        TrackChoice::UnifyCalendars, TrackChoice::Everything};
    return all;
}

namespace {

// Each choice with its stored identifier.
constexpr std::array<std::pair<WelcomeStore::TrackChoice, const char *>, 4> trackRawValues{{
    {WelcomeStore::TrackChoice::OneOnOne, "oneOnOne"},
    {WelcomeStore::TrackChoice::GroupMeetings, "groupMeetings"},
    {WelcomeStore::TrackChoice::UnifyCalendars, "unifyCalendars"},
    {WelcomeStore::TrackChoice::Everything, "everything"},
}};

} // namespace

QString WelcomeStore::rawValue(TrackChoice choice)
{
    for (const auto &[value, raw] : trackRawValues) {
        if (value == choice)
            return QLatin1String(raw);
    }
    return QString();
}

std::optional<WelcomeStore::TrackChoice> WelcomeStore::trackChoiceFromRawValue(QStringView rawValue)
{
    for (const auto &[value, raw] : trackRawValues) {
        if (rawValue == QLatin1String(raw))
            return value;
    }
    return std::nullopt;
}

WelcomeStore::WelcomeStore(std::shared_ptr<ConciergeService> concierge, Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_concierge(std::move(concierge))
    , m_current(WelcomeChapter::fromRawValue(lastChapterRaw()).value_or(WelcomeChapter::Welcome))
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
    const bool showPolls = *m_trackChoice == TrackChoice::GroupMeetings || *m_trackChoice == TrackChoice::Everything;
    const bool showAI = *m_trackChoice != TrackChoice::UnifyCalendars;
    QList<WelcomeChapter> visible;
    for (const WelcomeChapter chapter : WelcomeChapter::allCases()) {
        if (chapter == WelcomeChapter::GroupPolls && !showPolls)
            continue;
        if (chapter == WelcomeChapter::AiFeatures && !showAI)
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
    setCurrent(WelcomeChapter::Welcome);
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
    appendMessage(ConciergeMessage::Role::User, question);
    setConciergeSending(true);

    // The service is kept alive by this call, and the store is checked again after the wait: the
    // answer may arrive after the store has gone.
    const std::shared_ptr<ConciergeService> concierge = m_concierge;
    const auto alive = aliveGuard(this);
    const QString answer = co_await concierge->answer(question, m_current);
    if (!alive)
        co_return;
    appendMessage(ConciergeMessage::Role::Assistant, answer);
    setConciergeSending(false);
}
