#pragma once

#include <dlfcn.h>

// What a preloaded library stands in front of: the next function of that
// name in the order the loader searches, the C library's own.
template <typename Function>
Function* nextFunction(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}
