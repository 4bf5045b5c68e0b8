#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include "scene.h"

namespace embedgen::test {
namespace {

namespace fs = std::filesystem;

void expectFailed(const RunResult& run, const std::string& errorLine) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "embedgen: error: " + errorLine + "\n");
  EXPECT_EQ(run.out.find("Hello World!"), std::string::npos);
}

TEST(RunFailure, WorkingFolderRemovedUnderTheRun) {
  if (windowsTool()) GTEST_SKIP() << "Wine keeps its own idea of the working folder";
  Scene scene;
  const std::string gone = scene.world + "/gone";
  makeDirs(gone);
  const RunResult run =
      runTool(scene.tmp.path, {}, {"/bin/sh", "-c", "cd \"$0\" && rmdir \"$0\" && exec \"$@\"", gone});
  EXPECT_EQ(run.status, ENOENT);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "embedgen: error: cannot fetch the working directory: No such file or directory\n");
  scene.expectUntouched();
}

// A folder that cannot be listed in full gives no class, as one that lost
// entries would lose their assets (a removed folder lists as empty): the trace
// holds what the listing gave before it failed, and the class file stays.
TEST(RunFailure, FolderThatCannotBeListedInFull) {
  constexpr std::size_t somePart = SIZE_MAX;  // more than none, fewer than all
  const std::vector<std::string> preloaded = {"env", "ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD="};
  const struct {
    std::string label;
    std::vector<std::string> files;
    std::string preload;  // a library that makes the listing fail, or none
    std::string why;
    std::size_t traced;    // entries traced before the failure, or somePart
    std::string unopened;  // the trace after its first line, where the folder did not open
    std::vector<std::string> left;
  } cases[] = {
      {"removed before it is listed",
       {},
       EMBEDGEN_REMOVED_FOLDER,
       "No such file or directory",
       0,
       "",
       {"xForest.as"}},
      {"no read permission",
       {"Tree.PNG"},
       "",
       "Permission denied",
       0,
       "Couldn't open directory [%F] \n)",
       {"forest", "xForest.as"}},
      {"listing fails part-way",
       {"Tree.PNG", "wolf.anm", "bird.xma", "sky.jpg"},
       EMBEDGEN_FAILING_READDIR,
       "Input/output error",
       3,
       "",
       {"forest", "xForest.as"}},
      {"listing of a folder read ahead fails after a batch",
       manySprites(8000),
       EMBEDGEN_FAILING_READDIR_LATE,
       "Input/output error",
       somePart,
       "",
       {"forest", "xForest.as"}},
  };
  LeftOut leftOut;
  for (const auto& c : cases) {
    if (!c.preload.empty() && !preloadReachesTool()) {
      leftOut.add(c.label, "the failure is preloaded into the tool");
      continue;
    }
    if (c.preload.empty() && windowsTool()) {
      leftOut.add(c.label, "permission bits do not reach Windows programs under Wine");
      continue;
    }
    if (std::string why = c.preload.empty() ? unprivilegedCannotReachTests() : ""; !why.empty()) {
      leftOut.add(c.label, why);
      continue;
    }
    ++leftOut.ran;
    SCOPED_TRACE(c.label);
    Scene scene(c.files);
    std::vector<std::string> wrapper = unprivileged();
    if (c.preload.empty()) {
      fs::permissions(scene.forest, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec |
                                        fs::perms::others_exec);
    } else {
      wrapper = preloaded;
      wrapper.back() += c.preload;
    }
    const RunResult run = runTool(scene.forest, {}, wrapper);
    expectFailed(run, "cannot list folder \"" + scene.forest + "\": " + c.why);
    const Trace trace = parseTrace(run.out);
    if (c.traced == somePart) {
      EXPECT_GT(trace.entries.size(), 0u);
      EXPECT_LT(trace.entries.size(), c.files.size());
    } else {
      EXPECT_EQ(trace.entries.size(), c.traced) << run.out;
    }
    if (c.traced == 0) {
      std::string unopened = c.unopened;
      if (const std::size_t at = unopened.find("%F"); at != std::string::npos)
        unopened.replace(at, 2, scene.forest);
      EXPECT_EQ(run.out, "The current working directory is " + scene.forest + " \n" + unopened);
    }
    EXPECT_EQ(run.out.find("sub ["), std::string::npos);
    EXPECT_EQ(readFile(scene.classPath), oldClass);
    EXPECT_EQ(listFolder(scene.world), c.left) << "no temporary file";
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

// What stands at the class file's path cannot be replaced: the error names
// it, and the temporary file written for it goes.
TEST(RunFailure, ClassFileThatCannotBeReplaced) {
  const struct {
    std::string label;
    std::string why;  // after the path; empty where the system words it its own way
    bool windowsOnly;
  } cases[] = {
      {"a folder stands at its path", "", false},
      {"immutable", windowsTool() ? "Permission denied" : "Operation not permitted", false},
      // An editor, the compiler or a virus scanner may hold the class file open.
      {"held open by another program without sharing its deletion", "Permission denied", true},
  };
  LeftOut leftOut;
  for (const auto& c : cases) {
    if (c.windowsOnly && !windowsTool()) {
      leftOut.add(c.label, "a POSIX system lets a file open elsewhere be renamed over");
      continue;
    }
    SCOPED_TRACE(c.label);
    Scene scene;
    RunResult run;
    if (c.label == "a folder stands at its path") {
      fs::remove(scene.classPath);
      makeDirs(scene.classPath);
      run = runTool(scene.forest);
      EXPECT_TRUE(fs::is_directory(scene.classPath));
    } else if (c.windowsOnly) {
      // cmd holds the file open for reading while the tool runs.
      run = runInWindowsShell(scene.forest, "%EMBEDGEN% 3<..\\xForest.as");
    } else {
      const Immutable immutable(scene.classPath);
      if (!immutable.why.empty()) {
        leftOut.add(c.label, immutable.why);
        continue;
      }
      run = runTool(scene.forest);
    }
    ++leftOut.ran;
    EXPECT_EQ(run.status, 1);
    const std::string error = "embedgen: error: cannot replace \"../xForest.as\": ";
    if (c.why.empty()) {
      EXPECT_EQ(run.err.rfind(error, 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, error + c.why + "\n");
    }
    if (!fs::is_directory(scene.classPath)) {
      EXPECT_EQ(readFile(scene.classPath), oldClass);
    }
    EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}))
        << "no temporary file";
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

// With a class file there, the class file is written in place instead.
TEST(RunFailure, ParentFolderTakesNoNewFile) {
  const struct {
    std::string label;
    bool immutable;
    std::string why;
  } cases[] = {
      {"no write permission for the user", false, "Permission denied"},
      {"immutable, even for root", true, windowsTool() ? "Permission denied" : "Operation not permitted"},
  };
  LeftOut leftOut;
  for (const auto& c : cases) {
    if (!c.immutable && windowsTool()) {
      leftOut.add(c.label, "permission bits do not reach Windows programs under Wine");
      continue;
    }
    if (std::string why = c.immutable ? "" : unprivilegedCannotReachTests(); !why.empty()) {
      leftOut.add(c.label, why);
      continue;
    }
    SCOPED_TRACE(c.label);
    Scene scene;
    fs::remove(scene.classPath);
    std::optional<Immutable> frozen;
    if (c.immutable && !frozen.emplace(scene.world).why.empty()) {
      leftOut.add(c.label, frozen->why);
      continue;
    }
    ++leftOut.ran;
    if (!c.immutable) {
      fs::permissions(scene.world, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
    const RunResult run =
        runTool(scene.forest, {}, c.immutable ? std::vector<std::string>{} : unprivileged());
    expectFailed(run, "cannot write \"../xForest.as\": " + c.why);
    EXPECT_EQ(listFolder(scene.world), std::vector<std::string>{"forest"});
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

TEST(RunFailure, NamesThatCannotMakeACompilableClass) {
  std::vector<std::string> files{"Tree.PNG", "a.b.png", "a_b.png", "tree-01.xma", "photopng"};
  // Latin-1 bytes from an old archive; Wine would convert them on the way to a Windows program.
  if (!windowsTool()) files.push_back("caf\xE9.png");
  Scene scene(files);
  const RunResult run = runTool(scene.forest);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("sub [world]   sub2 [forest] \n"), std::string::npos) << "the trace comes first";
  EXPECT_EQ(run.out.find("Hello World!"), std::string::npos);
  // The byte that is no UTF-8 is spelled out, so that no terminal acts on it.
  for (const std::string culprit : {"\"caf\\xE9.png\": ", "\"photopng\": "}) {
    if (windowsTool() && culprit.find("caf") != std::string::npos) continue;
    EXPECT_NE(run.err.find("embedgen: error: " + culprit), std::string::npos) << culprit;
  }
  EXPECT_TRUE(run.err.find("\"a.b.png\" and \"a_b.png\"") != std::string::npos ||
              run.err.find("\"a_b.png\" and \"a.b.png\"") != std::string::npos)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), windowsTool() ? 2 : 3);
  scene.expectUntouched();
}

// Error lines name files as they are, but a terminal must not act on a name:
// controls of either range, bytes that are no UTF-8 (0x9B starts a control
// sequence in 8-bit terminals) and line separators are spelled as bytes.
TEST(RunFailure, ErrorLinesSpellWhatATerminalWouldActOn) {
  if (windowsTool()) GTEST_SKIP() << "Wine spells names that are not UTF-8 in its own way";
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"esc\x1b[31m.png", "esc\\x1B[31m.png"},
      {"w\xc3\xb6rld\x01.png", "w\xc3\xb6rld\\x01.png"},  // the letter stays as it is
      {"raw\x9b"
       "31m.png",
       "raw\\x9B31m.png"},
      {"c1\xc2\x9b"
       "31m.png",
       "c1\\xC2\\x9B31m.png"},
      {"ls\xe2\x80\xa8.png", "ls\\xE2\\x80\\xA8.png"},
  };
  std::vector<std::string> files;
  for (const auto& c : cases) files.push_back(c.name);
  Scene scene(files);
  const RunResult run = runTool(scene.forest);
  EXPECT_EQ(run.status, 1);
  for (const auto& c : cases) {
    EXPECT_NE(run.err.find("embedgen: error: \"" + c.shown + "\": "), std::string::npos) << c.shown;
  }
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 5) << run.err;
  scene.expectUntouched();
}

