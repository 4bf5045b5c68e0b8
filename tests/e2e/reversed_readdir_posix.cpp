// Preloaded into embedgen by one test: the folder lists its entries in the
// reverse of the order the file system gives, as another file system would
// list the same folder in an order of its own.
#include <dirent.h>

#include <vector>

#include "next_function.h"

extern "C" dirent* readdir(DIR* dir) {
  static const auto next = nextFunction<dirent*(DIR*)>("readdir");
  static std::vector<dirent> entries;
  static bool listed = false;
  if (!listed) {
    for (const dirent* entry = next(dir); entry != nullptr; entry = next(dir)) entries.push_back(*entry);
    listed = true;
  }
  if (entries.empty()) return nullptr;
  static dirent current;
  current = entries.back();
  entries.pop_back();
  return &current;
}
