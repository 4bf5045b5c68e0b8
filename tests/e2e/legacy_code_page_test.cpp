#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tool_runner.h"

// These run only against the Windows tool built without its manifest, as
// Windows before 10 version 1903 runs it: its narrow functions speak the legacy
// code page (Windows-1252 in the C.UTF-8 locale the tests give Wine).
namespace embedgen::test {
namespace {

const std::string needs =
    ": names beyond ASCII need Windows 10 version 1903 or later, which runs embedgen in UTF-8 (this system "
    "gives it code page 1252)\n";

TEST(LegacyCodePage, AsciiFoldersWork) {
  ScopedTempDir tmp;
  const std::string forest = tmp.path + "/game/src/world/forest";
  makeDirs(forest);
  for (const char* name : {"Tree.PNG", "wolf.anm"}) writeFile(forest + "/" + name, name);
  const RunResult run = runTool(forest);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(listFolder(tmp.path + "/game/src/world"), (std::vector<std::string>{"forest", "xForest.as"}));
}

TEST(LegacyCodePage, NamesBeyondAsciiAreRefused) {
  const struct {
    std::string parent;  // below the temporary root
    std::string dir;
    std::vector<std::string> files;
    std::string error;  // the line's start after "embedgen: error: ", with %F for the folder's path
    std::optional<std::string> traceEnd;  // the trace's end, "" for none; the listing's is not checked
  } cases[] = {
      {"game/src/wörld", "森", {"Tree.PNG"}, "working directory \"%F\"" + needs, ""},
      // The name comes in the code page's bytes, which error lines spell out as bytes.
      // Refused where every rule is: after the folder's line.
      {"game/src/world",
       "forest",
       {"Tree.PNG", "Äpfel.png"},
       "\"\\xC4pfel.png\"" + needs,
       "sub [world]   sub2 [forest] \n"},
      // Not "?.png": a name the code page cannot spell fails the listing.
      {"game/src/world", "forest", {"Tree.PNG", "森.png"}, "cannot list folder \"%F\": ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.files.back());
    ScopedTempDir tmp;
    const std::string parent = tmp.path + "/" + c.parent;
    const std::string folder = parent + "/" + c.dir;
    makeDirs(folder);
    for (const std::string& file : c.files) writeFile(folder + "/" + file, file);
    const RunResult run = runTool(folder);
    EXPECT_EQ(run.status, 1);
    std::string expected = "embedgen: error: " + c.error;
    if (const std::size_t at = expected.find("%F"); at != std::string::npos) {
      expected.replace(at, 2, toolPath(folder));
    }
    EXPECT_EQ(run.err.substr(0, expected.size()), expected);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out.find("Hello World!"), std::string::npos);
    if (c.traceEnd) {
      ASSERT_GE(run.out.size(), c.traceEnd->size()) << run.out;
      EXPECT_EQ(run.out.substr(run.out.size() - c.traceEnd->size()), *c.traceEnd) << run.out;
      if (c.traceEnd->empty()) {
        EXPECT_EQ(run.out, "");
      }
    }
    EXPECT_EQ(listFolder(parent), std::vector<std::string>{c.dir}) << "no class file";
  }
}

}  // namespace
}  // namespace embedgen::test