// The compiler finds a class by its package's folders: their names are never rewritten.
TEST(RunFailure, FolderNameThatCannotNameAPackage) {
  ScopedTempDir tmp;
  const std::string level = tmp.path + "/src/my world/level";
  makeDirs(level);
  const RunResult run = runTool(level);
  expectFailed(
      run,
      "parent folder \"my world\": package name my world is not an identifier: rename it to letters, "
      "digits, _ and $, no digit first, or move the asset folder into a folder so named");
  EXPECT_EQ(listFolder(tmp.path + "/src/my world"), std::vector<std::string>{"level"});
}

// A drive's root lists no dots, so an empty one lists nothing at all: that is
// no failure to list it, and the run is refused for what a root is.
TEST(RunFailure, EmptyDriveRoot) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (!windowsTool() || prefix == nullptr) GTEST_SKIP() << "a Wine drive mapped to an empty folder";
  ScopedTempDir tmp;
  const std::string drive = std::string(prefix) + "/dosdevices/q:";
  unlink(drive.c_str());  // left by a run that was stopped half-way
  ASSERT_EQ(symlink(tmp.path.c_str(), drive.c_str()), 0) << drive;
  const RunResult run = runInWindowsShell(tmp.path, "cd /d Q:\\ && %EMBEDGEN%");
  unlink(drive.c_str());
  expectFailed(run,
               "working directory \"Q:\\\": the class goes into the parent folder, and a root or a folder "
               "directly below one has no parent folder that can name its package: move the assets into a "
               "folder below another one, such as src/<folder>");
  EXPECT_TRUE(listFolder(tmp.path).empty());
}

