#pragma once

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>

// One chapter of the welcome tour. The fourteen chapters have a fixed order, which is the order of
// the tour's sidebar and of next()/previous(). A chapter is stored (the "onboardingLastChapter"
// setting) by its raw value ("welcome", "connectPrimary", …), which the table in the source file
// maps explicitly: those texts must never change, whatever the enumerators are called.
class WelcomeChapter {
    Q_GADGET
public:
    enum Case : quint8 {
        Welcome,
        ConnectPrimary,
        ConnectSecondary,
        PickCalendars,
        DoubleBook,
        OneCalendar,
        EventTypes,
        ShareTest,
        YourPath,
        GroupPolls,
        AiFeatures,
        Pricing,
        GettingHelp,
        Ready,
    };
    Q_ENUM(Case)

    constexpr WelcomeChapter(Case value = Welcome) : m_value(value) {}

    // The chapter whose raw value is exactly `rawValue` (case-sensitive), or none.
    static std::optional<WelcomeChapter> fromRawValue(QStringView rawValue);
    // The fourteen chapters in tour order.
    static const QList<WelcomeChapter> &allCases();

    constexpr Case value() const { return m_value; }
    // Position in allCases().
    constexpr int index() const { return int(m_value); }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The title in the sidebar (the page has its own headline).
    QString title() const;
    // The symbol of the sidebar badge.
    QString sidebarSymbol() const;
    // Estimated reading time in whole minutes.
    int minutes() const;

    friend constexpr bool operator==(WelcomeChapter a, WelcomeChapter b) { return a.m_value == b.m_value; }

private:
    Case m_value;
};

size_t qHash(WelcomeChapter chapter, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, WelcomeChapter chapter);
