#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "outfile/ending_signals.h"
#include "scene.h"
#include "support/names.h"

namespace embedgen::test {
namespace {

namespace fs = std::filesystem;

// Asking for help in any folder, or mistyping an option, lists nothing and
// writes nothing: the answer or the error, and the earlier class file as it was.
TEST(CommandLine, OptionsListAndWriteNothing) {
  const std::string noOptions = "embedgen: error: unknown option \"-x\": embedgen --help lists the options\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the whole output, or its first line for the help
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "Usage: embedgen [OPTION]... [FOLDER]...", ""},
      {{"-h"}, 0, "Usage: embedgen [OPTION]... [FOLDER]...", ""},
      {{"/?"}, 0, "Usage: embedgen [OPTION]... [FOLDER]...", ""},
      {{"--version"}, 0, "embedgen " EMBEDGEN_VERSION "\n", ""},
      {{"-v"}, 0, "embedgen " EMBEDGEN_VERSION "\n", ""},
      {{"-x"}, 1, "", noOptions},
      {{"assets", "-x"}, 1, "", noOptions},
      {{"--help", "assets"},
       1,
       "",
       "embedgen: error: option --help: --help and --version stand alone on the command line\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    Scene scene;
    const RunResult run = runTool(scene.forest, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(c.out.back() == '\n' ? run.out : run.out.substr(0, run.out.find('\n')), c.out);
    EXPECT_EQ(run.err, c.err);
    scene.expectUntouched();
  }
}

TEST(CommandLine, AnswerThatCannotBeWrittenFails) {
  const struct {
    std::string redirect;
    std::string why;
    std::string notUnderWine;  // why the case cannot run under Wine, if it cannot
  } cases[] = {
      {"exec >/dev/full", "No space left on device", ""},
      {"exec >&-", "Bad file descriptor", "Wine gives a closed output a console"},
      // A file already at the size limit: one block of the shell's ulimit -f.
      {"head -c 512 /dev/zero >answer; ulimit -f 1; exec >>answer", "File too large",
       "Wine ends a Windows program at the size limit by SIGXFSZ"},
  };
  LeftOut leftOut;
  for (const auto& c : cases) {
    if (windowsTool() && !c.notUnderWine.empty()) {
      leftOut.add(c.redirect, c.notUnderWine);
      continue;
    }
    ++leftOut.ran;
    SCOPED_TRACE(c.redirect);
    Scene scene;
    const RunResult run = runTool(scene.forest, {"--version"}, shell(c.redirect));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "embedgen: error: cannot write the version: " + c.why + "\n");
    scene.expectUntouched();
  }
  if (leftOut.noneRan()) GTEST_SKIP() << leftOut.reasons;
}

std::vector<std::string> longNamedSprites(int count) {
  std::vector<std::string> files = manySprites(count);
  for (std::string& file : files) file.insert(0, 200, 's');
  return files;
}

// MinGW's printf and fflush report success on a write that failed: the run
// must read the stream's error flag to see the trace lost on Windows too.
TEST(Trace, NowhereToGoEndsTheRunBeforeTheClassFileIsTouched) {
  const struct {
    std::string label;
    std::string redirect;
    std::vector<std::string> files;  // more than fill the trace's buffer: the trace fails during the listing
    std::string why;
    bool underWine;  // Wine gives a closed output a console
  } cases[] = {
      {"full device, small folder", "exec >/dev/full", manySprites(2), "No space left on device", true},
      {"full device, large folder", "exec >/dev/full", manySprites(3000), "No space left on device", true},
      // The listing stops while a second thread reads the folder ahead, with
      // more batches to come than it holds at a time: the trace, in a file
      // beside the game, fails once it has taken a megabyte.
      {"file size limit, folder read ahead", "trap '' XFSZ; ulimit -f 2048; exec >../../../trace.txt",
       longNamedSprites(8000), "File too large", false},
      // A closed output's number must not go to the class file, or the trace would land in it.
      {"closed, large folder", "exec >&-", manySprites(3000), "Bad file descriptor", false},
  };
  const std::string error = "embedgen: error: cannot write the trace: ";
  for (const auto& c : cases) {
    if (windowsTool() && !c.underWine) continue;
    SCOPED_TRACE(c.label);
    Scene scene(c.files);
    const RunResult run = runTool(scene.forest, {}, shell(c.redirect));
    EXPECT_EQ(run.status, 1);
    if (windowsTool()) {
      // Where the stream kept only its error flag, the reason is a general one.
      EXPECT_EQ(run.err.rfind(error, 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
      EXPECT_EQ(run.err, error + c.why + "\n");
    }
    scene.expectUntouched();
  }
}

// The trace's last line comes after the class file is written: if only that
// line is lost, the status tells that the class file is new all the same.
TEST(Trace, LastLineLostAfterTheClassFileIsWritten) {
  if (windowsTool()) GTEST_SKIP() << "the trace's size is counted in line feeds";
  constexpr std::size_t block = 512;  // the unit of the POSIX shell's ulimit -f
  const std::string lastLine = "Hello World!\n";
  Scene probe(std::vector<std::string>{});
  writeFile(probe.forest + "/pad.txt", "x");
  const RunResult plain = runTool(probe.forest);
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Each byte of a file's name is traced twice: pad the trace until it ends
  // within the last line's length short of a block's end.
  const std::size_t base = plain.out.size() - lastLine.size() - 2 * std::string("pad.txt").size();
  const std::size_t limit = (std::max(base, readFile(probe.classPath).size()) / block + 1) * block;
  const std::size_t padding = (limit - base) / 2;
  ASSERT_GE(padding, 4u);

  Scene scene(std::vector<std::string>{});
  writeFile(scene.forest + "/" + std::string(padding - 4, 'p') + ".txt", "x");
  const RunResult run =
      runTool(scene.forest, {}, shell("trap '' XFSZ; ulimit -f " + std::to_string(limit / block)));
  EXPECT_EQ(run.status, 3);
  const std::string error = "embedgen: error: cannot write the trace: File too large\n";
  EXPECT_EQ(run.err.substr(run.err.find("embedgen: error:")), error) << run.err;
  EXPECT_EQ(run.out.find(lastLine), std::string::npos);
  EXPECT_EQ(readFile(scene.classPath), readFile(probe.classPath));
}

// A file system may report a lost write only when the file is closed: the
// trace's end may be lost after the class file is written.
TEST(Trace, LostOnClosingAfterTheClassFileIsWritten) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the failing close is preloaded into the tool";
  Scene scene;
  const std::string log = scene.tmp.path + "/trace.log";
  std::vector<std::string> wrapper = shell("exec >'" + log + "'");
  wrapper.insert(wrapper.end(),
                 {"env", "LD_PRELOAD=" EMBEDGEN_FAILING_CLOSE, "EMBEDGEN_FAILING_CLOSE=trace.log",
                  "ASAN_OPTIONS=verify_asan_link_order=0"});
  const RunResult run = runTool(scene.forest, {}, wrapper);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(problemsIn(run.err), "embedgen: error: cannot write the trace: Input/output error\n");
  EXPECT_NE(readFile(log).find("Hello World!\n"), std::string::npos) << "written in full before the close";
  EXPECT_NE(readFile(scene.classPath).find("embed_Tree_PNG"), std::string::npos) << "the class file is new";
}

// A trace sent into the class file would be lost under the new class, or,
// where the class file is rewritten in place, the trace's last line would land
// in the middle of the class.
TEST(Trace, SentIntoTheClassFileIsRefusedBeforeAnythingIsWritten) {
  const struct {
    std::string label;
    std::string redirect;
    bool hardLinked;
    std::string left;  // the class file after the run: the shell empties it for ">"
  } cases[] = {
      {"appended", "exec >>../xForest.as", false, oldClass},
      {"appended, rewritten in place", "exec >>../xForest.as", true, oldClass},
      {"emptied, rewritten in place", "exec >../xForest.as", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene;
    if (c.hardLinked) fs::create_hard_link(scene.classPath, scene.world + "/other.as");
    const RunResult run = runTool(scene.forest, {}, shell(c.redirect));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "embedgen: error: standard output is the class file \"../xForest.as\": send the trace elsewhere\n");
    EXPECT_EQ(readFile(scene.classPath), c.left);
    EXPECT_EQ(listFolder(scene.world).size(), c.hardLinked ? 3u : 2u) << "no temporary file";
  }
}

// A log of both streams (>log 2>&1, as builds keep one) shows an error after
// the trace lines that led to it, not ahead of the whole trace.
TEST(Trace, ErrorFollowsTheTraceInALogOfBothStreams) {
  Scene scene({"Tree.PNG", "photopng"});
  const RunResult run = runTool(scene.forest, {}, shell("exec 2>&1"));
  EXPECT_EQ(run.status, 1);
  const std::size_t error = run.out.find("embedgen: error: \"photopng\": ");
  ASSERT_NE(error, std::string::npos) << run.out;
  EXPECT_LT(run.out.find("sub [world]   sub2 [forest] \n"), error) << run.out;
  scene.expectUntouched();
}

// Every rule is asked at one point, after the folder's line: whichever
// refuses, the trace is the whole listing and that line, and no more.
TEST(Trace, EndsAtTheFolderLineWhicheverRuleRefuses) {
  const struct {
    std::string rule;
    std::vector<std::string> files;
    std::vector<std::string> args;  // %F for the folder
  } cases[] = {
      {"a name's own bytes", {"Tree.PNG", "a\"b.png"}, {}},
      {"a picture's extension", {"Tree.PNG", "photopng"}, {}},
      {"two names, one variable", {"a-b.png", "a_b.png"}, {}},
      {"the package", {"Tree.PNG"}, {"--source-root", "%F", "%F"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Scene scene(c.files);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg == "%F") arg = toolPath(scene.forest);
    }
    const RunResult run = runTool(scene.forest, args);
    EXPECT_EQ(run.status, 1) << run.err;
    for (const std::string& file : c.files) EXPECT_NE(run.out.find(file + "\n"), std::string::npos) << file;
    const std::string last = "sub [world]   sub2 [forest] \n";
    ASSERT_GE(run.out.size(), last.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
    scene.expectUntouched();
  }
}

TEST(Trace, ClosedInputAndErrorTakeNothingFromTheRun) {
  Scene plain;
  ASSERT_EQ(runTool(plain.forest).status, 0);
  Scene closed;
  std::vector<std::string> wrapper = shell("exec <&- 2>&-");
  // The guard ends the run with SIGABRT when a file it opens takes a standard
  // stream's number; nothing else shows it, as the run writes no error.
  if (preloadReachesTool()) {
    wrapper.insert(wrapper.end(), {"env", "LD_PRELOAD=" EMBEDGEN_STANDARD_DESCRIPTORS,
                                   "ASAN_OPTIONS=verify_asan_link_order=0"});
  }
  const RunResult run = runTool(closed.forest, {}, wrapper);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(closed.classPath), readFile(plain.classPath));
  EXPECT_EQ(listFolder(closed.world), (std::vector<std::string>{"forest", "xForest.as"}));
}

TEST(Trace, ReaderThatStopsEarlyEndsTheRunByItsSignal) {
  if (windowsTool()) GTEST_SKIP() << "a closed pipe is a signal only to a POSIX program";
  Scene scene(manySprites(5000));  // a trace far larger than a pipe holds
  const RunResult run =
      runTool(scene.forest, {},
              {"/bin/sh", "-c",
               "{ \"$@\"; echo $? >&3; } 3>\"$0/status\" | head -c 1 >/dev/null; exit $(cat \"$0/status\")",
               scene.tmp.path});
  EXPECT_EQ(run.status, 128 + SIGPIPE);
  EXPECT_EQ(run.err, "");
  fs::remove(scene.tmp.path + "/status");
  scene.expectUntouched();
}

// The tool with a signal preloaded into it; no core file from the signals that dump one.
std::vector<std::string> interruptedBy(int signal) {
  return {"/bin/sh",
          "-c",
          "ulimit -c 0; exec \"$@\"",
          "sh",
          "env",
          "LD_PRELOAD=" EMBEDGEN_INTERRUPTION,
          "EMBEDGEN_TEST_SIGNAL=" + std::to_string(signal),
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

TEST(Interrupted, BeforeTheRenameLeavesTheEarlierClassFileAndNoTemporary) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the interruption is preloaded into the tool";
  for (const int signal : endingSignals) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + (earlier ? ", earlier class file" : ", none"));
      Scene scene;
      if (!earlier) fs::remove(scene.classPath);
      const RunResult run = runTool(scene.forest, {}, interruptedBy(signal));
      EXPECT_EQ(run.status, 128 + signal) << "ended by the signal itself";
      EXPECT_EQ(run.err, "");
      if (earlier) {
        scene.expectUntouched();
      } else {
        EXPECT_EQ(listFolder(scene.world), std::vector<std::string>{"forest"});
      }
    }
  }
}

