#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "util/path.h"

namespace embedgen {

namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// The name under which the folder open as `parent` holds the one whose device
// and inode `child` gives. Each entry is asked with fstatat, as the listing's
// inode of a mount point is that of the folder under the mount.
std::optional<std::string> nameOfChild(int parent, const struct stat& child) {
  const int listed = dup(parent);
  DIR* dir = listed < 0 ? nullptr : fdopendir(listed);
  if (dir == nullptr) {
    if (listed >= 0) close(listed);
    return std::nullopt;
  }
  std::optional<std::string> name;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view entryName = entry->d_name;
    struct stat info {};
    if (entryName != "." && entryName != ".." &&
        fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == child.st_dev &&
        info.st_ino == child.st_ino) {
      name = entryName;
      break;
    }
  }
  const int error = errno != 0 ? errno : ENOENT;  // a failed listing, else no entry is the folder
  closedir(dir);
  if (!name) errno = error;
  return name;
}

// The working directory found by climbing "..", for C libraries such as musl
// whose getcwd gives up where the system's call does: past a page.
std::optional<std::string> workDirByClimbing() {
  std::string path;
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat hereInfo {};
  if (here < 0 || fstat(here, &hereInfo) != 0) {
    if (here >= 0) close(here);
    return std::nullopt;
  }
  for (;;) {
    const int parent = openat(here, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(here);
    struct stat parentInfo {};
    if (parent < 0 || fstat(parent, &parentInfo) != 0) {
      if (parent >= 0) close(parent);
      return std::nullopt;
    }
    if (parentInfo.st_dev == hereInfo.st_dev && parentInfo.st_ino == hereInfo.st_ino) {  // the root
      close(parent);
      return path.empty() ? "/" : path;
    }
    const std::optional<std::string> name = nameOfChild(parent, hereInfo);
    if (!name) {
      close(parent);
      return std::nullopt;
    }
    path.insert(0, "/" + *name);
    here = parent;
    hereInfo = parentInfo;
  }
}

}  // namespace

std::optional<std::string> currentWorkDir() {
  std::vector<char> buffer(256);  // grows until the whole path fits
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno == ENAMETOOLONG) return workDirByClimbing();
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::optional<std::string> shellWorkDir() {
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/' && resolvedPath("/", pwd) == pwd) {
    struct stat named {};
    struct stat current {};
    if (stat(pwd, &named) == 0 && stat(".", &current) == 0 && named.st_dev == current.st_dev &&
        named.st_ino == current.st_ino) {
      return std::string(pwd);
    }
  }
  return currentWorkDir();
}

std::optional<std::string> fullPathOf(const std::string& argument, const std::string& workDir) {
  return resolvedPath(workDir, argument);
}

std::optional<std::string> fileIdOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  std::string id(sizeof info.st_dev + sizeof info.st_ino, '\0');
  std::memcpy(id.data(), &info.st_dev, sizeof info.st_dev);
  std::memcpy(id.data() + sizeof info.st_dev, &info.st_ino, sizeof info.st_ino);
  return id;
}

bool pathTooLongForOneCall(const std::string& path) { return path.size() >= PATH_MAX; }

namespace {

int startWorkDir = -1;  // the working directory the run started in, once left

}  // namespace

int enterFolder(const std::string& folder) {
  if (startWorkDir < 0) {
    startWorkDir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startWorkDir < 0) return errno;
  }
  if (!folder.empty() && folder[0] == '/' && chdir("/") != 0) return errno;
  // Each step well within PATH_MAX; a name is at most NAME_MAX long.
  constexpr std::size_t step = PATH_MAX / 2;
  std::size_t at = folder.find_first_not_of('/');
  while (at != std::string::npos) {
    std::size_t end = std::min(folder.find('/', at), folder.size());
    while (end < folder.size()) {
      const std::size_t next = std::min(folder.find('/', end + 1), folder.size());
      if (next - at >= step) break;
      end = next;
    }
    if (chdir(folder.substr(at, end - at).c_str()) != 0) return errno;
    at = folder.find_first_not_of('/', end);
  }
  return 0;
}

int leaveFolder() {
  if (startWorkDir < 0) return 0;
  return fchdir(startWorkDir) == 0 ? 0 : errno;
}

std::optional<Failure> pathRefusal(const std::string&, const std::string&) { return std::nullopt; }

bool openStandardStreams() {
  bool outputOpen = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (isOpen(fd)) continue;
    if (fd == 1) outputOpen = false;
    // The lowest free number is this one, as those below it are open.
    open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
  return outputOpen;
}

void failWritesPastSizeLimit() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &action, nullptr);
}

bool isStandardOutput(const std::string& path) {
  struct stat output {};
  struct stat file {};
  return fstat(STDOUT_FILENO, &output) == 0 && lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
         output.st_dev == file.st_dev && output.st_ino == file.st_ino;
}

const PathStyle nativePathStyle = PathStyle::posix;

unsigned narrowCodePage() { return utf8CodePage; }

// The signal's own default action ends the run so that the caller sees it.
void endOnInterruption() {}

// A terminal shows bytes in its own encoding, which the run does not choose.
void useUtf8Console() {}

void restoreConsole() {}

}  // namespace embedgen
