#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "catalogue/catalogue.h"
#include "catalogue/upcase_table.h"
#include "scene.h"
#include "support/names.h"
#include "tool_runner.h"

// One folder gives one class file whatever order it is listed in, on Linux and
// on Windows alike.
namespace embedgen::test {
namespace {

std::vector<std::string> tracedNames(const std::string& out) { return tracedNames(parseTrace(out)); }

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

const std::vector<std::string> reversedListing = {"env", "LD_PRELOAD=" EMBEDGEN_REVERSED_READDIR,
                                                  "ASAN_OPTIONS=verify_asan_link_order=0"};

TEST(Order, ListingOrderChangesTheTraceNotTheClass) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the reordering is preloaded into the tool";
  const Scene scene({"Tree.PNG", "sky.jpg", "_x.png", "Zeta.png", "ab.xms", "a_b2.xms", "École.xma",
                     "zèbre.xma", "森.anm", "𠮷x.anm", "ｚ.anm", "map.txt"});
  const RunResult listed = runTool(scene.forest);
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string classFile = readFile(scene.classPath);
  const RunResult reversed = runTool(scene.forest, {}, reversedListing);
  ASSERT_EQ(reversed.status, 0) << reversed.err;

  // The trace reports the listing as it came; the class is the same.
  std::vector<std::string> names = tracedNames(listed.out);
  std::reverse(names.begin(), names.end());
  EXPECT_EQ(tracedNames(reversed.out), names);
  EXPECT_EQ(readFile(scene.classPath), classFile);
  EXPECT_LT(classFile.find("addPic(\"sky.jpg\""), classFile.find("addPic(\"Tree.PNG\""));
  EXPECT_LT(classFile.find("addPic(\"Zeta.png\""), classFile.find("addPic(\"_x.png\""));
  EXPECT_LT(classFile.find("embed_ab_xms"), classFile.find("embed_a_b2_xms"));
  EXPECT_LT(classFile.find("forest/𠮷x.anm"), classFile.find("forest/ｚ.anm"));
}

TEST(Order, RefusalsComeInTheClassOrder) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the reordering is preloaded into the tool";
  const Scene scene({"b\"q.png", "A\"q.png", "c-d.anm", "C_d.anm", "c_d.anm", "z.xms"});
  for (const char* pipe : {"y.png", "X.png"}) ASSERT_EQ(mkfifo((scene.forest + "/" + pipe).c_str(), 0644), 0);
  const RunResult listed = runTool(scene.forest);
  const RunResult reversed = runTool(scene.forest, {}, reversedListing);
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(reversed.status, 1);
  EXPECT_NE(tracedNames(listed.out), tracedNames(reversed.out));
  EXPECT_EQ(reversed.err, listed.err);
  EXPECT_LT(listed.err.find("\"X.png\""), listed.err.find("\"y.png\"")) << listed.err;
  EXPECT_LT(listed.err.find("\"A\"q.png\""), listed.err.find("\"b\"q.png\"")) << listed.err;
}

// Windows lists every folder in its order; Wine, which the Windows build's
// tests run under, orders its listings the same way, but upcases with a table
// of its own: Unicode's simple uppercase mapping, where the upper-case letter's
// simple lowercase mapping leads back. NTFS's table, which embedgen's follows,
// leaves alone some case pairs that Unicode added late (Georgian, Cherokee).
struct UnicodeCase {
  std::map<char32_t, char32_t> upper;  // beyond ASCII, within the BMP
  std::map<char32_t, char32_t> lower;
};

UnicodeCase unicodeCase() {
  UnicodeCase mappings;
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  for (std::string line; std::getline(data, line);) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
    if (fields.size() < 14) continue;
    const auto code = static_cast<char32_t>(std::stoul(fields[0], nullptr, 16));
    if (!fields[12].empty()) {
      const auto mapped = static_cast<char32_t>(std::stoul(fields[12], nullptr, 16));
      if (code >= 0x80 && code <= 0xFFFF && mapped <= 0xFFFF) mappings.upper[code] = mapped;
    }
    if (!fields[13].empty())
      mappings.lower[code] = static_cast<char32_t>(std::stoul(fields[13], nullptr, 16));
  }
  return mappings;
}