// A signal the moment the temporary file exists, before the handler could
// know its name: it waits until the handler does, and takes the file away.
TEST(Interrupted, RightAfterTheTemporaryFileIsCreatedLeavesNothing) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the interruption is preloaded into the tool";
  for (const int signal : endingSignals) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    Scene scene;
    std::vector<std::string> wrapper = interruptedBy(signal);
    wrapper.push_back("EMBEDGEN_TEST_AFTER_CREATE=1");
    const RunResult run = runTool(scene.forest, {}, wrapper);
    EXPECT_EQ(run.status, 128 + signal) << "ended by the signal itself";
    scene.expectUntouched();
  }
}

// An exit from anywhere (a library's, a check's) skips the writer's own
// removal of its temporary file: the exit handler takes it away.
TEST(Interrupted, ExitWhileTheTemporaryFileExistsLeavesNothing) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the exit is preloaded into the tool";
  Scene scene;
  std::vector<std::string> wrapper = interruptedBy(SIGINT);
  wrapper.push_back("EMBEDGEN_TEST_EXIT=1");
  EXPECT_EQ(runTool(scene.forest, {}, wrapper).status, 70);
  scene.expectUntouched();
}

// The temporary file stands in the parent folder, which may be an asset folder
// of its own, listed by its own run at the same moment (a parallel build): its
// name must end in no asset extension, whatever the random bytes spell.
TEST(Interrupted, TemporaryFileLeftBehindIsNoAsset) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the random bytes are preloaded into the tool";
  Scene scene;
  std::vector<std::string> wrapper = interruptedBy(SIGKILL);  // which removes nothing
  wrapper[5] += ":" EMBEDGEN_FIXED_ENTROPY;
  ASSERT_EQ(runTool(scene.forest, {}, wrapper).status, 128 + SIGKILL);
  const std::vector<std::string> names = listFolder(scene.world);
  ASSERT_EQ(names.size(), 3u);
  for (const std::string& name : names) EXPECT_FALSE(kindOf(name)) << name;
}