// The split cuts at the backslash too, which would give class xB in "w/" for sources in "b/".
TEST(RunFailure, BackslashInTheFolderName) {
  if (windowsTool()) GTEST_SKIP() << "a backslash separates folders on Windows";
  ScopedTempDir tmp;
  const std::string folder = tmp.path + "/src/w/a\\b";
  makeDirs(folder);
  writeFile(folder + "/Tree.PNG", "png");
  const RunResult run = runTool(folder);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("embedgen: error: working directory \"" + folder + "\": a backslash"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(listFolder(tmp.path + "/src/w"), std::vector<std::string>{"a\\b"});
}

// A link at the class file's path is replaced, not written through, also
// where the file it leads to holds the class's text already: the class would
// otherwise stay in a file of another folder, and --check says so.
// Wine shows a Linux link to a file as the file itself: there, only the link
// to an earlier class is written, and must be replaced, not written through.
TEST(ClassFile, LinkAtTheOutputPathIsReplacedNotFollowed) {
  Scene probe;
  ASSERT_EQ(runTool(probe.forest).status, 0);
  const std::string current = readFile(probe.classPath);
  for (const std::string& target : {oldClass, current}) {
    if (windowsTool() && target == current) {
      std::cout << "Left out here: a link to the class's text: to Wine, the class file itself\n";
      continue;
    }
    SCOPED_TRACE(target == current ? "a link to the class's text" : "a link to an earlier class");
    Scene scene;
    writeFile(scene.world + "/target.as", target);
    fs::remove(scene.classPath);
    fs::create_symlink("target.as", scene.classPath);
    EXPECT_EQ(runTool(scene.forest, {"--check", "--quiet"}).status, 4);
    const RunResult run = runTool(scene.forest);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(scene.classPath));
    EXPECT_NE(readFile(scene.classPath).find("embed_Tree_PNG"), std::string::npos);
    EXPECT_EQ(readFile(scene.world + "/target.as"), target);
  }
}

