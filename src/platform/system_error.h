#pragma once

#include <windows.h>

namespace embedgen {

// The errno value that stands for a Windows error code, so that every failure
// reaches the driver in one form whatever call it came from. EIO for the rest.
int errnoOf(DWORD error);

}  // namespace embedgen
