/*
 * Starts and joins one helper thread with the C runtime's _beginthreadex, running runHelperWork on
 * the given HelperThread. Its handle is kept as raw bytes in HelperThread's handle field and read
 * back by handleOf. joinSystemThread waits on that handle and then closes it, so it follows one
 * successful start.
 */
#include <process.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/helper_thread.h"

namespace embedgen {

namespace {

unsigned __stdcall runHelper(void* argument) {
  runHelperWork(*static_cast<HelperThread*>(argument));
  return 0;
}

HANDLE handleOf(const HelperThread& helper) {
  HANDLE handle = nullptr;
  std::memcpy(&handle, helper.handle, sizeof handle);
  return handle;
}

}  // namespace

// Console events come on a thread of the system's own: nothing to block here.
bool startSystemThread(HelperThread& helper) {
  const std::uintptr_t started = _beginthreadex(nullptr, static_cast<unsigned>(helperStackBytes), runHelper,
                                                &helper, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  // _beginthreadex gives 0 on failure, so a failed start stores a null handle and returns false.
  const auto handle = reinterpret_cast<HANDLE>(started);  // NOLINT(performance-no-int-to-ptr)
  static_assert(sizeof handle <= sizeof helper.handle);
  std::memcpy(helper.handle, &handle, sizeof handle);
  return started != 0;
}

void joinSystemThread(HelperThread& helper) {
  WaitForSingleObject(handleOf(helper), INFINITE);
  CloseHandle(handleOf(helper));
}

}  // namespace embedgen
