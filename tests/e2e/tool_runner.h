#pragma once

#include <sys/types.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

// Runs the built embedgen as a user would: a fresh process in a chosen
// working directory. EMBEDGEN_EXE names the executable; EMBEDGEN_RUNNER, when
// set, is a loader put in front of it (Wine for the Windows build).
namespace embedgen::test {

struct RunResult {
  int status = -1;
  std::string out;  // line ends as the tool wrote them, CR LF folded to LF
  std::string err;
  bool signalled = false;  // runToolSignalledOn sent its signal
};

// Standard error without the line that each folder's class ends with
// ("embedgen: "<class file>": written: ..."): the errors and warnings.
std::string problemsIn(const std::string& err);

// `wrapper` is put in front of the whole command, e.g. a shell that lowers a
// limit. workDir may be longer than a path the system takes in one call.
RunResult runTool(const std::string& workDir, const std::vector<std::string>& args = {},
                  const std::vector<std::string>& wrapper = {});

// Runs the tool as runTool does and sends it `signal` the moment an entry
// whose name starts with `prefix` appears in `folder`: a Ctrl-C or a kill at
// the worst moment, from outside. Wine turns SIGINT into the Windows
// program's CTRL_C_EVENT.
RunResult runToolSignalledOn(const std::string& workDir, const std::string& folder, const std::string& prefix,
                             int signal);

// Runs the tool as runTool does, but with standard output a pipe that nobody
// reads, and sends it SIGINT (Ctrl-C) once the pipe is full: a run stopped in
// the middle of its trace, as behind a pager left waiting. A run that does not
// end on it is killed after a minute (status 128 + SIGKILL).
RunResult runToolCtrlCOnFullOutput(const std::string& workDir);

// Runs a command line in the Windows build's own shell (cmd /c under Wine),
// where %EMBEDGEN% names the tool: for what only that shell does, such as
// entering a folder in the case typed or setting a file's attributes.
RunResult runInWindowsShell(const std::string& workDir, const std::string& commandLine);

// Runs the build for this machine, whichever build is under test.
RunResult runHostTool(const std::string& workDir);

// True when the tool under test is the Windows build.
bool windowsTool();

// The status of a run that Ctrl-C (SIGINT) ended, as the caller sees it: 128 +
// SIGINT, the shell's way of showing a signal, or for the Windows build the
// STATUS_CONTROL_C_EXIT of Windows' console programs, which Wine hands over
// as its low byte.
int ctrlCStatus();

// True when LD_PRELOAD reaches the tool: a program the system's own loader starts.
bool preloadReachesTool();

// A path as the tool sees it (Wine shows /tmp/x as Z:\tmp\x).
std::string toolPath(const std::string& path);

// A relative path to a folder "forest" below "world", more than PATH_MAX
// (4,096) bytes long: the system opens it only a few names at a time.
std::string pastPathMax();

// A relative path as the tool names it: separated by backslashes on Windows.
std::string toolRelative(const std::string& path);

// Generated text as the class file holds it on the tool's platform.
std::string fileText(const std::string& text);

// A fresh folder, removed with all it holds when the test ends.
struct ScopedTempDir {
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  std::string path;
};

// A tool left running (embedgen --watch) until the test ends it.
struct RunningTool {
  pid_t pid = -1;
  std::unique_ptr<ScopedTempDir> capture;  // its standard output and error
};

RunningTool startTool(const std::string& workDir, const std::vector<std::string>& args,
                      const std::vector<std::string>& wrapper = {});

// What it has written to standard error so far.
std::string errorSoFar(const RunningTool& tool);

// Sends `signal` (none: 0) and waits for the tool to end.
RunResult endTool(RunningTool& tool, int signal);

void makeDirs(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);

// A trace cut into its parts: the working directory's line, the three lines
// of each entry in listing order, and the lines after the entries.
struct Trace {
  std::string head;
  std::vector<std::array<std::string, 3>> entries;
  std::vector<std::string> tail;
};

Trace parseTrace(const std::string& out);

// The names of the traced entries but . and .., in the order the listing gave them.
std::vector<std::string> tracedNames(const Trace& trace);

}  // namespace embedgen::test
