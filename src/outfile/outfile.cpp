#include <algorithm>
#include <cerrno>
#include <cstring>

#include "outfile/file_ops.h"
#include "outfile/outfile.h"
#include "util/path.h"

namespace embedgen {

namespace {

Failure writeFailure(const std::string& path, int error) {
  return {"cannot write " + quoted(path), errorText(error != 0 ? error : EIO)};
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// True when the file at path holds the produced text already, but for line
// ends and the blanks before them: a CR before any of the text's LFs is taken
// as the same line end, so a class that a team's Linux and Windows machines
// both write stays as it is, and blanks at a line's end on either side are
// passed over, as an editor's trim on save or a commit hook takes them away.
bool holdsText(const std::string& path, const TextProducer& produce) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  std::size_t have = 0;
  std::size_t at = 0;
  bool crTaken = false;      // the CR just passed over must be followed by the LF
  bool blanksTaken = false;  // blanks passed over on one side: the line must end next
  const bool same = produce([&](std::string_view text) {
    while (!text.empty()) {
      if (at == have) {
        at = 0;
        have = std::fread(buffer, 1, sizeof buffer, file);
        if (have == 0) return false;
      }
      const std::size_t n = std::min(text.size(), have - at);
      std::size_t equal = n;
      if (std::memcmp(text.data(), buffer + at, n) != 0) {
        equal = static_cast<std::size_t>(std::mismatch(text.data(), text.data() + n, buffer + at).first -
                                         text.data());
      }
      if (equal > 0) {
        if (blanksTaken && text.front() != '\n') return false;
        crTaken = false;
        blanksTaken = false;
      }
      at += equal;
      text.remove_prefix(equal);
      if (equal == n) continue;
      if (isBlank(text.front())) {
        text.remove_prefix(1);
        blanksTaken = true;
      } else if (isBlank(buffer[at]) && !crTaken) {
        ++at;
        blanksTaken = true;
      } else {
        if (text.front() != '\n' || buffer[at] != '\r' || crTaken) return false;
        crTaken = true;
        ++at;
      }
    }
    return true;
  });
  const bool atEnd = same && !crTaken && at == have && std::fgetc(file) == EOF && std::ferror(file) == 0;
  std::fclose(file);
  return atEnd;
}

std::optional<std::string> storedSpelling(const std::string& path) {
  return caseSpellings(folderOf(path), nameOf(path)).stored;
}

// Gives the file at path, stored under another case, the path's own name. A
// rename from one case to the other keeps the old spelling on some systems
// (Wine), so the file goes through a temporary name: the two renames are made
// with the ending signals held, so that it is never left under that name.
std::optional<Failure> respell(const std::string& path) {
  const std::optional<std::string> stored = storedSpelling(path);
  if (!stored) return std::nullopt;
  const std::string storedPath = path.substr(0, path.size() - nameOf(path).size()) + *stored;
  std::string temporaryPath;
  std::FILE* placeholder = nullptr;
  int error = createTemporary(folderOf(path), temporaryPath, placeholder);
  if (error == 0) {
    std::fclose(placeholder);
    holdSignals(true);
    error = replaceFile(storedPath, temporaryPath);
    if (error != 0) {
      removeTemporary(temporaryPath);
    } else if ((error = replaceFile(temporaryPath, path)) != 0) {
      replaceFile(temporaryPath, storedPath);
    }
    holdSignals(false);
    if (error == 0) nameRenamed(folderOf(path), *stored, nameOf(path));
  }
  if (error != 0) {
    return Failure{"cannot rename " + quoted(storedPath) + " to " + quoted(nameOf(path)), errorText(error)};
  }
  return std::nullopt;
}

// The temporary file is removed on every way out but its rename: a failed
// step, and a run out of memory part-way through the text.
struct TemporaryFile {
  std::string path;
  std::FILE* file = nullptr;  // open until written
  bool placed = false;        // renamed into its place
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (file != nullptr) std::fclose(file);
    if (!placed && !path.empty()) removeTemporary(path);
  }
};

// Writes the text and closes the file, whether or not it was all written.
std::optional<Failure> writeText(std::FILE*& file, const std::string& path, const TextProducer& produce) {
  std::string scratch;
  int error = 0;
  bool ok = produce([&](std::string_view text) {
    const std::string_view bytes = fileBytes(text, scratch);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
    error = errno;
    return false;
  });
  if (ok && std::fflush(file) != 0) {
    error = errno;
    ok = false;
  }
  const bool closed = std::fclose(file) == 0;
  file = nullptr;
  if (!closed && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) return writeFailure(path, error);
  return std::nullopt;
}

std::optional<Failure> readWhole(const std::string& path, std::string& bytes) {
  if (const int error = readWholeFile(path, bytes))
    return Failure{"cannot read " + quoted(path), errorText(error)};
  return std::nullopt;
}

// Writes the bytes from the file's start and cuts the file to their length.
// `written` tells how many bytes of the file's start now hold them.
int rewriteWhole(int fd, std::string_view bytes, std::size_t& written) {
  written = 0;
  if (const int error = writeAt(fd, bytes, written)) return error;
  return cutTo(fd, bytes.size());
}

// Puts the old text back where a failed rewriteWhole reached: a write past a
// size limit fails where the old text may well lie beyond it.
int putBack(int fd, std::string_view old, std::size_t written) {
  std::size_t done = 0;
  if (const int error = writeAt(fd, old.substr(0, written), done)) return error;
  return cutTo(fd, old.size());
}

// Rewrites the file itself, as careful editors do where a rename would lose
// what the file has: the new text complete before the file is touched, the old
// text kept to put back should the write fail part-way.
std::optional<Failure> writeInPlace(const std::string& path, const TextProducer& produce) {
  std::string old;
  if (auto failure = readWhole(path, old)) return failure;
  std::string bytes;
  std::string scratch;
  produce([&](std::string_view text) {
    bytes += fileBytes(text, scratch);
    return true;
  });

  int fd = -1;
  if (const int error = openForRewrite(path, fd)) return writeFailure(path, error);
  holdSignals(true);
  std::size_t written = 0;
  const int failed = rewriteWhole(fd, bytes, written);
  const int notPutBack = failed != 0 ? putBack(fd, old, written) : 0;
  holdSignals(false);
  const int notClosed = closeRewritten(fd);
  if (failed != 0 && notPutBack != 0) {
    return Failure{
        "cannot write " + quoted(path),
        errorText(failed) + ", and its earlier text could not be put back: " + errorText(notPutBack)};
  }
  // A network file system may report a lost write only now, when nothing can
  // be put back: the file is then no longer what it was, even where a failed
  // write was undone, as the lost write may be the undoing.
  if (notClosed != 0) {
    const std::string when =
        failed != 0 ? errorText(failed) + ", and " + errorText(notClosed) +
                          " on closing it after its earlier text was put back"
                    : errorText(notClosed) + " on closing it, after its new text was written in place";
    return Failure{"cannot write " + quoted(path),
                   when + ": it may hold part of the new text over the earlier one"};
  }
  if (failed != 0) return writeFailure(path, failed);
  return std::nullopt;
}

// Writes a temporary file beside the file and renames it over, so that the
// file is replaced whole or not at all.
std::optional<Failure> writeAndRename(const std::string& path, const TextProducer& produce,
                                      bool& inPlaceInstead) {
  TemporaryFile temporary;
  std::string temporaryPath;
  std::FILE* file = nullptr;
  if (const int error = createTemporary(folderOf(path), temporaryPath, file)) {
    // The folder takes no new file, though the file itself may be writable.
    inPlaceInstead = error == EACCES || error == EPERM;
    return writeFailure(path, error);
  }
  temporary.path = temporaryPath;
  temporary.file = file;
  if (const int notKept = takeSettings(temporary.file, path)) {
    // A group the user is not in: only the file itself keeps it.
    inPlaceInstead = notKept == EPERM;
    return writeFailure(path, notKept);
  }
  if (auto failure = writeText(temporary.file, path, produce)) return failure;
  if (const int error = replaceFile(temporary.path, path)) {
    return Failure{"cannot replace " + quoted(path), errorText(error)};
  }
  temporary.placed = true;
  nameRenamed(folderOf(path), nameOf(temporary.path), nameOf(path));
  markWritten(path);
  return std::nullopt;
}

}  // namespace

