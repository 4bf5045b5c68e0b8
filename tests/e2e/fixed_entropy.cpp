// Preloaded into embedgen by the test of its temporary file's name: every
// random byte asked for comes from a fixed row that a name drawn from letters
// and digits, one byte a character, would spell as "aaapng".
#include <cstddef>

extern "C" int getentropy(void* buffer, std::size_t length) {
  static const unsigned char row[] = {0, 0, 0, 15, 13, 6};
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = row[i % sizeof row];
  return 0;
}
