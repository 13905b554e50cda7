#pragma once

#include <QWidget>

class ElidedLabel;
class QLabel;
class QPushButton;

// The card shown instead of the panel's sections while the program may not read calendars: the
// grant card before the user was asked, the denied card after a refusal (or when the calendar
// folder is missing). Its one button asks through the calendar access dialog; the menu view does
// the asking.
class PermissionCard : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Grant, Denied };

    explicit PermissionCard(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QLabel *titleLabel() const { return m_title; }
    ElidedLabel *detailLabel() const { return m_detail; }
    QPushButton *button() const { return m_button; }

signals:
    // The button was pressed.
    void accessRequested();

private:
    Kind m_kind;
    QLabel *m_title;
    ElidedLabel *m_detail;
    QPushButton *m_button;
};
