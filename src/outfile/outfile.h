#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/failure.h"

// Replacing a text file whole: the one job here, whatever the text says.
namespace embedgen {

// Receives the text piece by piece, in order; false stops the producer.
using TextSink = std::function<bool(std::string_view)>;

// Hands the whole text to a sink, in order, as often as asked. False when the
// sink refused a piece.
using TextProducer = std::function<bool(const TextSink&)>;

// Replaces the text file at path with the produced text (line feeds; CR LF in
// the file on Windows) as a whole or not at all, keeping what the user set on
// it (mode, owner, other names). Leaves a file that already holds the text
// alone, and refuses one that is read-only. A file stored under the path's
// name in another case (a file system that ignores case) takes the path's name.
struct Replacement {
  std::optional<Failure> failure;
  bool written = false;  // false when the file held the text already, or on a failure
};
Replacement replaceTextFile(const std::string& path, const TextProducer& produce);

// True when path is a regular file stored under exactly its name that holds
// the produced text, but for line ends (LF or CR LF) and the blanks (spaces,
// tabs) before them: what replaceTextFile leaves alone.
bool fileHoldsText(const std::string& path, const TextProducer& produce);

// Other files beside path whose names differ from its name only in ASCII case,
// which a file system that tells them apart can hold.
std::vector<std::string> otherCaseSpellings(const std::string& path);

// The whole file's bytes appended to `bytes`; 0 or an errno value (EFBIG
// past `limit` bytes, which a file without end, such as a device, reaches).
int readWholeFile(const std::string& path, std::string& bytes, std::size_t limit = SIZE_MAX);

// The bytes of the regular file at path (not a link, which a replacement does
// not follow) from its start through the end of the first line that holds
// `marker`, or through the file's end, at most about `limit` bytes. Empty
// where no regular file stands there or it cannot be read. A few kilobytes
// of a large file are read, not the file.
std::string fileHeadThrough(const std::string& path, std::string_view marker, std::size_t limit);

}  // namespace embedgen
