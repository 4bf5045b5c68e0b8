// Preloaded into embedgen by one test: the signal that EMBEDGEN_TEST_SIGNAL
// names (a number) arrives just before the class file would be renamed into
// place, as a Ctrl-C or a kill at the worst moment would.
#include <csignal>
#include <cstdlib>

extern "C" int rename(const char*, const char*) {
  std::raise(std::atoi(std::getenv("EMBEDGEN_TEST_SIGNAL")));
  return -1;  // reached only if the signal did not end the process
}
