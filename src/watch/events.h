#pragma once

#include <optional>
#include <string>

#include "util/failure.h"
#include "watch/watch.h"

// The system's change events, one source per platform (events_linux.cpp,
// events_kqueue.cpp, windows/events.cpp).
namespace embedgen {

// None when there are no events to be had at all, with why in `failure`.
// The source lives as long as the process: the watch ends only with it.
std::optional<EventSource> systemEvents(std::optional<Failure>& failure);

}  // namespace embedgen