char32_t wineUpcase(const UnicodeCase& unicode, char32_t c) {
  const auto upper = unicode.upper.find(c);
  if (upper == unicode.upper.end()) return c;
  const auto back = unicode.lower.find(upper->second);
  return back != unicode.lower.end() && back->second == c ? upper->second : c;
}

// NTFS's table as embedgen holds it (the upcase_table test checks it against mkntfs's).
std::map<char32_t, char32_t> ntfsUppercase() {
  std::map<char32_t, char32_t> upper;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    const std::uint16_t gain = upcaseBlocks[upcaseBlockOf[c / upcaseBlockSize]][c % upcaseBlockSize];
    if (gain != 0) upper[c] = (c + gain) & 0xFFFF;
  }
  return upper;
}

// " U+10D0-10FA U+10FD-10FF ..."
std::string codePoints(const std::set<char32_t>& characters) {
  std::ostringstream out;
  out << std::hex << std::uppercase;
  for (auto first = characters.begin(); first != characters.end();) {
    auto last = first;
    while (std::next(last) != characters.end() && *std::next(last) == *last + 1) ++last;
    out << " U+" << static_cast<unsigned>(*first);
    if (last != first) out << '-' << static_cast<unsigned>(*last);
    first = std::next(last);
  }
  return out.str();
}

TEST(Order, WindowsUpcasesAsTheTableSays) {
  if (!windowsTool()) GTEST_SKIP() << "the Windows build under Wine is the reference";
  const UnicodeCase unicode = unicodeCase();
  if (unicode.upper.empty()) {
    if (std::getenv("EMBEDGEN_NO_SKIP") != nullptr) FAIL() << "no /usr/share/unicode/UnicodeData.txt";
    GTEST_SKIP() << "no /usr/share/unicode/UnicodeData.txt (Debian package unicode-data)";
  }
  const std::map<char32_t, char32_t> ntfs = ntfsUppercase();
  // Each character before 'a', its upper-case form before 'b': upcased alike,
  // the first comes first; left as it is, the two part wherever they stand.
  // Each character before 'b' too: equal to the upper-case name but for case.
  // The upper-case form before 'a' as well, for the check of Wine's own upcasing.
  std::map<std::string, char32_t> names;  // each name's first character
  std::set<char32_t> wineOnly;            // upcased by Wine otherwise than by NTFS
  for (const auto& [c, u] : unicode.upper) {
    for (const char* end : {"a", "b"}) {
      names[utf8(c) + end] = c;
      names[utf8(u) + end] = u;
    }
    const auto byNtfs = ntfs.find(c);
    if (wineUpcase(unicode, c) != (byNtfs == ntfs.end() ? c : byNtfs->second)) wineOnly.insert(c);
  }
  for (char32_t c = 'a'; c <= 'z'; ++c) {
    names[utf8(c) + "b"] = c;
    names[utf8(c - 32) + "b"] = c - 32;
  }
  ScopedTempDir tmp;
  const std::string folder = tmp.path + "/world/cases";
  makeDirs(folder);
  for (const auto& entry : names) writeFile(folder + "/" + entry.first, "");
  const RunResult run = runTool(folder);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> listed = tracedNames(run.out);
  ASSERT_EQ(listed.size(), names.size());

  // Where Wine and NTFS agree, Wine lists the names in embedgen's order.
  std::map<std::string, std::size_t> place;
  std::vector<std::string> agreed;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    place[listed[i]] = i;
    if (wineOnly.count(names.at(listed[i])) == 0) agreed.push_back(listed[i]);
  }
  std::cout << "Left out, as Wine upcases them otherwise than NTFS: " << wineOnly.size()
            << " characters:" << codePoints(wineOnly) << '\n';
  const std::vector<std::string> ours = sorted(agreed);
  const auto differ = std::mismatch(agreed.begin(), agreed.end(), ours.begin());
  EXPECT_TRUE(differ.first == agreed.end()) << "Wine lists " << *differ.first << " where embedgen puts "
                                            << *differ.second << " (the table: tools/upcase_table.py)";

  // The characters left out, Wine upcases as its own table says: then a name
  // of one and a name of its upper-case letter go by what follows them.
  for (const char32_t c : wineOnly) {
    const std::string lower = utf8(c);
    const std::string upper = utf8(unicode.upper.at(c));
    const bool upcased =
        place.at(lower + "a") < place.at(upper + "b") && place.at(upper + "a") < place.at(lower + "b");
    EXPECT_EQ(upcased, wineUpcase(unicode, c) != c) << "Wine's listing of " << lower << codePoints({c});
  }
}

