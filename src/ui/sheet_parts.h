#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class ElidedLabel;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the account sheets (settings, Claude login, add identity) are built from, so that they
// look and behave alike.
namespace SheetParts {

// Makes `sheet` window-modal, with its window title and object name, its minimum and first size,
// and the brand teal for highlights and links.
void setUp(QDialog *sheet, const QString &title, const QString &objectName, QSize minimum, QSize size);

// Lays out the top of `sheet`: a column without margins or spacing that holds the header (emblem and
// `title`, 12 around, a button titled `buttonTitle` at its end) and a divider below it. The caller
// adds the rest to the column; `*button` is the header's button.
QVBoxLayout *addHeader(QDialog *sheet, const QString &title, const QString &buttonTitle, QPushButton **button);

// Plain text in `font`, in `color` when that is valid.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// A push button that never becomes the default by taking the focus: one explicit default at a time.
QPushButton *button(const QString &title, QWidget *parent);
QFrame *divider(QWidget *parent);
// An error line in the caption font and the system red, at most `maxLines` lines (0: no cap).
ElidedLabel *errorLine(int maxLines, QWidget *parent);
// A progress indicator (14) beside `text` in `font` and the secondary text colour; `*label` is the text.
QWidget *progressRow(const QString &text, const QFont &font, QLabel **label, QWidget *parent);

} // namespace SheetParts
