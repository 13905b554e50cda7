#pragma once

#include "platform/calendarstore/calendar_store.h"

// The calendar store's access dialog: asks whether Quorumdesk may read and change the calendars
// under the root folder, naming the folder; without a usable folder it says where it looked.
namespace CalendarAccessDialog {

QCoro::Task<bool> ask(CalendarStore::AccessRequest request);

} // namespace CalendarAccessDialog
