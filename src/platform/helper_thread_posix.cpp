/*
 * Runs a helper's work on a pthread with a small stack and every signal blocked; helper.handle
 * keeps the pthread_t as raw bytes.
 */
#include <pthread.h>
#include <signal.h>

#include <cstring>

#include "platform/helper_thread.h"

namespace embedgen {

namespace {

void* runHelper(void* argument) {
  runHelperWork(*static_cast<HelperThread*>(argument));
  return nullptr;
}

}  // namespace

// The thread takes no signals: they stay with the run's thread.
bool startSystemThread(HelperThread& helper) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so blocking every signal here blocks them in the
  // helper; the old mask is put back afterwards.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t settings;
  pthread_attr_init(&settings);
  pthread_attr_setstacksize(&settings, helperStackBytes);
  pthread_t thread{};
  const bool started = pthread_create(&thread, &settings, runHelper, &helper) == 0;
  pthread_attr_destroy(&settings);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  static_assert(sizeof thread <= sizeof helper.handle);
  std::memcpy(helper.handle, &thread, sizeof thread);
  return started;
}

void joinSystemThread(HelperThread& helper) {
  pthread_t thread{};
  std::memcpy(&thread, helper.handle, sizeof thread);
  pthread_join(thread, nullptr);
}

}  // namespace embedgen