// A file already at the temporary file's name, as a link that another user
// put there to have the class written into a file of theirs, is neither
// written through nor renamed over the class file: the run draws another
// name. The name that the fixed bytes give first is the one a run ended at
// its rename leaves behind.
TEST(Interrupted, TemporaryNameAlreadyTakenIsLeftAlone) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the random bytes are preloaded into the tool";
  Scene probe;
  std::vector<std::string> killed = interruptedBy(SIGKILL);
  killed[5] += ":" EMBEDGEN_FIXED_ENTROPY;
  ASSERT_EQ(runTool(probe.forest, {}, killed).status, 128 + SIGKILL);
  const std::string taken = listFolder(probe.world).front();
  ASSERT_EQ(taken.rfind(".embedgen-", 0), 0u) << taken;

  Scene scene;
  const std::string theirs = scene.tmp.path + "/theirs.txt";
  writeFile(theirs, "another user's file\n");
  fs::create_symlink(theirs, scene.world + "/" + taken);
  const RunResult run =
      runTool(scene.forest, {},
              {"env", "LD_PRELOAD=" EMBEDGEN_FIXED_ENTROPY, "ASAN_OPTIONS=verify_asan_link_order=0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(theirs), "another user's file\n");
  EXPECT_TRUE(fs::is_symlink(scene.world + "/" + taken));
  EXPECT_FALSE(fs::is_symlink(scene.classPath));
  EXPECT_NE(readFile(scene.classPath).find("embed_Tree_PNG"), std::string::npos);
  EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{taken, "forest", "xForest.as"}));
}

