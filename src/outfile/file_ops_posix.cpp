#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "outfile/file_ops.h"

namespace embedgen {

namespace {

constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

// The signal handler may only touch these: a fixed buffer and a flag.
char armedPath[4096];
volatile std::sig_atomic_t armed = 0;

extern "C" void onInterruption(int signal) {
  if (armed != 0) unlink(armedPath);
  // End as the signal asks, so that the shell sees it: the default action,
  // delivered as soon as this handler returns and unblocks it.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

sigset_t interruptionSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : interruptions) sigaddset(&set, signal);
  return set;
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : interruptions) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onInterruption;
    action.sa_mask = interruptionSet();
    sigaction(signal, &action, nullptr);
  }
}

// Blocks the interruptions for the life of the object; they arrive when it ends.
struct Held {
  sigset_t previous{};
  Held() {
    const sigset_t set = interruptionSet();
    sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~Held() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

}  // namespace

FileState fileState(const std::string& path) {
  FileState state;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return state;
  state.exists = true;
  state.regular = S_ISREG(info.st_mode);
  if (!state.regular) return state;
  // No write bit at all is a lock (version control leaves files so until they
  // are checked out): it holds for root too, who may write anything.
  state.readOnly = (info.st_mode & 0222) == 0 ||
                   (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES);
  state.inPlace = info.st_nlink > 1 || info.st_uid != geteuid();
  return state;
}

std::FILE* createTemporary(const std::string& folder, std::string& temporaryPath, int& error) {
  installHandlers();
  temporaryPath = folder + "/.embedgen-XXXXXX";
  if (temporaryPath.size() >= sizeof armedPath) {
    error = ENAMETOOLONG;
    return nullptr;
  }
  const Held held;  // no interruption between creating the file and arming its removal
  const int fd = mkostemp(temporaryPath.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  std::memcpy(armedPath, temporaryPath.c_str(), temporaryPath.size() + 1);
  armed = 1;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    error = errno;
    close(fd);
    unlink(armedPath);
    armed = 0;
  }
  return file;
}

std::optional<int> takeSettings(std::FILE* temporary, const std::string& path) {
  const int fd = fileno(temporary);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // A new class file gets the mode a plain create would give it.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) return errno;
    return std::nullopt;
  }
  if (fchmod(fd, info.st_mode & 07777) != 0) return errno;
  struct stat created {};
  if (fstat(fd, &created) != 0) return errno;
  if (created.st_gid != info.st_gid && fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) return errno;
  return std::nullopt;
}

std::optional<std::string> replaceFile(const std::string& temporaryPath, const std::string& to) {
  const Held held;  // renamed and disarmed in one step as far as a signal can tell
  if (std::rename(temporaryPath.c_str(), to.c_str()) != 0) {
    const int error = errno;
    return std::string(std::strerror(error));
  }
  armed = 0;
  return std::nullopt;
}

void removeTemporary(const std::string& temporaryPath) {
  const Held held;
  unlink(temporaryPath.c_str());
  armed = 0;
}

int openForRewrite(const std::string& path) { return open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC); }

std::optional<int> rewriteWhole(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    done += static_cast<std::size_t>(written);
  }
  if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  return std::nullopt;
}

std::optional<int> closeRewritten(int fd) {
  if (close(fd) != 0) return errno;
  return std::nullopt;
}

void holdInterrupts(bool hold) {
  static sigset_t previous;
  if (hold) {
    const sigset_t set = interruptionSet();
    sigprocmask(SIG_BLOCK, &set, &previous);
  } else {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
}

}  // namespace embedgen
