#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "scene.h"

namespace embedgen::test {
namespace {

namespace fs = std::filesystem;

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

bool holdsNewText(const std::string& path) {
  return readFile(path).find("embed_Tree_PNG") != std::string::npos;
}

// An extended attribute's value, or "" where the file has none.
std::string attributeOf(const std::string& path, const char* name) {
#ifdef __linux__
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : "";
#else
  (void)path, (void)name;
  return "";
#endif
}

// Why the ACL tests cannot run here, if they cannot. setfacl and setfattr
// come from Debian's acl and attr; .ci/run installs them.
std::optional<std::string> aclToolsMissing() {
#ifndef __linux__
  return "the ACL tests are written for Linux";
#else
  if (std::system("command -v setfacl setfattr >/dev/null") == 0) return std::nullopt;
  return "setfacl or setfattr is missing (apt-get install acl attr)";
#endif
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

const std::string readOnlyError =
    "embedgen: error: \"../xForest.as\" is read-only: make it writable or check it out first\n";

// What the user set on the class file outlives its rewrite. A file renamed
// over it takes its mode and group; what a rename cannot keep sends the run
// in place: other names; another owner (root's run, by sudo or a container's
// build over a checkout, would otherwise leave the user a class file of
// root's, which the user can no longer write); a group the user has left (a
// rename would fail); another user's access or a user's note on the file; a
// folder that takes no new file. Attributes that the system sets (an SELinux
// label, which every file has there) do not keep a file in place, or no file
// would ever be renamed over; a trusted one, which only root sets, stands for
// them.
TEST(ClassFileSettings, KeptWhetherRenamedOverOrRewrittenInPlace) {
  const auto chmodTo = [](mode_t mode) {
    return [mode](const Scene& scene) { return chmod(scene.classPath.c_str(), mode) == 0; };
  };
  const auto chownTo = [](uid_t owner, gid_t group) {
    return [owner, group](const Scene& scene) {
      // A rename is open to either runner.
      return chown(scene.classPath.c_str(), owner, group) == 0 && chmod(scene.classPath.c_str(), 0644) == 0 &&
             chmod(scene.world.c_str(), 0777) == 0;
    };
  };
  const auto shellOn = [](const std::string& command) {
    return [command](const Scene& scene) {
      std::string line = command;
      line.replace(line.find("%F"), 2, "'" + scene.classPath + "'");
      return run(line + " 2>/dev/null");
    };
  };
  const std::string noModes = "no POSIX modes, owners or groups on Windows";
  const std::string noAcls = "no ACLs or extended attributes of this kind on Windows";
  const struct {
    std::string label;
    std::function<bool(const Scene&)> set;  // false: the file system takes no such setting
    bool needsRoot;
    std::string notOnWindows;  // why the Windows build cannot keep it, or empty
    bool asUser;               // run by an unprivileged user
    bool inPlace;
    const char* attribute = nullptr;  // an extended attribute the file must keep, or lose
    bool aclTools = false;
  } cases[] = {
      {"mode 0600", chmodTo(0600), false, noModes, false, false},
      {"mode 0664", chmodTo(0664), false, noModes, false, false},
      {"mode 0640", chmodTo(0640), false, noModes, false, false},
      {"a group that is not root's own", chownTo(0, 100), true, noModes, false, false},
      {"hard-linked",
       [](const Scene& scene) {
         fs::create_hard_link(scene.classPath, scene.world + "/other.as");
         return true;
       },
       false, "the Windows build renames over a hard-linked class file", false, true},
      {"another user's file, run by root", chownTo(65534, 65534), true, noModes, false, true},
      {"the user's own file, of a group the user is not in", chownTo(65534, 0), true, noModes, true, true},
      {"a folder that takes no new file from the user",
       [](const Scene& scene) {
         // The user's own file, writable by the user: only the folder sends the run in place.
         if (geteuid() == 0 && chown(scene.classPath.c_str(), 65534, 65534) != 0) return false;
         fs::permissions(scene.world,
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
         return chmod(scene.classPath.c_str(), 0666) == 0;
       },
       false, "permission bits do not reach Windows programs under Wine", true, true},
      // Set below, for the length of the run.
      {"a folder that takes no new file even from root", nullptr, true, "", false, true},
      {"access ACL", shellOn("setfacl -m u:65534:rw %F"), false, noAcls, false, true,
       "system.posix_acl_access", true},
      {"user attribute", shellOn("setfattr -n user.embedgen.note -v kept %F"), false, noAcls, false, true,
       "user.embedgen.note", true},
      {"trusted attribute", shellOn("setfattr -n trusted.embedgen.note -v system %F"), true, noAcls, false,
       false, "trusted.embedgen.note", true},
  };
  LeftOut leftOut;
  for (const auto& c : cases) {
    if (windowsTool() && !c.notOnWindows.empty()) {
      leftOut.add(c.label, c.notOnWindows);
      continue;
    }
    if (c.needsRoot && geteuid() != 0) {
      leftOut.add(c.label, "needs root");
      continue;
    }
    if (c.asUser) {
      if (std::string why = unprivilegedCannotReachTests(); !why.empty()) {
        leftOut.add(c.label, why);
        continue;
      }
    }
    if (c.aclTools) {
      if (const auto missing = aclToolsMissing()) {
        if (std::getenv("EMBEDGEN_NO_SKIP") != nullptr) ADD_FAILURE() << *missing;
        leftOut.add(c.label, *missing);
        continue;
      }
    }
    SCOPED_TRACE(c.label);
    Scene scene;
    if (c.set && !c.set(scene)) {
      leftOut.add(c.label, "the temporary folder's file system takes none");
      continue;
    }
    std::optional<Immutable> frozen;
    if (!c.set) {
      frozen.emplace(scene.world);
      if (!frozen->why.empty()) {
        leftOut.add(c.label, frozen->why);
        continue;
      }
    }
    ++leftOut.ran;
    const struct stat before = statOf(scene.classPath);
    const std::vector<std::string> folder = listFolder(scene.world);
    const std::string attribute = c.attribute != nullptr ? attributeOf(scene.classPath, c.attribute) : "";
    if (c.attribute != nullptr) {
      ASSERT_NE(attribute, "");
    }

    // The umask would give a new file 0644 whatever the class file's mode.
    std::vector<std::string> wrapper = shell("umask 022");
    if (c.asUser) {
      const std::vector<std::string> user = unprivileged();
      wrapper.insert(wrapper.end(), user.begin(), user.end());
    }
    const RunResult result = runTool(scene.forest, {}, wrapper);
    EXPECT_EQ(result.status, 0) << result.err;
    if (result.status != 0) continue;
    EXPECT_TRUE(holdsNewText(scene.classPath));
    const struct stat after = statOf(scene.classPath);
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace)
        << (c.inPlace ? "renamed over" : "rewritten in place");
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (c.attribute != nullptr) {
      EXPECT_EQ(attributeOf(scene.classPath, c.attribute), c.inPlace ? attribute : "");
    }
    EXPECT_EQ(listFolder(scene.world), folder) << "no temporary file";
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

TEST(ClassFileSettings, ReadOnlyFileIsRefusedUntouched) {
  const struct {
    std::string label;
    mode_t mode;
    bool asOtherUser;
  } cases[] = {
      {"no write bit, even for root", 0444, false},
      {"write bits for its owner only", 0644, true},
  };
  LeftOut leftOut;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.asOtherUser && (windowsTool() || geteuid() != 0)) continue;  // needs root to be someone else
    if (std::string why = c.asOtherUser ? unprivilegedCannotReachTests() : ""; !why.empty()) {
      leftOut.add(c.label, why);
      continue;
    }
    ++leftOut.ran;
    Scene scene;
    ASSERT_EQ(chmod(scene.classPath.c_str(), c.mode), 0);
    const RunResult run =
        runTool(scene.forest, {}, c.asOtherUser ? unprivileged() : std::vector<std::string>{});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, readOnlyError);
    EXPECT_EQ(run.out.find("Hello World!"), std::string::npos);
    scene.expectUntouched();
    if (!windowsTool()) {
      EXPECT_EQ(statOf(scene.classPath).st_mode & 07777, c.mode);
    }
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

TEST(ClassFileSettings, ReadOnlyFileAlreadyCurrentIsNoError) {
  Scene scene;
  ASSERT_EQ(runTool(scene.forest).status, 0);
  ASSERT_EQ(chmod(scene.classPath.c_str(), 0444), 0);
  const RunResult run = runTool(scene.forest);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(problemsIn(run.err), "");
}

// Attributes a Windows user sets with attrib or a file's properties: the file
// renamed over the class file takes them, so it stays out of sight and out of
// the index.
TEST(ClassFileSettings, HiddenAndSystemAttributesAreKeptOnWindows) {
  if (!windowsTool()) GTEST_SKIP() << "Windows' own file attributes";
  Scene scene;
  const RunResult set = runInWindowsShell(
      scene.forest, "attrib +h ..\\xForest.as && attrib +s ..\\xForest.as && attrib ..\\xForest.as");
  const std::string flags = set.out.substr(0, set.out.find(toolPath(scene.classPath)));
  if (flags.find('H') == std::string::npos || flags.find('S') == std::string::npos) {
    GTEST_SKIP() << "the file system keeps no DOS attributes: " << set.out;
  }
  const RunResult run = runInWindowsShell(scene.forest, "%EMBEDGEN% >NUL && attrib ..\\xForest.as");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(holdsNewText(scene.classPath));
  EXPECT_EQ(run.out, set.out);
  EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}));
}

// A close that fails after the rewrite in place (an NFS client reporting a
// lost write): nothing can be put back, and the error must not let the user
// take the file for the earlier one, even where a failed write was undone.
TEST(ClassFileSettings, InPlaceRewriteWhoseCloseFailsSaysTheFileChanged) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the failing close is preloaded into the tool";
  const std::vector<std::string> files = manySprites(3000);
  const struct {
    std::string label;
    std::string limit;
    std::vector<std::string> files;
    std::string why;
  } cases[] = {
      {"the new text written",
       ":",
       {"Tree.PNG", "wolf.anm"},
       "Input/output error on closing it, after its new text was written in place"},
      {"a write past the size limit, put back", "trap '' XFSZ; ulimit -f 8; exec >/dev/null", files,
       "File too large, and Input/output error on closing it after its earlier text was put back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene(c.files);
    fs::create_hard_link(scene.classPath, scene.world + "/other.as");
    std::vector<std::string> wrapper = shell(c.limit);
    wrapper.insert(wrapper.end(),
                   {"env", "LD_PRELOAD=" EMBEDGEN_FAILING_CLOSE, "ASAN_OPTIONS=verify_asan_link_order=0"});
    const RunResult run = runTool(scene.forest, {}, wrapper);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "embedgen: error: cannot write \"../xForest.as\": " + c.why +
                           ": it may hold part of the new text over the earlier one\n");
  }
}

