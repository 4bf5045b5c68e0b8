#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/windows/dirent.h"
#include "platform/platform.h"
#include "platform/windows/wide_names.h"

namespace embedgen {
namespace {

std::string freshFolder() {
  char base[MAX_PATH + 1];
  GetTempPathA(sizeof base, base);
  std::string path = std::string(base) + "embedgen-dirent-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(GetTickCount64());
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

void touch(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
}

// Every entry's name, and whether the reader calls it a folder.
std::vector<std::pair<std::string, bool>> listing(const std::string& path) {
  std::vector<std::pair<std::string, bool>> entries;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = readdir(dir)) {
    entries.emplace_back(entry->d_name, entryInfo(dir, entry).type == EntryType::folder);
  }
  EXPECT_EQ(readdir(dir), nullptr) << "the ended search stays ended";
  EXPECT_EQ(closedir(dir), 0);
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(WindowsDirectoryReader, ListsEveryEntryAndTellsFolders) {
  const std::string folder = freshFolder();
  touch(folder + "\\Tree.PNG");
  CreateDirectoryA((folder + "\\maps.xms").c_str(), nullptr);
  const std::vector<std::pair<std::string, bool>> expected{
      {".", true}, {"..", true}, {"Tree.PNG", false}, {"maps.xms", true}};
  EXPECT_EQ(listing(folder), expected);
  EXPECT_EQ(listing(folder + "\\"), expected) << "a trailing separator is not doubled";
  EXPECT_EQ(opendir((folder + "\\missing").c_str()), nullptr);
  DeleteFileA((folder + "\\Tree.PNG").c_str());
  RemoveDirectoryA((folder + "\\maps.xms").c_str());
  RemoveDirectoryA(folder.c_str());
}

std::wstring repeated(const std::wstring& text, int times) {
  std::wstring out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(WindowsDirectoryReader, SpellsNamesWholeOrNotAtAll) {
  const struct {
    unsigned codePage;
    std::wstring name;
    std::string spelled;      // empty where the name cannot be handed over
    bool writtenOut = false;  // lone surrogate halves written out as \uXXXX
  } cases[] = {
      {CP_UTF8, L"\u00C4pfel.png", "\xC3\x84pfel.png"},
      {CP_UTF8, L"\U00020BB7.xma", "\xF0\xA0\xAE\xB7.xma"},  // a surrogate pair
      // 300 and 777 bytes: the narrow find data holds 259 and would cut them short.
      {CP_UTF8, repeated(L"\u68EE", 100), repeated("\xE6\xA3\xAE", 100)},
      {CP_UTF8, repeated(L"\u68EE", 259), repeated("\xE6\xA3\xAE", 259)},
      // Lone halves, which no UTF-8 spells: a pair the wrong way round is two.
      {CP_UTF8, L"a\xD800.png", "a\\uD800.png", true},
      {CP_UTF8, L"\xDC00\xD800.xma", "\\uDC00\\uD800.xma", true},
      {CP_UTF8, L"\U00020BB7\xDFFF\u00C4.png", "\xF0\xA0\xAE\xB7\\uDFFF\xC3\x84.png", true},
      {CP_UTF8, repeated(L"\xDBFF", 259), repeated("\\uDBFF", 259), true},  // 1554 bytes
      {1252, L"\u00C4pfel.png", "\xC4pfel.png"},
      {1252, L"\u68EE.png", ""},    // not "?.png"
      {1252, L"\u0141ad.png", ""},  // not the look-alike "Lad.png"
      {1252, L"\u00C4\xD800.png", "\xC4\\uD800.png", true},
      {1252, L"\u68EE\xD800.png", "", true},
      {932, L"\u68EE.png", "\x90\x58.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + std::to_string(c.name.size()) + " units");
    dirent entry{};
    entry.writtenOut = !c.writtenOut;  // the last entry's, which must not stick
    const int error = spellName(c.codePage, c.name.c_str(), entry);
    EXPECT_EQ(error, c.spelled.empty() ? EILSEQ : 0);
    EXPECT_EQ(std::string(entry.d_name), c.spelled);
    if (!c.spelled.empty()) {
      EXPECT_EQ(entry.writtenOut, c.writtenOut);
    }
  }
}

// A file that no UTF-8 names exactly would be embedded by a name that leads
// nowhere; a folder is left out whatever its name. Wine makes no name with a
// lone surrogate half, so the reader's mark stands in for one; a U+FFFD of a
// name's own leads back to it.
TEST(WindowsDirectoryReader, RefusesFilesThatNoUtf8Names) {
  const std::string folder = freshFolder();
  const std::vector<std::string> files{"Tree.png", "d\xEF\xBF\xBD.png"};
  for (const std::string& file : files) touch(folder + "\\" + file);
  CreateDirectoryA((folder + "\\maps.png").c_str(), nullptr);
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(dir, nullptr);
  int seen = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    SCOPED_TRACE(name);
    ++seen;
    const bool file = name != "maps.png";
    EXPECT_EQ(entryInfo(dir, entry).type, file ? EntryType::file : EntryType::folder);
    entry->writtenOut = true;
    const EntryInfo marked = entryInfo(dir, entry);
    EXPECT_EQ(marked.type, file ? EntryType::unreachable : EntryType::folder);
    if (file) {
      EXPECT_EQ(marked.error, EILSEQ);
    }
  }
  closedir(dir);
  EXPECT_EQ(seen, 3);
  for (const std::string& file : files) DeleteFileA((folder + "\\" + file).c_str());
  RemoveDirectoryA((folder + "\\maps.png").c_str());
  RemoveDirectoryA(folder.c_str());
}

std::string systemUtf8(const std::wstring& text) {
  std::string out(text.size() * 3, '\0');
  out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                                          static_cast<int>(text.size()), out.data(),
                                                          static_cast<int>(out.size()), nullptr, nullptr)));
  return out;
}

// Every path the run names passes through this: text as the system spells it
// in UTF-8, and a lone half as WTF-8 does, where the system would fail.
TEST(WindowsPaths, Utf8OfSpellsLoneHalvesAsWtf8) {
  const std::wstring valid = L"a\x7F\x80\x7FF\x800\xD7FF\xE000\xFFFD\xFFFF\U00010000\U0010FFFF";
  EXPECT_EQ(utf8Of(valid), systemUtf8(valid));
  EXPECT_EQ(utf8Of(L"\xDFFF\xD800"), "\xED\xBF\xBF\xED\xA0\x80");  // a pair the wrong way round
  EXPECT_EQ(utf8Of(L"\xDBFFz"), "\xED\xAF\xBFz");
}

// A path that UTF-8 does not carry over exactly is refused, named as a user can
// find it: lone halves written out, U+FFFD as the system shows it.
TEST(WindowsPaths, RefusedWhereUtf8DoesNotCarryThemOver) {
  const std::string base = freshFolder();
  const std::wstring wideBase(base.begin(), base.end());  // the temporary folder's path is ASCII
  ASSERT_NE(CreateDirectoryW((wideBase + L"\\w\xFFFDrld").c_str(), nullptr), 0);
  const struct {
    std::wstring path;
    std::string named;  // empty where the path is taken
  } cases[] = {
      {wideBase, ""},
      {wideBase + L"\\w\xFFFDrld", ""},
      {wideBase + L"\\W\xFFFDRLD", ""},  // as typed in another case
      {wideBase + L"\\g\xFFFDne\\forest", base + "\\g\xEF\xBF\xBDne\\forest"},
      {L"C:\\games\\w\xD800rld\\forest", "C:\\games\\w\\uD800rld\\forest"},
      {L"C:\\\xDC00\xD800\\\U00020BB7", "C:\\\\uDC00\\uD800\\\xF0\xA0\xAE\xB7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const std::optional<Failure> refusal = pathRefusal("folder", utf8Of(c.path));
    if (c.named.empty()) {
      EXPECT_FALSE(refusal) << refusal->what;
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->what, "folder \"" + c.named + "\"");
    }
  }
  RemoveDirectoryW((wideBase + L"\\w\xFFFDrld").c_str());
  RemoveDirectoryA(base.c_str());
}

// Every test program carries the tool's manifest, and the system must honour it.
TEST(WindowsDirectoryReader, ListsNamesBeyondAsciiInUtf8) {
  ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest's code page is not in force";
  const std::string world = freshFolder() + "\\w\xC3\xB6rld";
  const std::string forest = world + "\\\xE6\xA3\xAE";
  ASSERT_NE(CreateDirectoryA(world.c_str(), nullptr), 0);
  ASSERT_NE(CreateDirectoryA(forest.c_str(), nullptr), 0);
  // The longest name a Linux file system takes under Wine: 85 characters in 255 bytes.
  const std::vector<std::string> files{"\xC3\x84pfel.png", "\xF0\xA0\xAE\xB7.xma",
                                       repeated("\xE6\xA3\xAE", 85)};
  for (const std::string& file : files) touch(forest + "\\" + file);
  std::vector<std::pair<std::string, bool>> expected{{".", true}, {"..", true}};
  for (const std::string& file : files) expected.emplace_back(file, false);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(forest), expected);
  for (const std::string& file : files) DeleteFileA((forest + "\\" + file).c_str());
  RemoveDirectoryA(forest.c_str());
  RemoveDirectoryA(world.c_str());
}

