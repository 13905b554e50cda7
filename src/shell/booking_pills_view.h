#pragma once

#include "backend/identity_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class BookingLinksStore;
class CapsuleButton;
class CardButton;
class ElidedLabel;
class FlowLayout;
class MenuViewState;
class QAbstractButton;

// The booking-links section of the panel: a header with an add and a reload button, the copy
// confirmation or the last fetch error, one chip per identity and the event-type pills of the
// current identity; a tap on a pill puts that booking link on the clipboard. Without identities a
// call-to-action card takes the place of chips and pills.
class BookingPillsView : public QWidget {
    Q_OBJECT
public:
    // "Intro · 30m".
    static QString pillTitle(const EventTypeDTO &eventType);

    // `canAddIdentity` false: the add-identity sheet is not there yet, so its two ways in are off.
    BookingPillsView(BookingLinksStore &bookingLinks, MenuViewState &state, bool canAddIdentity,
                     QWidget *parent = nullptr);

    QAbstractButton *addButton() const { return m_add; }
    QAbstractButton *reloadButton() const { return m_reload; }
    ElidedLabel *feedbackLabel() const { return m_feedback; }
    CardButton *freshInstallPrompt() const { return m_prompt; }
    QWidget *chipRow() const { return m_chipRow; }
    QWidget *pillRow() const { return m_pillRow; }
    const QList<CapsuleButton *> &chips() const { return m_chips; }
    const QList<CapsuleButton *> &pills() const { return m_pills; }
    // Whether the chip is drawn as the selected one.
    static bool isSelectedChip(const CapsuleButton *chip);

    void refresh();

private:
    void refreshFeedback();
    CardButton *makePrompt();

    BookingLinksStore &m_bookingLinks;
    MenuViewState &m_state;
    bool m_canAddIdentity;
    QAbstractButton *m_add;
    QAbstractButton *m_reload;
    ElidedLabel *m_feedback;
    CardButton *m_prompt;
    QWidget *m_chipRow;
    FlowLayout *m_chipLayout;
    QWidget *m_pillRow;
    FlowLayout *m_pillLayout;
    QList<CapsuleButton *> m_chips;
    QList<CapsuleButton *> m_pills;
};
