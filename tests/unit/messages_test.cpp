#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/messages.h"

namespace embedgen {
namespace {

NameList namesOf(const std::vector<std::string>& names) {
  NameList list;
  for (const std::string& name : names) appendName(list, name);
  return list;
}

// A game loads one scale of its pictures: folders that differ only by one share
// their names by design. Other folders that share names get one line a pair.
TEST(SharedPictures, OneLineForEachPairThatIsNoScaleOfTheOther) {
  const std::string why = ": a loader that keeps pictures by name keeps one of each";
  const struct {
    std::vector<std::string> folders;  // full paths, each of which registers the same two pictures
    std::vector<std::string> lines;
  } cases[] = {
      {{"/g/textures/1x", "/g/textures/2x"}, {}},
      {{"/g/textures/1x", "/g/textures/1.5x", "/g/textures/4x"}, {}},
      {{"/g/atlas", "/g/atlas@2x"}, {}},
      {{"/g/res/mipmap-ldpi", "/g/res/mipmap-hdpi", "/g/res/mipmap-XXXHDPI"}, {}},
      {{"/g/sd/ui", "/g/hd/ui"}, {}},
      {{"C:\\g\\ui_x2", "C:\\g\\ui"}, {}},
      {{"/g/world/forest", "/g/world/cave"},
       {"\"world/forest\" and \"world/cave\" register 2 of the same picture names (\"sky.png\", "
        "\"tree.png\")"}},
      // A scale beside an unrelated folder: each pair is said once.
      {{"/g/textures/1x", "/g/textures/2x", "/g/icons"},
       {"\"textures/1x\" and \"icons\" register 2 of the same picture names (\"sky.png\", \"tree.png\")",
        "\"textures/2x\" and \"icons\" register 2 of the same picture names (\"sky.png\", \"tree.png\")"}},
      // A scale word only in part of a name is no scale.
      {{"/g/box", "/g/xbox"},
       {"\"box\" and \"xbox\" register 2 of the same picture names (\"sky.png\", \"tree.png\")"}},
      {{"/g/textures/1x", "/g/sounds/2x"},
       {"\"textures/1x\" and \"sounds/2x\" register 2 of the same picture names (\"sky.png\", "
        "\"tree.png\")"}},
  };
  const NameList pictures = namesOf({"sky.png", "tree.png"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folders.front() + " ... " + c.folders.back());
    std::vector<FolderPictures> folders;
    for (const std::string& full : c.folders) {
      folders.push_back({full, full.substr(full.find_first_of("/\\", 1) + 1), &pictures});
    }
    std::vector<std::string> lines;
    for (const Failure& warning : sharedPictureWarnings(folders)) lines.push_back(warning.what);
    EXPECT_EQ(lines, c.lines);
    for (const Failure& warning : sharedPictureWarnings(folders)) EXPECT_EQ(": " + warning.why, why);
  }
}

// Many shared names make one short line: ten named, the rest counted; one
// shared name is named alone; a folder that failed registers nothing.
TEST(SharedPictures, ShortLines) {
  std::vector<std::string> many;
  for (int i = 10; i < 90; ++i) many.push_back("p" + std::to_string(i) + ".png");
  const NameList first = namesOf(many);
  many.emplace_back("own.png");
  const NameList second = namesOf(many);
  const NameList one = namesOf({"p10.png", "mine.png"});
  const std::vector<Failure> lines =
      sharedPictureWarnings({{"/g/a", "a", &first}, {"/g/b", "b", &second}, {"/g/c", "c", nullptr}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(
      lines[0].what,
      "\"a\" and \"b\" register 80 of the same picture names (\"p10.png\", \"p11.png\", \"p12.png\", "
      "\"p13.png\", \"p14.png\", \"p15.png\", \"p16.png\", \"p17.png\", \"p18.png\", \"p19.png\", and 70 "
      "more)");
  const std::vector<Failure> single = sharedPictureWarnings({{"/g/a", "a", &first}, {"/g/d", "d", &one}});
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].what, "\"a\" and \"d\" register the same picture name \"p10.png\"");
  EXPECT_EQ(single[0].why, "a loader that keeps pictures by name keeps one of the two");

  // A name that every one of many folders registers: ten pairs said, the rest in one line.
  std::vector<FolderPictures> icons;
  const NameList icon = namesOf({"icon.png"});
  for (int i = 0; i < 300; ++i) icons.push_back({"/g/f" + std::to_string(i), "f" + std::to_string(i), &icon});
  const std::vector<Failure> capped = sharedPictureWarnings(icons);
  ASSERT_EQ(capped.size(), 11u);
  EXPECT_EQ(capped[10].what,
            "\"f0\" and \"f11\", and 44839 more pairs of folders, register some of the same picture names");
}

}  // namespace
}  // namespace embedgen
