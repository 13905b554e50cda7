/*
 * Creates the one hub on first use and never deletes it.
 */
#include "core/signal_hub.h"

SignalHub &SignalHub::shared()
{
    static SignalHub *instance = new SignalHub;
    return *instance;
}