// A close of the temporary file may be the first to report a write the server
// lost: renamed over, a class file cut short would replace the good one.
TEST(ClassFileSettings, TemporaryFileWhoseCloseFailsIsNotRenamedOver) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the failing close is preloaded into the tool";
  Scene scene;
  const RunResult run =
      runTool(scene.forest, {},
              {"env", "LD_PRELOAD=" EMBEDGEN_FAILING_CLOSE, "EMBEDGEN_FAILING_CLOSE=.embedgen-",
               "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "embedgen: error: cannot write \"../xForest.as\": Input/output error\n");
  scene.expectUntouched();
}

// A class file rewritten in place is read first, so that a write that fails
// part-way can be undone: one the user may write but not read is refused
// before it is touched.
TEST(ClassFileSettings, InPlaceRewriteOfAFileThatCannotBeReadIsRefused) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build renames over a hard-linked class file";
  if (std::string why = unprivilegedCannotReachTests(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  fs::create_hard_link(scene.classPath, scene.world + "/other.as");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(scene.classPath.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(scene.classPath.c_str(), 0200), 0);
  const RunResult run = runTool(scene.forest, {}, unprivileged());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "embedgen: error: cannot read \"../xForest.as\": Permission denied\n");
  EXPECT_EQ(readFile(scene.classPath), oldClass);
  EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "other.as", "xForest.as"}));
}

