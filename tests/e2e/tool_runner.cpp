/*
 * Starts embedgen, or the runner named by EMBEDGEN_RUNNER in front of it, in a forked child whose
 * standard output and error go to files in a ScopedTempDir, then waits for it and folds CR LF to
 * LF in what it wrote. The variants differ in how the parent acts while the child runs: it can
 * send a signal once inotify reports a named entry, send SIGINT once an unread pipe fills, or
 * return at once with a RunningTool that errorSoFar reads and endTool reaps. The other helpers
 * make and remove trees whose paths exceed PATH_MAX, one component or descriptor at a time,
 * translate paths and text for the Windows build, and cut a trace into its parts.
 */
#include "tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <system_error>

namespace embedgen::test {

// Each line keeps its '\n'; a last line without one still counts, since min(npos, size - 1) + 1 is
// size. Only lines starting with `embedgen: "` are dropped: "embedgen: \"x.as\":
// written\nembedgen: error: y\n" gives "embedgen: error: y\n".
std::string problemsIn(const std::string& err) {
  std::string problems;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string_view line(err.data() + at, end - at);
    if (line.rfind("embedgen: \"", 0) != 0) problems.append(line);
    at = end;
  }
  return problems;
}

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset.
std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// A CR is dropped only when an LF follows it: "a\r\nb\r" gives "a\nb\r".
std::string foldCrLf(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

// One component at a time, so that a path longer than the system takes in one
// call can still be entered.
int changeDir(const std::string& path) {
  // An absolute path starts from the root; its empty first component, and any from doubled
  // slashes, are skipped by the end > start test.
  if (path.rfind('/', 0) == 0 && chdir("/") != 0) return -1;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start && chdir(path.substr(start, end - start).c_str()) != 0) return -1;
    start = end + 1;
  }
  return 0;
}

// Removes what the folder open as `fd` holds, through descriptors rather than
// paths, so that trees deeper than a path can name and folders without
// permissions go too.
void emptyFolder(int fd) {
  // Giving the owner full rights first lets a folder without read or search permission be listed
  // and emptied. fdopendir takes over fd and closedir closes it, so fd is closed by hand only when
  // fdopendir fails.
  fchmod(fd, S_IRWXU);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Unlinking first removes files and links alike; it fails on a folder, which is then opened
    // without following links, emptied and removed.
    if (unlinkat(fd, name.c_str(), 0) == 0) continue;
    const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) emptyFolder(child);
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  closedir(dir);
}

// Standard output goes to outPath, or to the descriptor `output` where one is given.
[[noreturn]] void execInChild(const std::string& workDir, const std::vector<std::string>& command,
                              const std::string& outPath, const std::string& errPath, int output = -1) {
  // Runs in the child after fork. Failing to open, redirect or enter workDir exits 126 and a
  // failed exec exits 127, as a shell reports them; _exit skips the parent's exit handlers. The
  // pipe end is O_CLOEXEC, but dup2 gives descriptor 1 no such flag, so it survives the exec.
  const int out = output >= 0 ? output : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || changeDir(workDir) != 0) _exit(126);
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

bool windowsTool() { return envOr("EMBEDGEN_WINDOWS", "") == "1"; }

int ctrlCStatus() {
  // The low byte of 0xC000013A is 0x3A, so the Windows build reports 58; otherwise 128 + SIGINT is
  // 130.
  constexpr unsigned statusControlCExit = 0xC000013A;
  return windowsTool() ? static_cast<int>(statusControlCExit & 0xFF) : 128 + SIGINT;
}

bool preloadReachesTool() {
#ifdef __linux__
  // With a runner set, the process the system's loader starts is the runner, not the tool.
  return envOr("EMBEDGEN_RUNNER", "").empty();
#else
  return false;
#endif
}

namespace {

// `whileRunning` is given the child's process once it is started.
RunResult runCommand(const std::string& workDir, const std::vector<std::string>& command,
                     const std::function<bool(pid_t)>& whileRunning = {}) {
  // capture lives until the output is read below, and its folder is removed afterwards.
  const ScopedTempDir capture;
  const std::string outPath = capture.path + "/out";
  const std::string errPath = capture.path + "/err";
  const pid_t child = fork();
  if (child == 0) execInChild(workDir, command, outPath, errPath);
  // whileRunning reports whether it sent a signal; without one, the parent just waits.
  const bool signalled = whileRunning && whileRunning(child);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);

