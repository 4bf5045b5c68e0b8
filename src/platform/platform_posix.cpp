#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "util/path.h"

namespace embedgen {

namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

std::optional<std::string> currentWorkDir() {
  std::vector<char> buffer(256);  // grows until the whole path fits
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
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

unsigned narrowCodePage() { return utf8CodePage; }

// A terminal shows bytes in its own encoding, which the run does not choose.
void useUtf8Console() {}

void restoreConsole() {}

}  // namespace embedgen