int readWholeFile(const std::string& path, std::string& bytes, std::size_t limit) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno;
  char block[1 << 16];
  std::size_t got = 0;
  while (bytes.size() <= limit && (got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.append(block, got);
  }
  int error = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  if (error == 0 && bytes.size() > limit) error = EFBIG;
  std::fclose(file);
  return error;
}

std::string fileHeadThrough(const std::string& path, std::string_view marker, std::size_t limit) {
  // A named pipe would block the open, and a device never end.
  if (!fileState(path).regular) return {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string bytes;
  char block[1 << 12];
  std::size_t searched = 0;  // where the marker may start that was not looked for
  std::size_t found = std::string::npos;
  std::size_t got = 0;
  while (bytes.size() < limit && (got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.append(block, got);
    if (found == std::string::npos) {
      found = bytes.find(marker, searched);
      searched = bytes.size() < marker.size() ? 0 : bytes.size() - marker.size() + 1;
    }
    if (found != std::string::npos) {
      const std::size_t lineEnd = bytes.find('\n', found);
      if (lineEnd != std::string::npos) {
        bytes.resize(lineEnd + 1);
        break;
      }
    }
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? std::string() : bytes;
}

bool fileHoldsText(const std::string& path, const TextProducer& produce) {
  return fileState(path).regular && !storedSpelling(path) && holdsText(path, produce);
}

std::vector<std::string> otherCaseSpellings(const std::string& path) {
  return caseSpellings(folderOf(path), nameOf(path)).others;
}

Replacement replaceTextFile(const std::string& path, const TextProducer& produce) {
  const FileState state = fileState(path);
  // An unchanged file keeps its time stamp, so builds that watch it do nothing.
  if (state.regular && holdsText(path, produce)) return {respell(path), false};
  if (state.readOnly)
    return {Failure{quoted(path) + " is read-only", "make it writable or check it out first"}, false};
  std::optional<Failure> failure;
  if (state.inPlace) {
    failure = writeInPlace(path, produce);
  } else {
    bool inPlaceInstead = false;
    failure = writeAndRename(path, produce, inPlaceInstead);
    if (failure && inPlaceInstead && state.regular) failure = writeInPlace(path, produce);
  }
  if (failure) return {failure, false};
  // A file replaced by a rename may keep the name it was stored under.
  const std::optional<Failure> respelt = respell(path);
  return {respelt, !respelt};
}

}  // namespace embedgen
