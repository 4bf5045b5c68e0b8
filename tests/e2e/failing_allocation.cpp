// Preloaded into embedgen by the tests of a run out of memory: of the
// allocations of 16 KiB or more, the one whose number (from 1) the variable
// EMBEDGEN_FAILING_ALLOCATION gives fails, as one past a limit on the address
// space would; the others are made. Once it has failed one, the file that
// EMBEDGEN_ALLOCATION_LOG names exists: a run without it had fewer.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

namespace {

constexpr std::size_t large = std::size_t{16} << 10;
std::atomic<long> counted{0};

bool fails(std::size_t size) {
  if (size < large) return false;
  static const long chosen = [] {
    const char* number = std::getenv("EMBEDGEN_FAILING_ALLOCATION");
    return number != nullptr ? std::atol(number) : 0;
  }();
  if (++counted != chosen) return false;
  if (const char* log = std::getenv("EMBEDGEN_ALLOCATION_LOG")) {
    const int fd = open(log, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" void* malloc(std::size_t size) { return fails(size) ? nullptr : __libc_malloc(size); }

extern "C" void* calloc(std::size_t count, std::size_t size) {
  return count != 0 && fails(count * size) ? nullptr : __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) {
  return fails(size) ? nullptr : __libc_realloc(block, size);
}
