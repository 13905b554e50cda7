#pragma once

#include <QString>
#include <QWidget>

class ClaudeLoginStore;
class MenuViewState;
class QLabel;
class QPushButton;

// The panel's line on the backend's AI connection: whether it holds Claude credentials, and the
// way to the Claude login sheet (which also asks the backend for the state again).
class ClaudeRowView : public QWidget {
    Q_OBJECT
public:
    ClaudeRowView(ClaudeLoginStore &claudeLogin, MenuViewState &state, QWidget *parent = nullptr);

    // A status is present and it holds credentials; no status counts as not connected.
    static bool isConnected(const ClaudeLoginStore &claudeLogin);

    QLabel *symbolLabel() const { return m_symbol; }
    QLabel *detailLabel() const { return m_detail; }
    QPushButton *connectButton() const { return m_button; }
    bool showsConnected() const { return m_connected; }

    void refresh();

private:
    ClaudeLoginStore &m_claudeLogin;
    MenuViewState &m_state;
    QLabel *m_symbol;
    QLabel *m_detail;
    QPushButton *m_button;
    bool m_connected = false;
};
