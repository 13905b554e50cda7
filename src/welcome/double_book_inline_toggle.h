#pragma once

#include <QWidget>

class Preferences;
class QCheckBox;

// The switch card under the page about double-booking: turns the cross-calendar blockers on or
// off. Its only home is the user default the sync cycle and the panel's switch read; it starts
// no sync cycle itself.
class DoubleBookInlineToggle : public QWidget {
    Q_OBJECT
public:
    explicit DoubleBookInlineToggle(Preferences &preferences, QWidget *parent = nullptr);

    QCheckBox *toggle() const { return m_toggle; }

private:
    Preferences &m_preferences;
    QCheckBox *m_toggle;
};