// nohup and background jobs ignore signals on purpose: the run must not end by one.
TEST(Interrupted, SignalTheCallerIgnoresStaysIgnored) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the interruption is preloaded into the tool";
  Scene scene;
  std::vector<std::string> wrapper = interruptedBy(SIGHUP);
  wrapper[2] = "trap '' HUP; " + wrapper[2];
  const RunResult run = runTool(scene.forest, {}, wrapper);
  EXPECT_EQ(run.status, 1) << "the preloaded rename fails";
  EXPECT_EQ(run.err.rfind("embedgen: error: cannot replace \"../xForest.as\": ", 0), 0u) << run.err;
  scene.expectUntouched();
}

// A Ctrl-C from outside while the class is written, the moment its temporary
// file appears: the run ends by it and takes the file away, the Windows build
// from its console control handler. The class is long enough to be still
// being written when the signal lands; a run that renamed it over first leaves
// it whole, and the signal is tried again.
TEST(Interrupted, CtrlCWhileTheClassIsWrittenLeavesNoTemporary) {
  std::vector<std::string> files;
  for (int i = 0; i < 20000; ++i) {
    files.push_back("sprite_of_a_name_long_enough_to_make_the_class_text_take_its_time_" + std::to_string(i) +
                    ".xms");
  }
  Scene scene(files);
  ASSERT_EQ(runTool(scene.forest, {"-q"}).status, 0);
  const std::string written = readFile(scene.classPath);
  int interrupted = 0;
  for (int attempt = 0; attempt < 5 && interrupted == 0; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    writeFile(scene.classPath, oldClass);
    const RunResult run = runToolSignalledOn(scene.forest, scene.world, ".embedgen-", SIGINT);
    ASSERT_TRUE(run.signalled) << "no temporary file was seen: " << run.err;
    EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}))
        << "no temporary file";
    const std::string left = readFile(scene.classPath);
    if (left == written) continue;  // renamed over before the signal came
    ++interrupted;
    EXPECT_EQ(left, oldClass) << "the class file holds neither text";
    EXPECT_EQ(run.status, ctrlCStatus()) << "ended as interrupted";
  }
  EXPECT_GT(interrupted, 0) << "every run renamed its class over before the signal came";
}

