#include "platform/helper_thread.h"

#include <cstdlib>
#include <new>

namespace embedgen {

void runHelperWork(HelperThread& helper) {
  try {
    helper.work(helper.argument);
  } catch (const std::bad_alloc&) {
    helper.outOfMemory = true;
  }
}

bool startHelper(HelperThread& helper, void (*work)(void*), void* argument) {
  if (const char* threads = std::getenv("EMBEDGEN_THREADS"); threads != nullptr && threads[0] == '0')
    return false;
  helper.work = work;
  helper.argument = argument;
  helper.outOfMemory = false;
  helper.running = startSystemThread(helper);
  return helper.running;
}

bool joinHelper(HelperThread& helper) {
  if (!helper.running) return true;
  joinSystemThread(helper);
  helper.running = false;
  return !helper.outOfMemory;
}

}  // namespace embedgen
