#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "outfile/ending_signals.h"
#include "outfile/file_ops.h"
#include "util/ascii.h"

namespace embedgen {

namespace {

// The signal handler may only touch these: a fixed buffer and a flag.
char armedPath[4096];
volatile std::sig_atomic_t armed = 0;

extern "C" void onEndingSignal(int signal) {
  if (armed != 0) unlink(armedPath);
  // End as the signal asks, so that the shell sees it: the default action,
  // delivered as soon as this handler returns and unblocks it.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

sigset_t endingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : endingSignals) sigaddset(&set, signal);
  return set;
}

// A way out that skips the caller's own removal (exit from anywhere) leaves
// no temporary file either.
extern "C" void removeAtExit() {
  if (armed != 0) unlink(armedPath);
}

void installHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(removeAtExit);
  for (int signal : endingSignals) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    action.sa_mask = endingSet();
    sigaction(signal, &action, nullptr);
  }
}

// Six characters that differ between runs and tries, from the system's randomness.
std::string randomSuffix() {
  unsigned char bytes[6] = {};
  if (getentropy(bytes, sizeof bytes) != 0) {
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    std::memcpy(bytes, &seed, sizeof seed);
  }
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (unsigned char byte : bytes) suffix += letters[byte % letters.size()];
  // A digit last: a name that ended in "png" or "xms" would be an asset to a
  // run in this folder at the same time (its parent asset folder's own run).
  suffix.back() = letters[letters.size() - 10 + bytes[5] % 10];
  return suffix;
}

}  // namespace

// POSIX text files end their lines in line feeds, as the text does.
std::string_view fileBytes(std::string_view text, std::string&) { return text; }

// Only a listing says how a name is stored; the path's own stat tells whether
// an entry in another case is that very file.
namespace {

std::string folded(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = asciiLower(c);
  return lower;
}

// A folder's names by their ASCII lower case. A parent of thousands of asset
// folders holds thousands of class files: listed for each, the run's time
// would grow with their square. The folder's change time tells when another
// program changed it since; this run's own renames are entered as made.
struct FolderNames {
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::file_time_type changed{};
  std::unordered_map<std::string, std::vector<std::string>> byCase;
};

std::unordered_map<std::string, FolderNames> listedFolders;

bool stampOf(const std::string& folder, FolderNames& names) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;
  names.device = info.st_dev;
  names.inode = info.st_ino;
  // Not st_mtim, which macOS spells otherwise: the same nanoseconds either way.
  std::error_code error;
  names.changed = std::filesystem::last_write_time(folder, error);
  return !error;
}

const FolderNames* namesIn(const std::string& folder) {
  FolderNames now;
  if (!stampOf(folder, now)) return nullptr;
  auto known = listedFolders.find(folder);
  if (known != listedFolders.end() && known->second.device == now.device &&
      known->second.inode == now.inode && known->second.changed == now.changed) {
    return &known->second;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  while (const dirent* entry = readdir(dir)) now.byCase[folded(entry->d_name)].emplace_back(entry->d_name);
  closedir(dir);
  FolderNames& kept = listedFolders[folder];
  kept = std::move(now);
  return &kept;
}

}  // namespace

void nameRenamed(const std::string& folder, const std::string& from, const std::string& to) {
  const auto known = listedFolders.find(folder);
  if (known == listedFolders.end()) return;
  std::vector<std::string>& before = known->second.byCase[folded(from)];
  before.erase(std::remove(before.begin(), before.end(), from), before.end());
  std::vector<std::string>& after = known->second.byCase[folded(to)];
  if (std::find(after.begin(), after.end(), to) == after.end()) after.push_back(to);
  if (!stampOf(folder, known->second)) listedFolders.erase(known);
}

CaseSpellings caseSpellings(const std::string& folder, const std::string& name) {
  CaseSpellings spellings;
  struct stat file {};
  const bool exists = lstat((folder + "/" + name).c_str(), &file) == 0;
  const FolderNames* names = namesIn(folder);
  if (names == nullptr) return spellings;
  const auto listed = names->byCase.find(folded(name));
  if (listed == names->byCase.end()) return spellings;
  bool exact = false;
  std::vector<std::string> sameFile;
  for (const std::string& other : listed->second) {
    if (other == name) exact = true;
    if (other == name) continue;
    struct stat otherFile {};
    std::string otherPath = folder;
    otherPath.append("/").append(other);
    const bool same = exists && lstat(otherPath.c_str(), &otherFile) == 0 &&
                      otherFile.st_dev == file.st_dev && otherFile.st_ino == file.st_ino;
    (same ? sameFile : spellings.others).push_back(other);
  }
  if (!exact && !sameFile.empty()) spellings.stored = sameFile.front();
  return spellings;
}

FileState fileState(const std::string& path) {
  FileState state;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return state;
  state.regular = S_ISREG(info.st_mode);
  if (!state.regular) return state;
  // No write bit at all is a lock (version control leaves files so until they
  // are checked out): it holds for root too, who may write anything.
  state.readOnly = (info.st_mode & 0222) == 0 ||
                   (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES);
  state.inPlace = info.st_nlink > 1 || info.st_uid != geteuid() || carriesUserAttributes(path);
  return state;
}

int createTemporary(const std::string& folder, std::string& temporaryPath, std::FILE*& file) {
  installHandler();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = folder + "/.embedgen-" + randomSuffix();
    if (temporaryPath.size() >= sizeof armedPath) return ENAMETOOLONG;
    // 0666, as a plain create asks: the kernel applies the umask, or the
    // folder's default ACL where it has one.
    // The ending signals wait from before the file exists until the handler
    // knows its name: one that came in between would leave it behind.
    const sigset_t ending = endingSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int error = errno;
    if (fd >= 0) {
      std::memcpy(armedPath, temporaryPath.c_str(), temporaryPath.size() + 1);
      armed = 1;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0 && error == EEXIST) continue;
    if (fd < 0) return error;
    file = fdopen(fd, "wb");
    if (file != nullptr) return 0;
    const int notOpened = errno;
    close(fd);
    removeTemporary(temporaryPath);
    return notOpened;
  }
  return EEXIST;
}

int takeSettings(std::FILE* temporary, const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const int fd = fileno(temporary);
  if (fchmod(fd, info.st_mode & 07777) != 0) return errno;
  struct stat created {};
  if (fstat(fd, &created) != 0) return errno;
  if (created.st_gid != info.st_gid && fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) return errno;
  return 0;
}

int replaceFile(const std::string& temporaryPath, const std::string& to) {
  if (std::rename(temporaryPath.c_str(), to.c_str()) != 0) return errno;
  armed = 0;
  return 0;
}

void markWritten(const std::string& path) { utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW); }

void removeTemporary(const std::string& temporaryPath) {
  unlink(temporaryPath.c_str());
  armed = 0;
}

int openForRewrite(const std::string& path, int& fd) {
  fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? errno : 0;
}

int writeAt(int fd, std::string_view bytes, std::size_t& done) {
  while (done < bytes.size()) {
    const ssize_t written = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

int cutTo(int fd, std::size_t length) { return ftruncate(fd, static_cast<off_t>(length)) != 0 ? errno : 0; }

int closeRewritten(int fd) { return close(fd) != 0 ? errno : 0; }

void holdSignals(bool hold) {
  static sigset_t previous;
  if (hold) {
    const sigset_t set = endingSet();
    sigprocmask(SIG_BLOCK, &set, &previous);
  } else {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
}

}  // namespace embedgen
