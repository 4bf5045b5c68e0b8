#pragma once

#include <windows.h>

namespace embedgen {

// The errno value that stands for a Windows error code, so that every failure
// reaches the driver in one form whatever call it came from. EIO for the
// faults of a disk, a network or a driver, which the user cannot act on.
int errnoOf(DWORD error);

// True for the errors a file gives while another program holds it open for a
// moment (a virus scanner, the indexer, an editor reloading it): worth trying
// again a little later. Access denied is among them, as a file being deleted
// or replaced by another program gives it.
bool heldByAnotherProgram(DWORD error);

}  // namespace embedgen