// Ctrl-C while the trace waits on a pipe that nobody reads (`embedgen | more`,
// the pager left waiting): the run ends as interrupted all the same, though
// it is stopped inside the C library's write, and the class file is not
// touched, as the whole trace goes out before it is.
TEST(Interrupted, CtrlCWhileTheTraceWaitsOnAFullPipe) {
  Scene scene(manySprites(3000));
  const RunResult run = runToolCtrlCOnFullOutput(scene.forest);
  ASSERT_TRUE(run.signalled) << "the trace never filled the pipe: " << run.err;
  EXPECT_EQ(run.status, ctrlCStatus()) << run.err;
  scene.expectUntouched();
}

// A class file with other hard links is rewritten in place: a signal half-way
// through waits until the file holds the whole new text.
TEST(Interrupted, InPlaceRewriteIsFinishedFirst) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the interruption is preloaded into the tool";
  Scene plain(manySprites(300));
  ASSERT_EQ(runTool(plain.forest).status, 0);
  const std::string expected = readFile(plain.classPath);
  for (const int signal : endingSignals) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    Scene scene(manySprites(300));
    writeFile(scene.classPath,
              bannerLine + std::string(expected.size() - bannerLine.size(), '#'));  // any half-way mix shows
    fs::create_hard_link(scene.classPath, scene.world + "/other.as");
    const RunResult run = runTool(scene.forest, {}, interruptedBy(signal));
    EXPECT_EQ(run.status, 128 + signal) << "ended by the signal itself";
    EXPECT_TRUE(readFile(scene.classPath) == expected) << "the class file holds a mix";
    EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "other.as", "xForest.as"}));
  }
}

}  // namespace
}  // namespace embedgen::test
