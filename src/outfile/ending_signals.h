#pragma once

#include <csignal>

// POSIX systems only.
namespace embedgen {

// The signals on which the run removes its temporary file before it ends as
// the signal asks: those git's temporary files are removed on, and those a
// user, a terminal, a timer or a job controller sends. SIGXFSZ is ignored for
// the whole run instead: a write past the size limit fails and is undone.
inline constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                                        SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

}  // namespace embedgen
