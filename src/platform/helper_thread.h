#pragma once

#include <cstddef>

// A second thread, kept only where docs/benchmarks.md shows that it pays on
// an idle machine by more than the spread of its rounds. Each starts here,
// with the size from which it pays beside the others. EMBEDGEN_THREADS in the
// environment names the threads that may start ("read-ahead"; 0: none), so
// that the tests and bench/bench.py can run each way. The work of a thread
// that is off or cannot be started is done by the thread that asked for it.
namespace embedgen {

// Linux reads a folder ahead once this many full batches of its listing have come.
inline constexpr std::size_t readAheadAfterBatches = 2;

// Joined when it goes out of scope, on every way out of the caller.
struct HelperThread {
  HelperThread() = default;
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  ~HelperThread();
  void (*work)(void*) = nullptr;
  void* argument = nullptr;
  bool running = false;
  bool outOfMemory = false;                  // the work ran out of memory and stopped
  alignas(8) unsigned char handle[16] = {};  // the system's own, copied in
};

// Starts work(argument) on a thread of its own, which takes no signals (they
// stay with the run's thread) and reserves a small stack, as a limit on the
// address space (ulimit -v) counts the reservation. False when threads are
// off or the system gives none: the caller then does the work itself.
// `name` is the thread's in EMBEDGEN_THREADS.
bool startHelper(HelperThread& helper, const char* name, void (*work)(void*), void* argument);

// Waits for the work to end. False when it ran out of memory part-way.
bool joinHelper(HelperThread& helper);

inline HelperThread::~HelperThread() { joinHelper(*this); }

// The system's part, in one file per system; the rest is shared.

// What each thread reserves for its stack.
inline constexpr std::size_t helperStackBytes = std::size_t{256} << 10;

// Starts a thread that runs runHelperWork(helper) and keeps its handle in
// helper.handle; false when the system gives none.
bool startSystemThread(HelperThread& helper);

// Waits for the thread of helper.handle to end, and lets its handle go.
void joinSystemThread(HelperThread& helper);

// What the thread runs: the work, its running out of memory caught.
void runHelperWork(HelperThread& helper);

}  // namespace embedgen
