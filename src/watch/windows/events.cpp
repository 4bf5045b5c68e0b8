#include <windows.h>

#include <memory>
#include <string_view>

#include "platform/windows/system_error.h"
#include "platform/windows/wide_names.h"
#include "watch/events.h"

namespace embedgen {

namespace {

constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                                 FILE_NOTIFY_CHANGE_ATTRIBUTES;

// One open folder. Kept until the process ends, as a read may still
// complete into it after its handle is closed.
struct Watched {
  HANDLE dir = INVALID_HANDLE_VALUE;
  DWORD volume = 0;
  ULONGLONG fileIndex = 0;
  OVERLAPPED overlapped{};
  alignas(DWORD) char buffer[64 * 1024];
};

std::wstring wideOf(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

struct Port {
  HANDLE port = nullptr;
  std::vector<std::unique_ptr<Watched>> watches;  // the completion key is the index
};

bool startRead(Watched& watched) {
  watched.overlapped = OVERLAPPED{};
  return ReadDirectoryChangesW(watched.dir, watched.buffer, sizeof watched.buffer, FALSE, watchedChanges,
                               nullptr, &watched.overlapped, nullptr) != 0;
}

void remove(Port& port, long id) {
  if (id < 0 || static_cast<std::size_t>(id) >= port.watches.size()) return;
  Watched& watched = *port.watches[static_cast<std::size_t>(id)];
  if (watched.dir == INVALID_HANDLE_VALUE) return;
  CloseHandle(watched.dir);  // the read completes as aborted
  watched.dir = INVALID_HANDLE_VALUE;
}

AddedWatch unwatchable(DWORD code) {
  const int error = errnoOf(code);
  return {-1, error, "it cannot be watched (" + errorText(error) + ")"};
}

// A folder open already is not opened twice; one made anew under its name is.
AddedWatch add(Port& port, const std::string& path) {
  // Shared for deletion, so that the watch keeps no folder from being removed.
  const HANDLE dir = CreateFileW(wideOf(path).c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return unwatchable(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  GetFileInformationByHandle(dir, &info);
  const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  for (std::size_t w = 0; w < port.watches.size(); ++w) {
    const Watched& watched = *port.watches[w];
    if (watched.dir != INVALID_HANDLE_VALUE && watched.volume == info.dwVolumeSerialNumber &&
        watched.fileIndex == index) {
      CloseHandle(dir);
      return {static_cast<long>(w), 0, ""};
    }
  }
  auto watched = std::make_unique<Watched>();
  watched->dir = dir;
  watched->volume = info.dwVolumeSerialNumber;
  watched->fileIndex = index;
  const std::size_t w = port.watches.size();
  if (CreateIoCompletionPort(dir, port.port, w, 0) == nullptr || !startRead(*watched)) {
    const DWORD code = GetLastError();
    CloseHandle(dir);
    return unwatchable(code);
  }
  port.watches.push_back(std::move(watched));
  return {static_cast<long>(w), 0, ""};
}

// Network drives report no changes made by other machines.
std::optional<std::string> silentWhy(const std::string& path) {
  wchar_t root[MAX_PATH + 1] = {};
  if (GetVolumePathNameW(wideOf(path).c_str(), root, MAX_PATH) == 0) return std::nullopt;
  if (GetDriveTypeW(root) != DRIVE_REMOTE) return std::nullopt;
  return "it is on a network drive, which reports no changes";
}

EventKind kindOf(DWORD action) {
  return action == FILE_ACTION_MODIFIED ? EventKind::written : EventKind::entry;
}

void takeRecords(long id, const Watched& watched, DWORD size, std::vector<FolderEvent>& events) {
  for (DWORD at = 0; at < size;) {
    const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watched.buffer + at);
    std::string name = utf8Of(std::wstring_view(record->FileName, record->FileNameLength / sizeof(wchar_t)));
    events.push_back({kindOf(record->Action), id, std::move(name), false});
    if (record->NextEntryOffset == 0) break;
    at += record->NextEntryOffset;
  }
}

// One completed read: its events, and the next read started.
void takeCompletion(Port& port, std::size_t w, bool ok, DWORD size, std::vector<FolderEvent>& events) {
  if (w >= port.watches.size()) return;
  Watched& watched = *port.watches[w];
  if (watched.dir == INVALID_HANDLE_VALUE) return;  // closed: the aborted read of a dropped watch
  const long id = static_cast<long>(w);
  if (ok && size == 0) {
    events.push_back({EventKind::overflow, -1, "", false});  // more than the buffer held
  } else if (ok) {
    takeRecords(id, watched, size, events);
  }
  // The folder went, or cannot be read: the loop looks at what is there.
  if (!ok || !startRead(watched)) events.push_back({EventKind::gone, id, "", false});
}

bool await(Port& port, int timeoutMs, std::vector<FolderEvent>& events) {
  DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  for (;;) {
    DWORD size = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const bool ok = GetQueuedCompletionStatus(port.port, &size, &key, &overlapped, wait) != 0;
    if (overlapped == nullptr) return true;  // the time is up
    takeCompletion(port, static_cast<std::size_t>(key), ok, size, events);
    wait = 0;  // and whatever else has come already
  }
}

}  // namespace

std::optional<EventSource> systemEvents(std::optional<Failure>& failure) {
  const HANDLE handle = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (handle == nullptr) {
    failure = Failure{"cannot watch the folders", errorText(errnoOf(GetLastError()))};
    return std::nullopt;
  }
  // Lives as long as the process: the watch ends only with it.
  auto* port = new Port{handle, {}};
  EventSource source;
  source.add = [port](const std::string& path) { return add(*port, path); };
  source.remove = [port](long id) { remove(*port, id); };
  source.await = [port](int timeoutMs, std::vector<FolderEvent>& events) {
    return await(*port, timeoutMs, events);
  };
  source.silentWhy = silentWhy;
  source.namesIgnoreCase = true;
  return source;
}

}  // namespace embedgen