  RunResult result;
  result.signalled = signalled;
  // A signal's end is shown as a shell shows it: SIGKILL gives 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = foldCrLf(readFile(outPath));
  result.err = foldCrLf(readFile(errPath));
  return result;
}

std::vector<std::string> toolCommand(const std::vector<std::string>& args,
                                     const std::vector<std::string>& wrapper) {
  // The order is wrapper, runner, executable, arguments: {"env", "X=1"} with runner "wine" gives
  // env X=1 wine <exe> <args>.
  std::vector<std::string> command = wrapper;
  const std::string runner = envOr("EMBEDGEN_RUNNER", "");
  if (!runner.empty()) command.push_back(runner);
  command.push_back(envOr("EMBEDGEN_EXE", EMBEDGEN_EXE));
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

#ifdef __linux__
// True once an entry whose name starts with prefix is created in or moved into
// the watched folder; false when the child ends first.
bool awaitEntry(int watch, pid_t child, const std::string& prefix) {
  // Each 20 ms without events checks whether the child has ended; WNOWAIT leaves it unreaped so
  // that runCommand's waitpid still gets its status. Events vary in length, a header followed by
  // len bytes of name, so the loop steps by both.
  alignas(inotify_event) char events[64 * 1024];
  for (;;) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 20) == 0) {
      siginfo_t ended{};
      if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
          ended.si_pid != 0)
        return false;
      continue;
    }
    const ssize_t size = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}
#endif

}  // namespace

RunResult runTool(const std::string& workDir, const std::vector<std::string>& args,
                  const std::vector<std::string>& wrapper) {
  return runCommand(workDir, toolCommand(args, wrapper));
}

RunResult runToolSignalledOn(const std::string& workDir, const std::string& folder, const std::string& prefix,
                             int signal) {
#ifdef __linux__
  // The watch exists before the fork, so an entry the child makes at once is not missed.
  const int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  RunResult result = runCommand(workDir, toolCommand({}, {}), [&](pid_t child) {
    if (!awaitEntry(watch, child, prefix)) return false;
    kill(child, signal);
    return true;
  });
  close(watch);
  return result;
#else
  (void)folder, (void)prefix, (void)signal;
  return runTool(workDir);
#endif
}

RunResult runToolCtrlCOnFullOutput(const std::string& workDir) {
#ifdef __linux__
  const ScopedTempDir capture;
  int output[2];
  // A failed pipe returns a default result, whose status is -1.
  if (pipe2(output, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) execInChild(workDir, toolCommand({}, {}), "", capture.path + "/err", output[1]);
  RunResult result;
  const auto ended = [child] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
  };
  // Full by its slots, not its bytes: a write takes a fresh page where the
  // last one has too little room left, and waits when none is free.
  const auto full = [&output] {
    pollfd writable{output[1], POLLOUT, 0};
    return poll(&writable, 1, 0) == 0;
  };
  // Every 10 ms, until the child ends or the pipe fills; a child that ends first is never
  // signalled, and no wait follows.
  for (; !ended(); usleep(10000)) {
    if (full()) {
      result.signalled = kill(child, SIGINT) == 0;
      break;
    }
  }
  // After SIGINT it waits up to 6000 × 10 ms, a minute, and then kills the child.
  for (int wait = 0; result.signalled && !ended() && wait < 6000; ++wait) usleep(10000);
  if (!ended()) kill(child, SIGKILL);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  close(output[0]);
  close(output[1]);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.err = foldCrLf(readFile(capture.path + "/err"));
  return result;
#else
  return runTool(workDir);
#endif
}

RunningTool startTool(const std::string& workDir, const std::vector<std::string>& args,
                      const std::vector<std::string>& wrapper) {
  RunningTool tool;
  // On the heap, so that moving the RunningTool keeps the folder the child writes into.
  tool.capture = std::make_unique<ScopedTempDir>();
  const std::vector<std::string> command = toolCommand(args, wrapper);
  tool.pid = fork();
  // The parent returns at once; endTool must reap the child, and the capture must outlive it.
  if (tool.pid == 0) execInChild(workDir, command, tool.capture->path + "/out", tool.capture->path + "/err");
  return tool;
}

// Read while the child may still be writing, so the last line can be cut short.
std::string errorSoFar(const RunningTool& tool) { return foldCrLf(readFile(tool.capture->path + "/err")); }