// Between the look at the class file and its rewrite in place, another user
// may put a link in its place: the rewrite must not follow it into their file.
TEST(ClassFileSettings, LinkPutInPlaceOfTheClassFileBeforeItsRewriteIsNotFollowed) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the link is put in place by a preloaded library";
  Scene scene;
  fs::create_hard_link(scene.classPath, scene.world + "/other.as");
  writeFile(scene.world + "/theirs.as", "another user's file\n");
  const RunResult run =
      runTool(scene.forest, {},
              {"env", "LD_PRELOAD=" EMBEDGEN_SWAPPED_CLASS_FILE, "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "embedgen: error: cannot write \"../xForest.as\": Too many levels of symbolic links\n");
  EXPECT_EQ(readFile(scene.world + "/theirs.as"), "another user's file\n");
  EXPECT_EQ(readFile(scene.world + "/other.as"), oldClass);
}

// Whatever the earlier class file holds beyond the new text goes, however the
// file is written: a tail left behind would not compile.
TEST(ClassFileSettings, EarlierTextBeyondTheNewOneDoesNotLinger) {
  Scene probe;
  ASSERT_EQ(runTool(probe.forest).status, 0);
  const std::string expected = readFile(probe.classPath);
  const struct {
    std::string label;
    std::string old;
    bool inPlace;
  } cases[] = {
      {"rewritten in place over a longer text", bannerLine + std::string(100000, 'z'), true},
      {"the new text already there, and more after it", expected + "// a tail\n", false},
  };
  LeftOut leftOut;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene;
    writeFile(scene.classPath, c.old);
    std::optional<InPlace> inPlace;
    if (c.inPlace && !inPlace.emplace(scene).why.empty()) {
      leftOut.add(c.label, inPlace->why);
      continue;
    }
    ++leftOut.ran;
    const RunResult run = runTool(scene.forest);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile(scene.classPath) == expected) << "the class file keeps a tail";
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

