#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/helper_thread.h"
#include "scene.h"
#include "tool_runner.h"

// A large folder is read ahead on a second thread (Linux): the class and the
// trace are the same with the thread, without it, and where the system gives none.
namespace embedgen::test {
namespace {

// Names in no order, over three kinds: enough for the listing to fill more
// than readAheadAfterBatches batches of 64 KiB.
std::vector<std::string> shuffledAssets() {
  const std::size_t count = 24000;
  static_assert(24000 > (readAheadAfterBatches + 2) * (64 << 10) / 64);
  std::vector<std::string> names;
  const char* const kinds[] = {".png", ".xms", ".anm"};
  for (std::size_t i = 0; i < count; ++i)
    names.push_back("asset_" + std::to_string(i * 7919 % count) + kinds[i % 3]);
  std::shuffle(names.begin(), names.end(), std::mt19937(3));
  return names;
}

const std::string failingLate = EMBEDGEN_FAILING_READDIR_LATE;

TEST(Threads, OnOffOrRefusedGiveOneClass) {
  const Scene scene(shuffledAssets());
  const std::string log = scene.tmp.path + "/threads.log";
  const bool counted = preloadReachesTool();
  const struct {
    std::string label;
    std::vector<std::string> settings;
    std::string logged;  // by the preloaded counter
    bool preloaded;      // the setting reaches only a preloaded counter
  } cases[] = {
      {"on", {}, "started\n", false},
      {"off", {"EMBEDGEN_THREADS=0"}, "", false},
      {"named", {"EMBEDGEN_THREADS=sort,read-ahead"}, "started\n", true},
      {"another named", {"EMBEDGEN_THREADS=sort"}, "", true},
      {"refused by the system", {"EMBEDGEN_THREADS_REFUSED=1"}, "refused\n", true},
  };
  std::string classText;
  std::string trace;
  for (const auto& c : cases) {
    if (c.preloaded && !counted) continue;
    SCOPED_TRACE(c.label);
    std::vector<std::string> wrapper = {"env"};
    wrapper.insert(wrapper.end(), c.settings.begin(), c.settings.end());
    if (counted) {
      wrapper.insert(wrapper.end(), {"ASAN_OPTIONS=verify_asan_link_order=0",
                                     "LD_PRELOAD=" EMBEDGEN_COUNTED_THREADS, "EMBEDGEN_THREAD_LOG=" + log});
    }
    std::filesystem::remove(log);
    writeFile(scene.classPath, oldClass);
    const RunResult run = runTool(scene.forest, {}, wrapper);
    ASSERT_EQ(run.status, 0) << run.err;
    if (counted) {
      EXPECT_EQ(std::filesystem::exists(log) ? readFile(log) : "", c.logged);
    }
    if (classText.empty()) {
      classText = readFile(scene.classPath);
      trace = run.out;
    }
    EXPECT_TRUE(readFile(scene.classPath) == classText) << "the class differs";
    EXPECT_TRUE(run.out == trace) << "the trace differs";

    // A listing that fails after some batches, read ahead or not, fails the run.
    if (!counted) continue;
    wrapper.end()[-2] = "LD_PRELOAD=" EMBEDGEN_COUNTED_THREADS ":" + failingLate;
    writeFile(scene.classPath, oldClass);
    const RunResult failed = runTool(scene.forest, {}, wrapper);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "embedgen: error: cannot list folder \"" + scene.forest + "\": Input/output error\n");
    scene.expectUntouched();
  }
}

}  // namespace
}  // namespace embedgen::test
