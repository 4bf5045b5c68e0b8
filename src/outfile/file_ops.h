#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file operations of the writer whose form differs between POSIX and
// Windows. Each that can fail returns 0 or the errno value of the step that
// failed (Windows' own codes are mapped to errno values once, where they arise).
namespace embedgen {

// What stands at the file's path, before it is written.
struct FileState {
  bool regular = false;   // a regular file itself, not a link to one
  bool readOnly = false;  // a regular file that the user may not, or should not, write
  bool inPlace = false;   // renaming over it would lose what the user set on it
};

FileState fileState(const std::string& path);

// The bytes that a text file holds for `text`, whose lines end in line feeds:
// on Windows each line ends in CR LF. Translated here, not by the C library,
// so that the bytes compared are the bytes written; `scratch` may hold them.
std::string_view fileBytes(std::string_view text, std::string& scratch);

// The names beside `name` in `folder` that differ from it only in ASCII case,
// as the file system stores them: `stored` when the file that the path finds
// is stored so (a file system that ignores case), `others` for other files (a
// file system that tells them apart).
struct CaseSpellings {
  std::optional<std::string> stored;
  std::vector<std::string> others;
};

CaseSpellings caseSpellings(const std::string& folder, const std::string& name);

// Tells caseSpellings of a file in `folder` that this process renamed, so
// that a folder it keeps the names of need not be listed again.
void nameRenamed(const std::string& folder, const std::string& from, const std::string& to);

// True when the file carries settings of the user's that a new file would not
// get: an access ACL or a user's extended attribute. Those the system sets by
// itself (an SELinux label, macOS's own) do not count.
bool carriesUserAttributes(const std::string& path);

// A new file with a short name of its own in `folder`, open for writing bytes
// as they are, created as a plain create makes a file (the umask or the
// folder's default ACL rule its mode). Until it is renamed or removed, a signal
// that ends the process removes it first.
int createTemporary(const std::string& folder, std::string& temporaryPath, std::FILE*& file);

// Gives the open temporary file the mode and group of the file it replaces
// (on Windows, its hidden, system and not-indexed attributes); does nothing
// where no regular file stands at path.
int takeSettings(std::FILE* temporary, const std::string& path);

// Puts the temporary file in the place of `to` in one step, replacing whatever
// stood there (a symbolic link is replaced, not followed).
int replaceFile(const std::string& temporaryPath, const std::string& to);

// Sets the time of the file just renamed into place to now, as a write would.
// A watcher may take a file renamed over another for one added, not changed:
// on Linux, where the rename reports only a name moved in, Apache Royale's
// `mxmlc --watch` builds again from the old text it keeps. The time set
// reports the file written as well. Where it cannot be set, the file is in
// place all the same: nothing fails for it.
void markWritten(const std::string& path);

// Removes the temporary file; a signal no longer has anything to remove.
void removeTemporary(const std::string& temporaryPath);

// An existing regular file opened for writing, neither truncated nor followed
// through a link.
int openForRewrite(const std::string& path, int& fd);

// Writes bytes[done..] at the same places in the file, moving done on as they
// are written.
int writeAt(int fd, std::string_view bytes, std::size_t& done);

// Cuts the file, or lengthens it with zero bytes, to `length`.
int cutTo(int fd, std::size_t length);

int closeRewritten(int fd);

// While held, a signal that would end the process waits, so that a file
// rewritten in place is never left half-written. Held and released in pairs.
void holdSignals(bool hold);

}  // namespace embedgen