// A link is what it leads to, and one that leads nowhere is no file. Wine
// makes no links of its own and lists none that leads nowhere: it shows a
// Linux link to a folder as a reparse point, which the build makes beside
// the tests (EMBEDGEN_LINK_FOLDER), and the folder is removed once listed.
TEST(WindowsDirectoryReader, LinkIsWhatItLeadsTo) {
  const char* linkFolder = std::getenv("EMBEDGEN_LINK_FOLDER");
  if (linkFolder == nullptr) GTEST_SKIP() << "no folder with a link to a folder named";
  const std::string target = std::string(linkFolder) + "\\target";
  CreateDirectoryA(target.c_str(), nullptr);  // a run before this one removed it
  DIR* dir = opendir(linkFolder);
  ASSERT_NE(dir, nullptr);
  const dirent* entry = readdir(dir);
  while (entry != nullptr && std::string(entry->d_name) != "ghost.png") entry = readdir(dir);
  ASSERT_NE(entry, nullptr) << "the link is listed";
  EXPECT_EQ(entryInfo(dir, entry).type, EntryType::folder);
  ASSERT_NE(RemoveDirectoryA(target.c_str()), 0);
  EXPECT_EQ(entryInfo(dir, entry).type, EntryType::linkToNothing);
  closedir(dir);
}

}  // namespace
}  // namespace embedgen
