#pragma once

#include "backend/server_client.h"

#include <chrono>

class BookingLinksStore;
class CalendarAccess;
class CalendarSelectionStore;
class PollListStore;
class PollVoteWatcher;

// What the poll window hands down its view tree: the application's shared stores, and how every
// view and sheet below makes its own backend client. Production leaves the client options, the
// vote watcher and the reload interval at their defaults; tests point them elsewhere.
struct PollContext {
    CalendarAccess *calendarAccess = nullptr;
    CalendarSelectionStore *calendarSelection = nullptr;
    BookingLinksStore *bookingLinks = nullptr;
    ServerClient::Options client;
    // Null: PollVoteWatcher::shared().
    PollVoteWatcher *voteWatcher = nullptr;
    // The window's list of polls, which outlives every detail and form below it: the requests that
    // change a poll tell it when they end, also after the user moved on. Null: nobody to tell.
    PollListStore *pollList = nullptr;
    // How long an open poll detail waits after each load before it loads again.
    std::chrono::milliseconds detailReloadInterval{10000};

    ServerClient *makeClient(QObject *parent) const { return new ServerClient(client, parent); }
};
