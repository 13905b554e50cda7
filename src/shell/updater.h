#pragma once

class UpdateController;

// The process-wide update controller. The first use (at launch) creates it and starts its
// automatic checks against the update feed of the build (QUORUMDESK_UPDATE_FEED_URL; none when it
// is empty); the Help menu asks it for a check with controller().checkForUpdates().
//
// Needs the application object; the controller lives as long as it does.
class Updater {
public:
    static Updater &shared();

    UpdateController &controller() const { return *m_controller; }

private:
    Updater();

    UpdateController *m_controller;
};
