#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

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

TEST(ClassFileSettings, FolderThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
  if (windowsTool()) GTEST_SKIP() << "permission bits do not reach Windows programs under Wine";
  Scene scene;
  ASSERT_EQ(chmod(scene.classPath.c_str(), 0666), 0);  // writable by the unprivileged user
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

TEST(ClassFileSettings, InPlaceWriteFailingPartWayPutsTheOldTextBack) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build renames over a hard-linked class file";
  std::vector<std::string> files;
  for (int i = 0; i < 3000; ++i) files.push_back("sprite_number_" + std::to_string(i) + ".xms");
  Scene scene(files);
  const std::string other = scene.world + "/other.as";
  fs::create_hard_link(scene.classPath, other);  // so the file is written in place
  const RunResult run = runTool(scene.forest, {}, shell("trap '' XFSZ; ulimit -f 8; exec >/dev/null"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "embedgen: error: cannot write \"../xForest.as\": File too large\n");
  EXPECT_EQ(readFile(scene.classPath), oldClass);
  EXPECT_EQ(statOf(scene.classPath).st_nlink, 2u);
  EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "other.as", "xForest.as"}));
}

// A file size limit (ulimit -f) ends a process by SIGXFSZ where the signal
// keeps its default action: the failed write must be seen and undone instead,
// whichever way the class file is being written.
TEST(ClassFileSettings, SizeLimitFailsTheWriteWithoutKillingTheRun) {
  if (windowsTool()) GTEST_SKIP() << "no SIGXFSZ on Windows";
  std::vector<std::string> files;
  for (int i = 0; i < 3000; ++i) files.push_back("sprite_number_" + std::to_string(i) + ".xms");
  for (const bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "rewritten in place" : "renamed over");
    Scene scene(files);
    std::vector<std::string> expected{"forest", "xForest.as"};
    if (hardLinked) {
      fs::create_hard_link(scene.classPath, scene.world + "/other.as");
      expected.insert(expected.begin() + 1, "other.as");
    }
    const RunResult run = runTool(scene.forest, {}, shell("ulimit -f 8; exec >/dev/null"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "embedgen: error: cannot write \"../xForest.as\": File too large\n");
    EXPECT_EQ(readFile(scene.classPath), oldClass);
    EXPECT_EQ(listFolder(scene.world), expected);
  }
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

}  // namespace
}  // namespace embedgen::test