RunResult endTool(RunningTool& tool, int signal) {
  // With signal 0 this waits for the tool to end by itself.
  if (signal != 0) kill(tool.pid, signal);
  int wstatus = 0;
  waitpid(tool.pid, &wstatus, 0);
  RunResult result;
  result.signalled = signal != 0;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = foldCrLf(readFile(tool.capture->path + "/out"));
  result.err = errorSoFar(tool);
  return result;
}

RunResult runInWindowsShell(const std::string& workDir, const std::string& commandLine) {
  // The shell gets $0 = sh, $1 = the runner, $2 = the executable and $3 = this line, so the runner
  // is started with cmd /c and the line, and the executable is dropped.
  std::string line = commandLine;
  const std::string exe = toolPath(envOr("EMBEDGEN_EXE", EMBEDGEN_EXE));
  // Every %EMBEDGEN%, ten characters, becomes the tool's path in Windows form.
  for (std::size_t at; (at = line.find("%EMBEDGEN%")) != std::string::npos;) line.replace(at, 10, exe);
  // The runner (Wine) starts cmd in place of the tool.
  return runTool(workDir, {line}, {"/bin/sh", "-c", "exec \"$1\" cmd /c \"$3\"", "sh"});
}

// Uses the built-in EMBEDGEN_EXE, with no runner and no environment override.
RunResult runHostTool(const std::string& workDir) { return runCommand(workDir, {EMBEDGEN_EXE}); }

std::string toolPath(const std::string& path) {
  if (!windowsTool()) return path;
  // "/tmp/x" gives "Z:\tmp\x".
  std::string windowsPath = "Z:" + path;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  return windowsPath;
}

std::string pastPathMax() {
  std::string below;
  // Eighty components of 57 bytes each ("level_", 50 letters, "/") make 4,560 bytes; with
  // "world/forest" the path is 4,572 bytes.
  for (int i = 0; i < 80; ++i) below += "level_" + std::string(50, static_cast<char>('a' + i % 26)) + "/";
  return below + "world/forest";
}

std::string toolRelative(const std::string& path) {
  std::string named = path;
  if (windowsTool()) std::replace(named.begin(), named.end(), '/', '\\');
  return named;
}

std::string fileText(const std::string& text) {
  if (!windowsTool()) return text;
  std::string out;
  for (char c : text) {
    // Every LF gets a CR before it: "a\nb" gives "a\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

ScopedTempDir::ScopedTempDir() {
  // mkdtemp fills in the X's in place; canonical resolves any links in the temporary directory's
  // path.
  std::string pattern = fs::temp_directory_path().string() + "/embedgen-test-XXXXXX";
  path = mkdtemp(pattern.data()) != nullptr ? fs::canonical(pattern).string() : "";
  // Tests that drop privileges must be able to reach their folders.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

ScopedTempDir::~ScopedTempDir() {
  if (path.empty()) return;
  // O_NOFOLLOW keeps a link put in the folder's place from being entered; emptyFolder closes fd,
  // then rmdir removes the folder itself.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) emptyFolder(fd);
  rmdir(path.c_str());
}

void makeDirs(const std::string& path) {
  // Component by component from an open folder: no length limit on the whole.
  int fd = open(path.rfind('/', 0) == 0 ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t start = 0;
  // mkdirat's failure on an existing folder is ignored; the loop ends once an openat fails. Only
  // one descriptor is open at a time, since each step closes the one before.
  while (fd >= 0 && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    mkdirat(fd, name.c_str(), 0777);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  // Sorted, since a directory iterator gives names in no set order.
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Trace parseTrace(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  Trace trace;
  std::size_t i = 0;
  // The first line is the head, then lines are taken three at a time until one starts with "sub ["
  // or fewer than three remain; the rest is the tail. With eight lines and no "sub [": the head,
  // two entries, and a one-line tail.
  if (i < lines.size()) trace.head = lines[i++];
  while (i + 2 < lines.size() && lines[i].rfind("sub [", 0) != 0) {
    trace.entries.push_back({lines[i], lines[i + 1], lines[i + 2]});
    i += 3;
  }
  trace.tail.assign(lines.begin() + static_cast<long>(i), lines.end());
  return trace;
}

std::vector<std::string> tracedNames(const Trace& trace) {
  std::vector<std::string> names;
  for (const auto& entry : trace.entries) {
    // Only each entry's first line, its name, is tested and kept.
    if (entry[0] != "." && entry[0] != "..") names.push_back(entry[0]);
  }
  return names;
}

}  // namespace embedgen::test
