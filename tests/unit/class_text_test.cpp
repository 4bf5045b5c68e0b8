#include <gtest/gtest.h>

#include <cstdlib>

#include "classgen/classgen.h"
#include "support/names.h"
#include "test_support.h"

namespace embedgen {
namespace {

using test::classText;
using test::nameListOf;

using Names = std::initializer_list<std::string_view>;

// In the order that a scan puts them in, so that the golden files hold what a run writes.
AssetCatalogue catalogueOf(Names pics, Names sprites, Names anims, Names creatures) {
  AssetCatalogue catalogue{{nameListOf(pics), nameListOf(sprites), nameListOf(anims), nameListOf(creatures)}};
  sortCatalogue(catalogue);
  return catalogue;
}

// Compares with a committed file byte for byte. After a deliberate change of
// the generated text, run the tests with EMBEDGEN_REGENERATE=1 and review the diff.
void expectGolden(const std::string& fileName, const std::string& text) {
  const std::string path = std::string(EMBEDGEN_FIXTURES) + "/golden/" + fileName;
  if (std::getenv("EMBEDGEN_REGENERATE") != nullptr) test::writeFile(path, text);
  EXPECT_EQ(text, test::readFile(path))
      << "The generated class differs from " << path << ".\nIf the format changed on purpose, "
      << "regenerate it with EMBEDGEN_REGENERATE=1 ctest --preset default -L unit, and review git diff.";
}

TEST(ClassText, ForestExampleMatchesGolden) {
  const AssetCatalogue catalogue =
      catalogueOf({"Tree.PNG", "sky.jpg"}, {"leaves.xms"}, {"bird.xma"}, {"wolf.anm"});
  expectGolden("xForest.as", classText(catalogue, {"forest", "world", "xForest"}));
}

// Names as real asset folders hold them: each file name stands unchanged in its
// Embed source and key, and the variable names hold '_' where an identifier cannot
// hold the character.
TEST(ClassText, RealWorldNamesMatchGolden) {
  const AssetCatalogue catalogue = catalogueOf(
      {"Icon-App-20x20@1x.png", "Icon-App-29x29@2x-1.png", "tree (1).png",
       "a\xC2\xA0"
       "b.png",
       "star\xE2\x98\x85.png", "it's.png", "\xC3\x84pfel.png", "\xE6\xA3\xAE.jpg", "e\xCC\x81t\xC3\xA9.PNG"},
      {"my tree.xms"}, {"hero-walk.xma"}, {"+plus,comma;semi=eq!&amp#~.anm", "\xCE\xA9mega.anm"});
  expectGolden("xIcons.as", classText(catalogue, {"icons", "ui", "xIcons"}));
}

TEST(ClassText, EmptyCatalogueKeepsEveryFixedPart) {
  expectGolden("xItems.as", classText({}, {"items", "src", "xItems"}));
}

TEST(ClassText, PackageLine) {
  const struct {
    std::string parentName;
    std::string line;
  } cases[] = {
      {"src", "package  { \n"},
      {"Src", "package  Src { \n"},
      {"", "package   { \n"},
      {"world", "package  world { \n"},
  };
  for (const auto& c : cases) {
    const std::string text = classText({}, {"d", c.parentName, "xD"});
    EXPECT_NE(text.find("\n \n" + c.line + " \npublic class xD { \n"), std::string::npos)
        << "parent: " << c.parentName;
  }
}

TEST(ClassText, RootFolderGivesSlashPrefix) {
  const std::string text = classText(catalogueOf({"a.png"}, {}, {}, {}), {"", "", "x"});
  EXPECT_NE(text.find("[Embed(source = \"/a.png\")] private static var embed_a_png:Class; "),
            std::string::npos);
  EXPECT_NE(text.find("     gfx.addPic(\"a.png\", embed_a_png ); \n"), std::string::npos);
}

}  // namespace
}  // namespace embedgen
