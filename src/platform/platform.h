#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/failure.h"
#include "util/path.h"

// What the process needs from the system around it: its working directory, its
// standard streams, the character set its names come in and its console.
namespace embedgen {

// The working directory at whatever length the system gives; errno on failure.
std::optional<std::string> currentWorkDir();

// The working directory by the name the user's shell gave it: $PWD where that
// is an absolute path free of "." and ".." that leads to the working directory
// itself (as `pwd -L` takes it), so that a folder entered through a link is
// named after the link, not after its target; else currentWorkDir(). Windows
// has no such variable and names the folder as currentWorkDir() does.
std::optional<std::string> shellWorkDir();

// A folder named on the command line, as `cd` takes it from workDir (see
// resolvedPath); on Windows the system's full path of it, every folder on it
// spelt as stored, as currentWorkDir() spells them. errno on failure.
std::optional<std::string> fullPathOf(const std::string& argument, const std::string& workDir);

// What tells the file that `path` leads to (through links) from every other
// file at this moment: its device and inode on POSIX, its volume and file
// index on Windows, as bytes that are equal for the same file only. Nothing
// when it cannot be looked at.
std::optional<std::string> fileIdOf(const std::string& path);

// Whether a folder's full path is longer than the system takes in one call
// (PATH_MAX on POSIX), so that the run reaches it by enterFolder instead.
bool pathTooLongForOneCall(const std::string& path);

// Makes `folder`, a full path of any length, the working directory, a few
// names at a time as `cd` would; the first call keeps the working directory
// the run started in, which leaveFolder goes back to. 0 or an errno value.
int enterFolder(const std::string& folder);
int leaveFolder();

// Why the folder at `path`, as currentWorkDir() or fullPathOf() gave it, cannot
// be processed by that path, if so; `what` names it ("working directory",
// "folder"). On Windows, a path that UTF-8 does not carry over exactly: one
// that holds half of a UTF-16 surrogate pair without the other, or U+FFFD
// where the system could not spell a name, which then leads nowhere. POSIX
// paths are the bytes they are: never.
std::optional<Failure> pathRefusal(const std::string& what, const std::string& path);

// Makes sure standard input, output and error are open, on the null device
// where they were closed, so that no file the run opens takes their place.
// False when standard output was closed: the trace has nowhere to go.
bool openStandardStreams();

// 0 when all that the run wrote to standard output has reached the system,
// else an errno value: EIO where the stream kept only its error flag. The flag
// is read as well as the flush's result, as MinGW's printf and fflush report
// success on a write that failed.
int flushStandardOutput();

// flushStandardOutput, then closes standard output, as coreutils' close_stdout
// does at exit: a file system may report a lost write only on the close.
// Nothing may be written to standard output afterwards.
int closeStandardOutput();

// Makes a write past the file size limit (ulimit -f) fail with EFBIG, which the
// run reports and undoes, where SIGXFSZ would end the process half-way through
// a file: a temporary file left behind, or a class file half rewritten in place.
void failWritesPastSizeLimit();

// True when standard output writes to the regular file at path itself (not
// through a link at path): a trace sent there would be lost under the new
// class, or land in the middle of a class rewritten in place.
bool isStandardOutput(const std::string& path);

// How this system's paths separate folders.
extern const PathStyle nativePathStyle;

inline constexpr unsigned utf8CodePage = 65001;

// The code page that the system's narrow functions speak in this process.
// POSIX systems hand names over as the bytes they are, which the class file
// takes as UTF-8.
unsigned narrowCodePage();

// From here on, Ctrl-C, Ctrl-Break and a closed console window end the
// Windows build as interrupted, with STATUS_CONTROL_C_EXIT as Windows' console
// programs end, once the console control handlers installed later have run
// (useUtf8Console's, and the writer's, which removes its temporary file): an
// ordinary run and a watch alike. Called first thing, so that it runs last.
// POSIX systems end by the signal itself, as its default action does.
void endOnInterruption();

// While the run lasts, a console given the output shows it as UTF-8; pipes
// and files get the same bytes either way. A console control handler gives
// the user's code page back on Ctrl-C, Ctrl-Break or a closed window, then
// passes the event on to the handlers installed before it (endOnInterruption's).
void useUtf8Console();

// Gives the console back the output code page it had before useUtf8Console.
// Does nothing when there is nothing to give back, so it may be called on
// every way out, twice, and from a console control handler's thread.
void restoreConsole();

}  // namespace embedgen
