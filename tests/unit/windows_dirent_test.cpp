#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/dir_reader.h"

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
    std::string spelled;  // empty where the name cannot be handed over
  } cases[] = {
      {CP_UTF8, L"\u00C4pfel.png", "\xC3\x84pfel.png"},
      {CP_UTF8, L"\U00020BB7.xma", "\xF0\xA0\xAE\xB7.xma"},  // a surrogate pair
      // 300 and 777 bytes: the narrow find data holds 259 and would cut them short.
      {CP_UTF8, repeated(L"\u68EE", 100), repeated("\xE6\xA3\xAE", 100)},
      {CP_UTF8, repeated(L"\u68EE", 259), repeated("\xE6\xA3\xAE", 259)},
      {CP_UTF8, L"a\xD800.png", ""},  // a lone surrogate half, which no UTF-8 spells
      {1252, L"\u00C4pfel.png", "\xC4pfel.png"},
      {1252, L"\u68EE.png", ""},    // not "?.png"
      {1252, L"\u0141ad.png", ""},  // not the look-alike "Lad.png"
      {932, L"\u68EE.png", "\x90\x58.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + std::to_string(c.name.size()) + " units");
    dirent entry{};
    const int error = spellName(c.codePage, c.name.c_str(), entry);
    EXPECT_EQ(error, c.spelled.empty() ? EILSEQ : 0);
    EXPECT_EQ(std::string(entry.d_name), c.spelled);
  }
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
