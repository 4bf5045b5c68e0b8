#include <windows.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "catalogue/catalogue.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_names.h"
#include "util/ascii.h"
#include "watch/events.h"

namespace embedgen {

namespace {

constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                                 FILE_NOTIFY_CHANGE_ATTRIBUTES;

// One open folder: the folders it is the folder of, and those it is the
// parent of. Kept until the process ends, as a read may still complete into
// it after its handle is closed.
struct Watched {
  HANDLE dir = INVALID_HANDLE_VALUE;
  DWORD volume = 0;
  ULONGLONG fileIndex = 0;
  OVERLAPPED overlapped{};
  alignas(DWORD) char buffer[64 * 1024];
  std::vector<std::size_t> asFolder;
  std::vector<std::size_t> asParent;
};

std::wstring wideOf(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string nameIn(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

}  // namespace

struct EventSource {
  HANDLE port = nullptr;
  const std::vector<WatchedFolder>& folders;
  std::vector<std::unique_ptr<Watched>> watches;  // the completion key is the index
  std::vector<std::ptrdiff_t> folderWatch;        // each folder's own, or -1
};

namespace {

bool startRead(Watched& watched) {
  watched.overlapped = OVERLAPPED{};
  return ReadDirectoryChangesW(watched.dir, watched.buffer, sizeof watched.buffer, FALSE, watchedChanges,
                               nullptr, &watched.overlapped, nullptr) != 0;
}

void closeWatch(EventSource& source, std::size_t w) {
  Watched& watched = *source.watches[w];
  if (watched.dir == INVALID_HANDLE_VALUE || !watched.asFolder.empty() || !watched.asParent.empty()) return;
  CloseHandle(watched.dir);  // the read completes as aborted
  watched.dir = INVALID_HANDLE_VALUE;
}

void dropFolderWatch(EventSource& source, std::size_t folder) {
  const std::ptrdiff_t w = source.folderWatch[folder];
  source.folderWatch[folder] = -1;
  if (w < 0) return;
  std::erase(source.watches[static_cast<std::size_t>(w)]->asFolder, folder);
  closeWatch(source, static_cast<std::size_t>(w));
}

// 0, or why the path cannot be watched. A folder open already is not opened
// twice; one made anew under its name is.
int addWatch(EventSource& source, const std::string& path, std::size_t folder, bool asParent) {
  // Shared for deletion, so that the watch keeps no folder from being removed.
  const HANDLE dir = CreateFileW(wideOf(path).c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return errnoOf(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  GetFileInformationByHandle(dir, &info);
  const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  std::size_t w = 0;
  while (w < source.watches.size() &&
         !(source.watches[w]->dir != INVALID_HANDLE_VALUE &&
           source.watches[w]->volume == info.dwVolumeSerialNumber && source.watches[w]->fileIndex == index)) {
    ++w;
  }
  if (w < source.watches.size()) {
    CloseHandle(dir);
  } else {
    auto watched = std::make_unique<Watched>();
    watched->dir = dir;
    watched->volume = info.dwVolumeSerialNumber;
    watched->fileIndex = index;
    if (CreateIoCompletionPort(dir, source.port, w, 0) == nullptr || !startRead(*watched)) {
      const int error = errnoOf(GetLastError());
      CloseHandle(dir);
      return error;
    }
    source.watches.push_back(std::move(watched));
  }
  if (!asParent && source.folderWatch[folder] != static_cast<std::ptrdiff_t>(w))
    dropFolderWatch(source, folder);
  std::vector<std::size_t>& roles = asParent ? source.watches[w]->asParent : source.watches[w]->asFolder;
  if (std::find(roles.begin(), roles.end(), folder) == roles.end()) roles.push_back(folder);
  if (!asParent) source.folderWatch[folder] = static_cast<std::ptrdiff_t>(w);
  return 0;
}

// Network drives report no changes made by other machines.
bool onNetworkDrive(const std::string& path) {
  wchar_t root[MAX_PATH + 1] = {};
  if (GetVolumePathNameW(wideOf(path).c_str(), root, MAX_PATH) == 0) return false;
  return GetDriveTypeW(root) == DRIVE_REMOTE;
}

bool watchFolder(EventSource& source, std::size_t i, std::vector<Failure>& notices) {
  const std::string& folder = source.folders[i].folder;
  if (onNetworkDrive(folder)) {
    notices.push_back(polledNotice(folder, "it is on a network drive, which reports no changes"));
    return false;
  }
  const int error = addWatch(source, folder, i, false);
  if (error != 0 && error != ENOENT) {
    notices.push_back(polledNotice(folder, "it cannot be watched (" + errorText(error) + ")"));
    return false;
  }
  return true;
}

bool mayBeAsset(std::string_view name) { return kindOfExtension(extensionOf(name)).has_value(); }

void takeRecords(const EventSource& source, const Watched& watched, DWORD size,
                 std::vector<Change>& changes) {
  for (DWORD at = 0; at < size;) {
    const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watched.buffer + at);
    const std::string name =
        utf8Of(std::wstring_view(record->FileName, record->FileNameLength / sizeof(wchar_t)));
    const bool entry = record->Action != FILE_ACTION_MODIFIED;
    for (std::size_t i : watched.asFolder) {
      if (entry && name.find('\\') == std::string::npos && mayBeAsset(name)) {
        changes.push_back({ChangeKind::entries, i});
      }
    }
    for (std::size_t i : watched.asParent) {
      if (equalIgnoringAsciiCase(name, nameIn(source.folders[i].folder))) {
        changes.push_back({ChangeKind::self, i});
      } else if (equalIgnoringAsciiCase(name, nameIn(source.folders[i].classFile))) {
        changes.push_back({ChangeKind::parent, i});
      }
    }
    if (record->NextEntryOffset == 0) break;
    at += record->NextEntryOffset;
  }
}

// One completed read: its changes, and the next read started.
void takeCompletion(EventSource& source, std::size_t w, bool ok, DWORD size, std::vector<Change>& changes) {
  if (w >= source.watches.size()) return;
  Watched& watched = *source.watches[w];
  if (watched.dir == INVALID_HANDLE_VALUE) return;  // closed: the aborted read of a dropped watch
  if (ok && size == 0) {
    changes.push_back({ChangeKind::overflow, 0});  // more than the buffer held
  } else if (ok) {
    takeRecords(source, watched, size, changes);
  }
  if (!ok || !startRead(watched)) {
    // The folder went, or cannot be read: the cycle logic looks at what is there.
    for (std::size_t i : watched.asFolder) changes.push_back({ChangeKind::self, i});
    for (std::size_t i : watched.asParent) changes.push_back({ChangeKind::self, i});
  }
}

}  // namespace

EventSource* openEvents(const std::vector<WatchedFolder>& folders, std::vector<bool>& polled,
                        std::vector<Failure>& notices, std::optional<Failure>& failure) {
  const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (port == nullptr) {
    failure = Failure{"cannot watch the folders", errorText(errnoOf(GetLastError()))};
    return nullptr;
  }
  // Lives as long as the process: the watch ends only with it.
  auto* source = new EventSource{port, folders, {}, std::vector<std::ptrdiff_t>(folders.size(), -1)};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    polled[i] = !watchFolder(*source, i, notices);
    if (polled[i]) continue;
    if (const int error = addWatch(*source, folders[i].parent, i, true)) {
      notices.push_back(
          polledNotice(folders[i].folder, "its parent cannot be watched (" + errorText(error) + ")"));
      polled[i] = true;
    }
  }
  return source;
}

void awaitChanges(EventSource& source, int timeoutMs, std::vector<Change>& changes) {
  DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  for (;;) {
    DWORD size = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const bool ok = GetQueuedCompletionStatus(source.port, &size, &key, &overlapped, wait) != 0;
    if (overlapped == nullptr) return;  // the time is up
    takeCompletion(source, static_cast<std::size_t>(key), ok, size, changes);
    wait = 0;  // and whatever else has come already
  }
}

void unwatchFolder(EventSource& source, std::size_t folder) { dropFolderWatch(source, folder); }

bool watchFolderAgain(EventSource& source, std::size_t folder, std::vector<Failure>& notices) {
  if (!watchFolder(source, folder, notices)) return false;
  addWatch(source, source.folders[folder].parent, folder, true);
  return true;
}

}  // namespace embedgen
