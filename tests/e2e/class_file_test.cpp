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

TEST(ClassFileSettings, ModeIsKept) {
  if (windowsTool()) GTEST_SKIP() << "no POSIX modes on Windows";
  for (const mode_t mode : {0600, 0664, 0640}) {
    SCOPED_TRACE(mode);
    Scene scene;
    ASSERT_EQ(chmod(scene.classPath.c_str(), mode), 0);
    const RunResult run = runTool(scene.forest, {}, shell("umask 022"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(holdsNewText(scene.classPath));
    EXPECT_EQ(statOf(scene.classPath).st_mode & 07777, mode);
    EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}));
  }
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.asOtherUser && (windowsTool() || geteuid() != 0)) continue;  // needs root to be someone else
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
}

TEST(ClassFileSettings, ReadOnlyFileAlreadyCurrentIsNoError) {
  Scene scene;
  ASSERT_EQ(runTool(scene.forest).status, 0);
  ASSERT_EQ(chmod(scene.classPath.c_str(), 0444), 0);
  const RunResult run = runTool(scene.forest);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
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

TEST(ClassFileSettings, HardLinkedFileIsRewrittenInPlace) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build renames over a hard-linked class file";
  Scene scene;
  const std::string other = scene.world + "/other.as";
  fs::create_hard_link(scene.classPath, other);
  const ino_t inode = statOf(scene.classPath).st_ino;
  const RunResult run = runTool(scene.forest);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(holdsNewText(scene.classPath));
  EXPECT_EQ(readFile(other), readFile(scene.classPath));
  EXPECT_EQ(statOf(scene.classPath).st_ino, inode);
  EXPECT_EQ(statOf(scene.classPath).st_nlink, 2u);
  EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "other.as", "xForest.as"}));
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
    bool hardLinked;
  } cases[] = {
      {"rewritten in place over a longer text", std::string(100000, 'z'), true},
      {"the new text already there, and more after it", expected + "// a tail\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene;
    writeFile(scene.classPath, c.old);
    if (c.hardLinked) fs::create_hard_link(scene.classPath, scene.world + "/other.as");
    const RunResult run = runTool(scene.forest);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile(scene.classPath) == expected) << "the class file keeps a tail";
  }
}

TEST(ClassFileSettings, FolderThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
  if (windowsTool()) GTEST_SKIP() << "permission bits do not reach Windows programs under Wine";
  Scene scene;
  // The user's own file, writable by the user: only the folder sends the run in place.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(scene.classPath.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(scene.classPath.c_str(), 0666), 0);
  fs::permissions(scene.world, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const ino_t inode = statOf(scene.classPath).st_ino;
  const RunResult run = runTool(scene.forest, {}, unprivileged());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(holdsNewText(scene.classPath));
  EXPECT_EQ(statOf(scene.classPath).st_ino, inode);
  EXPECT_EQ(statOf(scene.classPath).st_mode & 07777, 0666u);
  EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}));
}

