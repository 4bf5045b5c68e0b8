#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The file operations of the writer whose form differs between POSIX and Windows.
namespace embedgen {

// What stands at the file's path, before it is written.
struct FileState {
  bool exists = false;    // something stands there, a link included
  bool regular = false;   // a regular file itself, not a link to one
  bool readOnly = false;  // a regular file that the user may not, or should not, write
  bool inPlace = false;   // renaming over it would lose its other names or its owner
};

FileState fileState(const std::string& path);

// A new file with a short name of its own in `folder`, open for writing bytes
// as they are. Until it is renamed or removed, an interruption (Ctrl-C, kill,
// a closed terminal) removes it before ending the process. Null on failure,
// with the reason in `error` (an errno value).
std::FILE* createTemporary(const std::string& folder, std::string& temporaryPath, int& error);

// Gives the open temporary file the settings of the file it replaces
// (or, where there is none, those of a plain create). Null when that is done;
// otherwise the errno value of the step that failed.
std::optional<int> takeSettings(std::FILE* temporary, const std::string& path);

// Puts the temporary file in the place of `to` in one step, replacing whatever
// stood there (a symbolic link is replaced, not followed). The reason on failure.
std::optional<std::string> replaceFile(const std::string& temporaryPath, const std::string& to);

// Removes the temporary file; an interruption no longer has anything to remove.
void removeTemporary(const std::string& temporaryPath);

// An existing regular file opened for writing, neither truncated nor followed
// through a link: -1 on failure with errno set.
int openForRewrite(const std::string& path);

// Writes the bytes from the file's start and cuts the file to their length.
// Null on success, else the errno value of the call that failed.
std::optional<int> rewriteWhole(int fd, std::string_view bytes);

// Closes a file opened by openForRewrite. Null on success, else errno's value.
std::optional<int> closeRewritten(int fd);

// While held, an interruption waits, so that a file rewritten in place is never
// left half-written. Held and released in pairs.
void holdInterrupts(bool hold);

}  // namespace embedgen