// A file size limit (ulimit -f) below the class text's length: the write fails
// and is undone whichever way the class file is written, whether the caller
// ignores SIGXFSZ or leaves it to end the process half-way through a file, and
// when the earlier class file is itself longer than the limit allows.
TEST(ClassFileSettings, SizeLimitFailsTheWriteAndLeavesTheClassFileAsItWas) {
  const std::string longOldClass =
      bannerLine + std::string(20000, '#');  // beyond 8 blocks, counted in 512 or 1024 bytes
  const struct {
    std::string label;
    bool inPlace;
    bool signalIgnored;
    const std::string& old;
    int sprites = 3000;
    int blocks = 8;  // the limit
  } cases[] = {
      {"renamed over, SIGXFSZ ignored by the caller", false, true, oldClass},
      {"renamed over", false, false, oldClass},
      {"in place, SIGXFSZ ignored by the caller", true, true, oldClass},
      {"in place", true, false, oldClass},
      {"in place, the earlier class file beyond the limit", true, false, longOldClass},
      // The limit reached after the class text's first piece has gone to the file.
      {"renamed over, the limit reached after the first piece", false, true, oldClass, 12000, 1400},
  };
  LeftOut leftOut;
  for (const auto& c : cases) {
    if (windowsTool() && !c.signalIgnored) {
      leftOut.add(c.label, "Wine ends a Windows program at the size limit by SIGXFSZ");
      continue;
    }
    SCOPED_TRACE(c.label);
    Scene scene(manySprites(c.sprites));
    writeFile(scene.classPath, c.old);
    std::vector<std::string> expected{"forest", "xForest.as"};
    std::optional<InPlace> inPlace;
    if (c.inPlace) {
      if (!inPlace.emplace(scene).why.empty()) {
        leftOut.add(c.label, inPlace->why);
        continue;
      }
      expected = inPlace->folder;
    }
    ++leftOut.ran;
    // The trace goes where the limit does not reach.
    const std::string limit = std::string(c.signalIgnored ? "trap '' XFSZ; " : "") + "ulimit -f " +
                              std::to_string(c.blocks) + "; exec >/dev/null";
    const RunResult run = runTool(scene.forest, {}, shell(limit));
    EXPECT_EQ(run.status, 1);
    if (windowsTool()) {
      EXPECT_EQ(run.err.rfind("embedgen: error: cannot write \"../xForest.as\": ", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, "embedgen: error: cannot write \"../xForest.as\": File too large\n");
    }
    EXPECT_TRUE(readFile(scene.classPath) == c.old) << "the earlier class file changed";
    EXPECT_EQ(listFolder(scene.world), expected);
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

// A file system of its own over a folder, full: no write into it gets a byte
// more. `why` says why it could not be mounted, if it could not.
struct FullFileSystem {
  std::string path;
  std::string why;

  explicit FullFileSystem(const std::string& folder) {
    if (geteuid() != 0) {
      why = missingHere("needs root to mount a small file system");
    } else if (!run("mount -t tmpfs -o size=256k embedgen-test '" + folder + "' 2>/dev/null")) {
      why = missingHere("no tmpfs could be mounted here (root lacks CAP_SYS_ADMIN?)");
    } else {
      path = folder;
    }
  }
  // Fills what room is left once the folder holds what the test puts there.
  void fill(const std::string& file) const {
    std::FILE* filler = std::fopen(file.c_str(), "wb");
    const std::string block(4096, 'f');
    while (filler != nullptr && std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    if (filler != nullptr) std::fclose(filler);
  }
  ~FullFileSystem() {
    if (path.empty()) return;
    EXPECT_TRUE(run("umount '" + path + "'")) << path << " stays mounted";
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;
};

// A disk that fills up while the class is written: the write fails and is
// undone whichever way the class file is written, and no temporary file stays.
TEST(ClassFileSettings, FullDiskFailsTheWriteAndLeavesTheClassFileAsItWas) {
  const struct {
    std::string label;
    bool inPlace;
  } cases[] = {{"renamed over", false}, {"in place", true}};
  LeftOut leftOut;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene(std::vector<std::string>{});
    const FullFileSystem disk(scene.world);
    if (!disk.why.empty()) {
      leftOut.add(c.label, disk.why);
      continue;
    }
    ++leftOut.ran;
    // Empty assets take no room; their class text takes far more than a page.
    makeDirs(scene.forest);
    for (const std::string& file : manySprites(300)) writeFile(scene.forest + "/" + file, "");
    writeFile(scene.classPath, oldClass);
    std::vector<std::string> expected{"forest", "xForest.as"};
    disk.fill(scene.forest + "/filler");
    std::optional<InPlace> inPlace;
    if (c.inPlace) {
      ASSERT_EQ(inPlace.emplace(scene).why, "");
      expected = inPlace->folder;
    }
    const RunResult result = runTool(scene.forest, {"-q"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "embedgen: error: cannot write \"../xForest.as\": No space left on device\n");
    EXPECT_EQ(readFile(scene.classPath), oldClass);
    EXPECT_EQ(listFolder(scene.world), expected);
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

// A new class file gets what `touch` would give it in a folder with a default
// ACL, which rules the mode in place of the umask (the umask's own cases stand
// with the other new-file tests).
TEST(ClassFileSettings, NewFileInAFolderWithADefaultAclGetsWhatTouchGets) {
  if (windowsTool()) GTEST_SKIP() << "no POSIX modes on Windows";
  if (const auto missing = aclToolsMissing()) {
    if (std::getenv("EMBEDGEN_NO_SKIP") != nullptr) FAIL() << *missing;
    GTEST_SKIP() << *missing;
  }
  Scene scene;
  fs::remove(scene.classPath);
  if (!run("setfacl -d -m u:65534:rw '" + scene.world + "' 2>/dev/null")) {
    GTEST_SKIP() << "the temporary folder's file system takes no ACL";
  }
  const RunResult result = runTool(scene.forest, {}, shell("umask 022; touch ../touched"));
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string touched = scene.world + "/touched";
  EXPECT_EQ(statOf(scene.classPath).st_mode & 07777, statOf(touched).st_mode & 07777);
  EXPECT_EQ(attributeOf(scene.classPath, "system.posix_acl_access"),
            attributeOf(touched, "system.posix_acl_access"));
}

// A named pipe would hang the compiler on opening it; the others fail it.
TEST(Refused, EntriesThatAreNoFiles) {
  if (windowsTool()) GTEST_SKIP() << "no pipes, sockets or devices in a Windows folder";
  Scene scene;
  fs::create_symlink(scene.tmp.path + "/removed.png", scene.forest + "/ghost.png");
  ASSERT_EQ(mkfifo((scene.forest + "/pipe.png").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", scene.forest + "/null.anm");
  const std::string socketPath = scene.forest + "/talk.xms";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listener);

  const RunResult run = runTool(scene.forest);
  EXPECT_EQ(run.status, 1);
  for (const char* line :
       {"\"ghost.png\": a link that leads nowhere, not a file\n", "\"pipe.png\": a named pipe, not a file\n",
        "\"null.anm\": a device, not a file\n", "\"talk.xms\": a socket, not a file\n"}) {
    EXPECT_NE(run.err.find(std::string("embedgen: error: ") + line), std::string::npos) << line;
  }
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
  EXPECT_NE(run.out.find("pipe.png\n"), std::string::npos) << "still traced";
  scene.expectUntouched();
}

// A class file whose name differs only in case. Where the system ignores case
// (Windows, here under Wine, and a file system that ignores case, preloaded
// here) it is that class file and takes the exact name; where it tells them
// apart (Linux) it is another file, which stays, with a warning.
TEST(ClassFileSettings, NameInAnotherCase) {
  const struct {
    std::string what;
    bool current;  // the file in another case holds the new text already
  } cases[] = {{"up to date but for the case", true}, {"stale", false}};
  const struct {
    std::string what;
    std::vector<std::string> wrapper;
    bool ignoresCase;
  } systems[] = {
      {"this system", {}, windowsTool()},
      {"a file system that ignores case",
       {"env", "LD_PRELOAD=" EMBEDGEN_IGNORING_CASE, "EMBEDGEN_CASE_IGNORED=xForest.as",
        "ASAN_OPTIONS=verify_asan_link_order=0"},
       true},
  };
  for (const auto& system : systems) {
    if (!system.wrapper.empty() && !preloadReachesTool()) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(system.what + ", " + c.what);
      Scene scene;
      const RunResult first = runTool(scene.forest);
      ASSERT_EQ(first.status, 0) << first.err;
      const std::string written = readFile(scene.classPath);
      fs::remove(scene.classPath);
      const std::string otherCase = scene.world + "/xFOREST.as";
      writeFile(otherCase, c.current ? written : oldClass);

      const RunResult check = runTool(scene.forest, {"--check", "--quiet"}, system.wrapper);
      EXPECT_EQ(check.status, 4) << check.err;
      EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xFOREST.as"}));

      const RunResult run = runTool(scene.forest, {"--quiet"}, system.wrapper);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(readFile(scene.classPath), written);
      const std::string writtenLine =
          "embedgen: \"../xForest.as\": written: 1 picture, 0 sprites, 0 animations, 1 creature\n";
      if (system.ignoresCase) {
        // Current but for the case, the file is only renamed: nothing to say.
        EXPECT_EQ(run.err, c.current ? "" : writtenLine);
        EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}));
      } else {
        EXPECT_EQ(run.err,
                  "embedgen: warning: \"xFOREST.as\" beside the class file \"../xForest.as\": the names "
                  "differ only in case, and a system that ignores case takes one for the other: remove "
                  "\"xFOREST.as\"\n" +
                      writtenLine);
        EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xFOREST.as", "xForest.as"}));
        EXPECT_EQ(readFile(otherCase), c.current ? written : oldClass);
      }
      EXPECT_EQ(runTool(scene.forest, {"--check", "--quiet"}, system.wrapper).status, 0);
    }
  }
}

}  // namespace
}  // namespace embedgen::test