TEST(ClassFile, NewFileGetsThePlainCreateMode) {
  if (windowsTool()) GTEST_SKIP() << "no POSIX modes on Windows";
  for (const auto& [umask, mode] : {std::pair{"022", 0644}, std::pair{"027", 0640}, std::pair{"002", 0664}}) {
    Scene scene;
    fs::remove(scene.classPath);  // an earlier class file would keep its own mode
    const RunResult run = runTool(scene.forest, {}, shell(std::string("umask ") + umask));
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(stat(scene.classPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, static_cast<unsigned>(mode)) << "umask " << umask;
  }
}

}  // namespace
}  // namespace embedgen::test

namespace embedgen::test {
namespace {

// A large folder whose names come in no order: it is read ahead, its largest
// list sorted on a second thread, and its class written in several pieces.
std::vector<std::string> shuffledSprites() {
  std::vector<std::string> names = manySprites(24000);
  for (std::size_t i = 0; i < names.size(); i += 3) names[i].replace(names[i].size() - 3, 3, "png");
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  return names;
}

// A run that runs out of memory either ends with one error line, status 1,
// the earlier class file and no temporary file, or gets past it (a fallback
// that takes less) and writes the class whole.
void expectCleanEnd(const RunResult& run, const Scene& scene, const std::string& classText) {
  if (run.status == 0) {
    EXPECT_TRUE(readFile(scene.classPath) == classText) << "the class differs";
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("embedgen: error: ") && run.err.ends_with(": Cannot allocate memory\n") &&
              run.err.find('\n') == run.err.size() - 1)
      << run.err;
  scene.expectUntouched();
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
  return __has_feature(address_sanitizer);
#else
  return false;
#endif
}

// Every large allocation of the run fails in turn: in the listing, the
// reading thread's hand-over, the sort on either thread and the class text.
TEST(OutOfMemory, WhereverAnAllocationFailsTheRunEndsCleanly) {
  if (!preloadReachesTool() || std::string(EMBEDGEN_FAILING_ALLOCATION).empty()) {
    GTEST_SKIP() << "the failing allocator, over the GNU C library's, is preloaded into the tool";
  }
  if (sanitized()) GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
  Scene scene(shuffledSprites());
  ASSERT_EQ(runTool(scene.forest, {"--quiet"}).status, 0);
  const std::string classText = readFile(scene.classPath);
  const std::string log = scene.tmp.path + "/failed";
  int failedRuns = 0;
  for (int chosen = 1;; ++chosen) {
    SCOPED_TRACE("allocation " + std::to_string(chosen));
    writeFile(scene.classPath, oldClass);
    fs::remove(log);
    const RunResult run =
        runTool(scene.forest, {},
                {"env", "LD_PRELOAD=" EMBEDGEN_FAILING_ALLOCATION,
                 "EMBEDGEN_FAILING_ALLOCATION=" + std::to_string(chosen), "EMBEDGEN_ALLOCATION_LOG=" + log});
    if (!fs::exists(log)) {  // fewer large allocations than that
      EXPECT_EQ(run.status, 0) << run.err;
      break;
    }
    expectCleanEnd(run, scene, classText);
    if (run.status != 0) ++failedRuns;
  }
  EXPECT_GT(failedRuns, 0);
}

// A real limit on the address space, a little above what the tool needs to
// start, then more: the run gets through or ends cleanly, at whatever point.
TEST(OutOfMemory, LimitOnTheAddressSpace) {
  if (windowsTool()) GTEST_SKIP() << "Wine needs far more address space than the tool";
  if (sanitized()) GTEST_SKIP() << "the sanitizer reserves more address space than any limit allows";
  if (const char* runner = std::getenv("EMBEDGEN_RUNNER"); runner != nullptr && *runner != '\0') {
    GTEST_SKIP() << "the emulator in front of the tool needs far more address space than the tool";
  }
  Scene scene(shuffledSprites());
  ASSERT_EQ(runTool(scene.forest, {"--quiet"}).status, 0);
  const std::string classText = readFile(scene.classPath);
  const auto limited = [](long kib) { return shell("ulimit -v " + std::to_string(kib)); };
  long start = 1024;
  while (runTool(scene.forest, {"--version"}, limited(start)).status != 0) {
    start += 256;
    ASSERT_LT(start, 1L << 20) << "the tool does not start under a limit";
  }
  int failedRuns = 0;
  for (const long more : {0L, 512L, 1024L, 2048L, 4096L}) {
    SCOPED_TRACE("limit " + std::to_string(start + more) + " KiB");
    writeFile(scene.classPath, oldClass);
    const RunResult run = runTool(scene.forest, {}, limited(start + more));
    expectCleanEnd(run, scene, classText);
    if (run.status != 0) ++failedRuns;
  }
  EXPECT_GT(failedRuns, 0);
}

}  // namespace
}  // namespace embedgen::test
