/*
 * Gates each helper thread on EMBEDGEN_THREADS, starts it through the system's part and joins it,
 * turning a bad_alloc in the work into a flag that joinHelper reports as false.
 */
#include "platform/helper_thread.h"

#include <cstdlib>
#include <new>
#include <string_view>

namespace embedgen {

void runHelperWork(HelperThread& helper) {
  try {
    helper.work(helper.argument);
  } catch (const std::bad_alloc&) {
    helper.outOfMemory = true;
  }
}

namespace {

// Whether EMBEDGEN_THREADS lets the named thread start: unset, all may.
bool allowed(std::string_view name) {
  const char* threads = std::getenv("EMBEDGEN_THREADS");
  if (threads == nullptr) return true;
  // Each comma-separated entry is compared whole, so "read-ahead,x" lets "read-ahead" start, while
  // an empty value lets none.
  for (std::string_view rest = threads; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == name) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

}  // namespace

bool startHelper(HelperThread& helper, const char* name, void (*work)(void*), void* argument) {
  if (!allowed(name)) return false;
  helper.work = work;
  helper.argument = argument;
  helper.outOfMemory = false;
  helper.running = startSystemThread(helper);
  return helper.running;
}

bool joinHelper(HelperThread& helper) {
  // A helper never started, or already joined, is not joined again, so the destructor may follow
  // an explicit join.
  if (!helper.running) return true;
  joinSystemThread(helper);
  helper.running = false;
  return !helper.outOfMemory;
}

}  // namespace embedgen
