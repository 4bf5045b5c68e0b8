#include <process.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/helper_thread.h"

namespace embedgen {

namespace {

unsigned __stdcall runHelper(void* argument) {
  auto& helper = *static_cast<HelperThread*>(argument);
  try {
    helper.work(helper.argument);
  } catch (const std::bad_alloc&) {
    helper.outOfMemory = true;
  }
  return 0;
}

HANDLE handleOf(const HelperThread& helper) {
  HANDLE handle = nullptr;
  std::memcpy(&handle, helper.handle, sizeof handle);
  return handle;
}

}  // namespace

// Console events come on a thread of the system's own: nothing to block here.
bool startHelper(HelperThread& helper, void (*work)(void*), void* argument) {
  if (const char* threads = std::getenv("EMBEDGEN_THREADS"); threads != nullptr && threads[0] == '0')
    return false;
  helper.work = work;
  helper.argument = argument;
  helper.outOfMemory = false;
  constexpr unsigned stackBytes = 256u << 10;
  const std::uintptr_t started =
      _beginthreadex(nullptr, stackBytes, runHelper, &helper, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  helper.running = started != 0;
  const auto handle = reinterpret_cast<HANDLE>(started);  // NOLINT(performance-no-int-to-ptr)
  static_assert(sizeof handle <= sizeof helper.handle);
  std::memcpy(helper.handle, &handle, sizeof handle);
  return helper.running;
}

bool joinHelper(HelperThread& helper) {
  if (!helper.running) return true;
  WaitForSingleObject(handleOf(helper), INFINITE);
  CloseHandle(handleOf(helper));
  helper.running = false;
  return !helper.outOfMemory;
}

}  // namespace embedgen
