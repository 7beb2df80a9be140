#pragma once

#include "watch/watch_server.h"

// Publishes the session's page for watchers once the caller is known.
void PublishSession();
// Who is on line and how the session stands, from the door's state.
platform::WatchSummary SessionSummary();
