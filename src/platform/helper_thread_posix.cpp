#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/helper_thread.h"

namespace embedgen {

namespace {

void* runHelper(void* argument) {
  auto& helper = *static_cast<HelperThread*>(argument);
  try {
    helper.work(helper.argument);
  } catch (const std::bad_alloc&) {
    helper.outOfMemory = true;
  }
  return nullptr;
}

}  // namespace

bool startHelper(HelperThread& helper, void (*work)(void*), void* argument) {
  if (const char* threads = std::getenv("EMBEDGEN_THREADS"); threads != nullptr && threads[0] == '0')
    return false;
  helper.work = work;
  helper.argument = argument;
  helper.outOfMemory = false;
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  constexpr std::size_t stackBytes = std::size_t{256} << 10;
  pthread_attr_t settings;
  pthread_attr_init(&settings);
  pthread_attr_setstacksize(&settings, stackBytes);
  pthread_t thread{};
  helper.running = pthread_create(&thread, &settings, runHelper, &helper) == 0;
  pthread_attr_destroy(&settings);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  static_assert(sizeof thread <= sizeof helper.handle);
  std::memcpy(helper.handle, &thread, sizeof thread);
  return helper.running;
}

bool joinHelper(HelperThread& helper) {
  if (!helper.running) return true;
  pthread_t thread{};
  std::memcpy(&thread, helper.handle, sizeof thread);
  pthread_join(thread, nullptr);
  helper.running = false;
  return !helper.outOfMemory;
}

}  // namespace embedgen
