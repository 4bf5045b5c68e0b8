// Preloaded into embedgen by the tests of its temporary file's name: the
// random bytes asked for first come from a fixed row that a name drawn from
// letters and digits, one byte a character, would spell as "aaapng"; each
// later call adds one to every byte, so that a second try draws another name.
#include <cstddef>

extern "C" int getentropy(void* buffer, std::size_t length) {
  static const unsigned char row[] = {0, 0, 0, 15, 13, 6};
  static unsigned char call = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(row[i % sizeof row] + call);
  ++call;
  return 0;
}
