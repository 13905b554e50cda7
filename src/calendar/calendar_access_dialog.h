#pragma once

#include "platform/calendarstore/calendar_store.h"

class QDialog;

// The calendar access dialog the application hands the calendar store: asks whether Quorumdesk may
// read and change the calendars under the root folder, naming the folder; without a usable folder
// it says where it looked. Esc or closing the window dismisses it without an answer.
namespace CalendarAccessDialog {

QCoro::Task<std::optional<bool>> ask(CalendarStore::AccessRequest request);

// The dialog that ask() shows (tests find it among the top-level widgets by this object name).
inline constexpr const char *objectName = "calendarAccessDialog";

} // namespace CalendarAccessDialog
