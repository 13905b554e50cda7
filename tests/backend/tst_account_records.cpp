// The account and Claude login wire records: a table of good and bad bodies per record.

#include "backend/account_records.h"
#include "backend/claude_records.h"
#include "support/record_cases.h"

namespace {

QJsonObject userMe()
{
    return {{QStringLiteral("id"), 17},
            {QStringLiteral("email"), QStringLiteral("bea@example.org")},
            {QStringLiteral("name"), QStringLiteral("Bea")},
            {QStringLiteral("hasAnthropicKey"), true},
            {QStringLiteral("createdAt"), QStringLiteral("2026-01-05 09:12:44.123456+00")}};
}

QJsonObject claudeStatus()
{
    return {{QStringLiteral("inFlight"), true},
            {QStringLiteral("status"), QStringLiteral("awaiting_code")},
            {QStringLiteral("url"), QStringLiteral("https://claude.example/oauth?x=1")},
            {QStringLiteral("needsCode"), true},
            {QStringLiteral("errorMessage"), QStringLiteral("That code was not accepted.")},
            {QStringLiteral("credentialsPresent"), false}};
}

} // namespace

class TestAccountRecords : public QObject {
    Q_OBJECT
private slots:
    void readAndWrite_data()
    {
        using RecordCases::addRow;
        using RecordCases::bytes;
        RecordCases::addColumns();

        RecordCases::addRows<UserMe>(QStringLiteral("UserMe"), userMe(), {QStringLiteral("name")});
        RecordCases::addRows<AnthropicKeyBody>(QStringLiteral("AnthropicKeyBody"),
                                               {{QStringLiteral("key"), QStringLiteral("sk-ant-api03-xyz")}}, {});
        RecordCases::addRows<ClaudeStatus>(QStringLiteral("ClaudeStatus"), claudeStatus(),
                                           {QStringLiteral("url"), QStringLiteral("errorMessage")});

        // Status words are the backend's; a new one is handed on unchanged.
        QJsonObject unknownWord = claudeStatus();
        unknownWord.insert(QStringLiteral("status"), QStringLiteral("refreshing_token"));
        addRow(QStringLiteral("ClaudeStatus"), QStringLiteral("unknown status word"), bytes(unknownWord), true, unknownWord);
        addRow(QStringLiteral("ClaudeStatus"), QStringLiteral("a bare array"), "[]", false);
        addRow(QStringLiteral("UserMe"), QStringLiteral("plain text"), "me", false);
        QJsonObject emptyName = userMe();
        emptyName.insert(QStringLiteral("name"), QString());
        addRow(QStringLiteral("UserMe"), QStringLiteral("empty name kept"), bytes(emptyName), true, emptyName);
    }

    void readAndWrite() { RecordCases::check(); }
};

QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_account_records.moc"
