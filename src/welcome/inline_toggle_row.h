#pragma once

#include <QString>

class QBoxLayout;
class QCheckBox;
class QWidget;

// The row both switch cards of the tour share: a large switch without a label, then a title and a
// line of explanation, top-aligned.
QBoxLayout *inlineToggleRow(QWidget *parent, QCheckBox *&toggle, const QString &title, const QString &detail);