// A file size limit (ulimit -f) below the class text's length: the write fails
// and is undone whichever way the class file is written, whether the caller
// ignores SIGXFSZ or leaves it to end the process half-way through a file, and
// when the earlier class file is itself longer than the limit allows.
TEST(ClassFileSettings, SizeLimitFailsTheWriteAndLeavesTheClassFileAsItWas) {
  const std::vector<std::string> files = manySprites(3000);
  const std::string longOldClass(20000, '#');  // beyond 8 blocks, counted in 512 or 1024 bytes
  const struct {
    std::string label;
    bool inPlace;
    bool signalIgnored;
    const std::string& old;
  } cases[] = {
      {"renamed over, SIGXFSZ ignored by the caller", false, true, oldClass},
      {"renamed over", false, false, oldClass},
      {"in place, SIGXFSZ ignored by the caller", true, true, oldClass},
      {"in place", true, false, oldClass},
      {"in place, the earlier class file beyond the limit", true, false, longOldClass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Windows has no SIGXFSZ; a hard-linked class file is renamed over there.
    if (windowsTool() && (c.inPlace || !c.signalIgnored)) continue;
    Scene scene(files);
    writeFile(scene.classPath, c.old);
    std::vector<std::string> expected{"forest", "xForest.as"};
    if (c.inPlace) {
      fs::create_hard_link(scene.classPath, scene.world + "/other.as");
      expected.insert(expected.begin() + 1, "other.as");
    }
    // The trace goes where the limit does not reach.
    const std::string limit =
        std::string(c.signalIgnored ? "trap '' XFSZ; " : "") + "ulimit -f 8; exec >/dev/null";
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
}

TEST(ClassFileSettings, GroupIsKept) {
  if (windowsTool() || geteuid() != 0) GTEST_SKIP() << "needs root to give the file another group";
  Scene scene;
  ASSERT_EQ(chown(scene.classPath.c_str(), 0, 100), 0);  // a group that is not root's own
  const ino_t inode = statOf(scene.classPath).st_ino;
  const RunResult run = runTool(scene.forest);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(holdsNewText(scene.classPath));
  EXPECT_NE(statOf(scene.classPath).st_ino, inode) << "renamed over, not rewritten";
  EXPECT_EQ(statOf(scene.classPath).st_gid, 100u);
}

// An owner or a group that a file renamed over it could not take: the file is
// rewritten in place. Root's run (sudo, a container's build over a checkout)
// would otherwise leave the user a class file of root's, which the user can
// no longer write; a user's run would fail on a group the user has left.
TEST(ClassFileSettings, OwnerAndGroupThatARenameCannotKeepAreKeptInPlace) {
  if (windowsTool() || geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
  const struct {
    std::string label;
    uid_t owner;
    gid_t group;
    bool asOwner;
  } cases[] = {
      {"another user's file, run by root", 65534, 65534, false},
      {"the user's own file, of a group the user is not in", 65534, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene;
    ASSERT_EQ(chown(scene.classPath.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(scene.classPath.c_str(), 0644), 0);
    ASSERT_EQ(chmod(scene.world.c_str(), 0777), 0);  // a rename is open to either runner
    const ino_t inode = statOf(scene.classPath).st_ino;
    const RunResult run = runTool(scene.forest, {}, c.asOwner ? unprivileged() : std::vector<std::string>{});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(holdsNewText(scene.classPath));
    EXPECT_EQ(statOf(scene.classPath).st_ino, inode);
    EXPECT_EQ(statOf(scene.classPath).st_uid, c.owner);
    EXPECT_EQ(statOf(scene.classPath).st_gid, c.group);
    EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}));
  }
}

// A rename would give the class file a new inode without them: another
// user's access, or a user's note on the file, would be lost. Attributes that
// the system sets (an SELinux label, which every file has there) do not keep
// a file in place, or no file would ever be renamed over; a trusted one,
// which only root sets, stands for them.
TEST(ClassFileSettings, AccessAclAndUserAttributesAreKept) {
  if (windowsTool()) GTEST_SKIP() << "no ACLs or extended attributes of this kind on Windows";
  if (const auto missing = aclToolsMissing()) {
    if (std::getenv("EMBEDGEN_NO_SKIP") != nullptr) FAIL() << *missing;
    GTEST_SKIP() << *missing;
  }
  const struct {
    std::string label;
    std::string set;  // a command, with %F for the class file
    const char* attribute;
    bool kept;  // in place, so that the file keeps it
  } cases[] = {
      {"access ACL", "setfacl -m u:65534:rw %F", "system.posix_acl_access", true},
      {"user attribute", "setfattr -n user.embedgen.note -v kept %F", "user.embedgen.note", true},
      {"trusted attribute", "setfattr -n trusted.embedgen.note -v system %F", "trusted.embedgen.note", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.kept && geteuid() != 0) continue;
    Scene scene;
    std::string command = c.set;
    command.replace(command.find("%F"), 2, "'" + scene.classPath + "'");
    if (!run(command + " 2>/dev/null"))
      GTEST_SKIP() << "the temporary folder's file system takes no " << c.label;
    const std::string before = attributeOf(scene.classPath, c.attribute);
    ASSERT_NE(before, "");
    const ino_t inode = statOf(scene.classPath).st_ino;
    const RunResult result = runTool(scene.forest);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(holdsNewText(scene.classPath));
    EXPECT_EQ(statOf(scene.classPath).st_ino == inode, c.kept);
    EXPECT_EQ(attributeOf(scene.classPath, c.attribute), c.kept ? before : "");
    EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}));
  }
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
// (Windows, here under Wine) it is that class file and takes the exact name; where
// it tells them apart (Linux) it is another file, which stays, with a warning.
TEST(ClassFileSettings, NameInAnotherCase) {
  const struct {
    std::string what;
    bool current;  // the file in another case holds the new text already
  } cases[] = {{"up to date but for the case", true}, {"stale", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    const RunResult first = runTool(scene.forest);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string written = readFile(scene.classPath);
    fs::remove(scene.classPath);
    const std::string otherCase = scene.world + "/xFOREST.as";
    writeFile(otherCase, c.current ? written : oldClass);

    const RunResult check = runTool(scene.forest, {"--check", "--quiet"});
    EXPECT_EQ(check.status, 4) << check.err;
    EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xFOREST.as"}));

    const RunResult run = runTool(scene.forest, {"--quiet"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(scene.classPath), written);
    if (windowsTool()) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}));
    } else {
      EXPECT_EQ(run.err,
                "embedgen: warning: \"xFOREST.as\" beside the class file \"../xForest.as\": the names "
                "differ only in case, and a system that ignores case takes one for the other: remove "
                "\"xFOREST.as\"\n");
      EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xFOREST.as", "xForest.as"}));
      EXPECT_EQ(readFile(otherCase), c.current ? written : oldClass);
    }
    EXPECT_EQ(runTool(scene.forest, {"--check", "--quiet"}).status, 0);
  }
}

}  // namespace
}  // namespace embedgen::test