// Random folders of names that Windows can hold: no two equal but for case,
// none of :*?<>|" or a control character, none ending in a dot or a space.
std::vector<std::string> randomNames(std::mt19937& random, std::size_t count) {
  const std::vector<std::string> pieces = {"a",
                                           "B",
                                           "c",
                                           "X",
                                           "y",
                                           "z",
                                           "_",
                                           "-",
                                           " ",
                                           ".",
                                           "0",
                                           "9",
                                           "'",
                                           "(",
                                           "é",
                                           "É",
                                           "ß",
                                           "ı",
                                           "İ",
                                           "ſ",
                                           "σ",
                                           "ς",
                                           "Σ",
                                           "ǅ",
                                           "ǆ",
                                           "森",
                                           "가",
                                           "𠮷",
                                           "\xEE\x80\x80",
                                           "ｚ",
                                           "Ω",
                                           "ω",
                                           "µ"};
  const std::vector<std::string> extensions = {".png", ".PNG", ".jpg", ".xms", ".XMA", ".anm", ".txt"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    for (std::size_t k = random() % 5; k > 0; --k) name += pieces[random() % pieces.size()];
    // Unique whatever the case, and so are the variable names: the last '~' is followed by i.
    names.push_back(name + "~" + std::to_string(i) + extensions[random() % extensions.size()]);
  }
  return names;
}

std::string withoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

TEST(Order, WindowsAndLinuxBuildsWriteTheSameClass) {
  if (!windowsTool()) GTEST_SKIP() << "compares the Windows build under Wine with the Linux build";
  std::mt19937 random(2024);
  for (int folder = 0; folder < 4; ++folder) {
    SCOPED_TRACE(folder);
    ScopedTempDir tmp;
    const std::string world = tmp.path + "/game/src/world";
    const std::string forest = world + "/forest";
    makeDirs(forest);
    for (const std::string& name : randomNames(random, 150)) writeFile(forest + "/" + name, "x");
    const RunResult windows = runTool(forest);
    ASSERT_EQ(windows.status, 0) << windows.err;
    const std::string windowsClass = readFile(world + "/xForest.as");
    // Either build takes the other's class for up to date: the Linux one writes its own afresh.
    std::filesystem::remove(world + "/xForest.as");
    const RunResult linux = runHostTool(forest);
    ASSERT_EQ(linux.status, 0) << linux.err;
    EXPECT_EQ(withoutCr(windowsClass), readFile(world + "/xForest.as"));
    // Windows lists in the class's order.
    const std::vector<std::string> listed = tracedNames(windows.out);
    EXPECT_EQ(listed, sorted(listed));
  }
}

// The working directory of a Windows process keeps the case typed in `cd`;
// the class, its package and its file take the folders' real names.
TEST(Order, WindowsFolderEnteredInAnotherCase) {
  if (!windowsTool()) GTEST_SKIP() << "only Windows keeps the case typed in cd";
  const Scene scene({"wolf.anm"});
  const std::string typed = toolPath(scene.tmp.path + "/game/src/WORLD/FOREST");
  // cmd enters the folder as Windows does: changing folder on Linux would hand Wine the real case.
  const RunResult run = runInWindowsShell(scene.forest, "cd /d " + typed + " && %EMBEDGEN%");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "The current working directory is " + toolPath(scene.forest) + " ");
  EXPECT_EQ(listFolder(scene.world), (std::vector<std::string>{"forest", "xForest.as"}));
  const std::string classFile = readFile(scene.classPath);
  EXPECT_NE(classFile.find("package  world { "), std::string::npos) << classFile;
  EXPECT_NE(classFile.find("public class xForest { "), std::string::npos);
}

}  // namespace
}  // namespace embedgen::test
