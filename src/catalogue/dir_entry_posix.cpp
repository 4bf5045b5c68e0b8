#include "catalogue/dir_entry_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace embedgen {

namespace {

EntryType typeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::file;
  if (S_ISDIR(mode)) return EntryType::folder;
  if (S_ISFIFO(mode)) return EntryType::namedPipe;
  if (S_ISSOCK(mode)) return EntryType::socket;
  return EntryType::device;
}

}  // namespace

EntryInfo entryInfoAt(int folder, const char* name, unsigned char type) {
  // Linux, macOS and the BSDs all say what an entry is in the listing; asking
  // the file system for each of hundreds of thousands of assets costs as much
  // as the listing itself.
  switch (type) {
    case DT_REG: return {EntryType::file};
    case DT_DIR: return {EntryType::folder};
    case DT_FIFO: return {EntryType::namedPipe};
    case DT_SOCK: return {EntryType::socket};
    case DT_CHR:
    case DT_BLK: return {EntryType::device};
    default: break;  // unknown, or a link: ask about what it leads to
  }
  struct stat info {};
  if (fstatat(folder, name, &info, 0) == 0) return {typeOfMode(info.st_mode)};
  const int error = errno;
  // The listing said it is a link: one that leads nowhere needs no second look.
  if (error == ENOENT && type == DT_LNK) return {EntryType::linkToNothing};
  if (error == ENOENT && fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return {EntryType::linkToNothing};
  }
  return {EntryType::unreachable, error};
}

bool ownFolderAt(int folder, const char* name, unsigned char type) {
  if (type != DT_UNKNOWN) return type == DT_DIR;
  struct stat info {};
  return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

int fileStartsWithAt(int folder, const char* name, std::string_view bytes, bool& starts) {
  starts = false;
  const int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info {};
  char start[16];
  int error = 0;
  ssize_t got = 0;
  if (bytes.size() > sizeof start || fstat(fd, &info) != 0) {
    error = bytes.size() > sizeof start ? EINVAL : errno;
  } else if (S_ISREG(info.st_mode) && (got = pread(fd, start, bytes.size(), 0)) < 0) {
    error = errno;
  }
  close(fd);
  starts = error == 0 && S_ISREG(info.st_mode) && got == static_cast<ssize_t>(bytes.size()) &&
           bytes == std::string_view(start, bytes.size());
  return error;
}

bool folderRemovedAt(int folder) {
  struct stat info {};
  return fstat(folder, &info) == 0 && info.st_nlink == 0;
}

}  // namespace embedgen
