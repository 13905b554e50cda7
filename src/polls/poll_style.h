#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The small pieces the poll window and its sheets are built from: text colours, plain-text labels,
// symbol buttons, dividers and the titled boxes of the compose sheets.
namespace PollStyle {

// The palette's secondary text colour (brand.h).
QColor secondary(const QPalette &palette);
QColor red();
QColor green();
QColor orange();

// A plain-text label (texts come from the backend and from voters).
QLabel *label(const QString &text, const QFont &font, const QColor &color = {}, QWidget *parent = nullptr);
void setTextColor(QWidget *widget, const QColor &color);
QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);
// A borderless button showing only a symbol, with a tool tip.
QAbstractButton *symbolButton(const QString &name, int size, const QColor &color, const QString &help,
                              QWidget *parent = nullptr);
// A push button that Return does not reach unless it is made the default.
QPushButton *button(const QString &title, QWidget *parent = nullptr);
QFrame *divider(QWidget *parent = nullptr);
// A box with the symbol and the title above its contents; contents go into `column`.
QWidget *titledBox(const QString &symbolName, const QString &title, QVBoxLayout **column, int spacing,
                   QWidget *parent = nullptr);

} // namespace PollStyle

class QButtonGroup;

namespace PollStyle {

// A segmented control: one checkable button per label, side by side, exactly one checked; the
// group's ids are the labels' positions. A "&" in a label is shown as written.
QWidget *segmented(const QStringList &labels, QButtonGroup **group, QWidget *parent = nullptr);
// A title for a button, tab or segment: "&" doubled so Qt shows it instead of taking a mnemonic.
QString buttonTitle(const QString &text);

} // namespace PollStyle

class QHBoxLayout;
class QLineEdit;

namespace PollStyle {

// An invitee list being edited: the title, the rows (inviteeRow) and a line to add one more. Return
// in the line's fields does nothing, so it never sets off the form's own default action.
struct InviteeEditor {
    QWidget *block = nullptr;
    QVBoxLayout *rows = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *email = nullptr;
    QAbstractButton *add = nullptr;
};
// `spacing` parts the title, the rows and the add line.
InviteeEditor inviteeEditor(const QString &title, int spacing, QWidget *parent);

// One invitee of an invitee list: the name over the e-mail, and a remove button that runs `onRemove`.
QHBoxLayout *inviteeRow(const QString &name, const QString &email, std::function<void()> onRemove,
                        QWidget *parent);

} // namespace PollStyle
