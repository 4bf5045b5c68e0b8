#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/platform.h"

// Run with a console as standard output (ctest runs them in a pseudo-terminal).
namespace embedgen {
namespace {

// The user's own choice, neither the default nor UTF-8.
constexpr UINT userCodePage = 850;

std::string freshFolder() {
  char base[MAX_PATH + 1];
  GetTempPathA(sizeof base, base);
  std::string path = std::string(base) + "embedgen-console-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

// The tool's exit status when run in the folder, on this process's console.
DWORD runTool(const std::string& folder) {
  std::string exe = EMBEDGEN_EXE;
  if (!exe.empty() && exe[0] == '/') exe = "Z:" + exe;  // a cross-build's path, as Wine sees it
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string commandLine = "\"" + exe + "\"";
  if (CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                     &startup, &process) == 0) {
    return 0xDEAD;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0xDEAD;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return status;
}

TEST(Console, RunsInUtf8AndGivesTheUserCodePageBack) {
  DWORD mode = 0;
  ASSERT_NE(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode), 0) << "standard output is no console";
  ASSERT_NE(SetConsoleOutputCP(userCodePage), 0);
  useUtf8Console();
  EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  restoreConsole();
  EXPECT_EQ(GetConsoleOutputCP(), userCodePage);
  // Once given back, a second call (the control handler's, say) leaves the user's next choice alone.
  SetConsoleOutputCP(437);
  restoreConsole();
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
  SetConsoleOutputCP(userCodePage);
}

TEST(Console, LeftAloneWhenNeitherStreamIsAConsole) {
  ASSERT_NE(SetConsoleOutputCP(userCodePage), 0);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const HANDLE file = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  SetStdHandle(STD_ERROR_HANDLE, file);
  useUtf8Console();
  const UINT during = GetConsoleOutputCP();
  restoreConsole();
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  CloseHandle(file);
  EXPECT_EQ(during, userCodePage);
}

// The tool gives the console back on a normal end and on an error return.
TEST(Console, ToolGivesTheUserCodePageBackOnEveryReturn) {
  const std::string root = freshFolder();
  const std::string src = root + "\\src";
  const std::string items = src + "\\items";    // an empty folder: a class is written
  const std::string forest = src + "\\forest";  // a folder stands where its class goes
  for (const std::string& folder : {src, items, forest, src + "\\xForest.as"}) {
    CreateDirectoryA(folder.c_str(), nullptr);
  }
  ASSERT_NE(SetConsoleOutputCP(userCodePage), 0);
  EXPECT_EQ(runTool(items), 0u);
  EXPECT_EQ(GetConsoleOutputCP(), userCodePage);
  EXPECT_EQ(runTool(forest), 1u);
  EXPECT_EQ(GetConsoleOutputCP(), userCodePage);
  DeleteFileA((src + "\\xItems.as").c_str());
  for (const std::string& folder : {src + "\\xForest.as", forest, items, src, root}) {
    RemoveDirectoryA(folder.c_str());
  }
}

HANDLE ctrlCSeen = nullptr;

BOOL WINAPI keepRunning(DWORD) {
  SetEvent(ctrlCSeen);
  return TRUE;
}

// Runs in a process of its own, before anything else there puts the console in
// UTF-8: handlers run newest first, so the test's, installed here, runs after
// the one that useUtf8Console installs and keeps the process alive.
TEST(ConsoleEvent, CtrlCGivesTheUserCodePageBack) {
  ctrlCSeen = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(SetConsoleCtrlHandler(keepRunning, TRUE), 0);
  ASSERT_NE(SetConsoleOutputCP(userCodePage), 0);
  useUtf8Console();
  ASSERT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  ASSERT_NE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0);
  ASSERT_EQ(WaitForSingleObject(ctrlCSeen, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(GetConsoleOutputCP(), userCodePage);
  SetConsoleCtrlHandler(keepRunning, FALSE);
  CloseHandle(ctrlCSeen);
}

}  // namespace
}  // namespace embedgen
