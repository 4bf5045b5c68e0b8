#include <gtest/gtest.h>

#include <vector>

#include "classgen/as3_names.h"
#include "classgen/classgen.h"
#include "refusal/refusal.h"
#include "support/names.h"
#include "util/sip_hash.h"

namespace embedgen {
namespace {

using test::nameListOf;

std::vector<std::string> culprits(const AssetCatalogue& catalogue, const ClassNames& names) {
  std::vector<std::string> whats;
  for (const Failure& failure : checkNames(catalogue, names)) whats.push_back(failure.what);
  return whats;
}

AssetCatalogue catalogueWith(AssetKind kind, std::initializer_list<std::string_view> names) {
  AssetCatalogue catalogue;
  namesOf(catalogue, kind) = nameListOf(names);
  return catalogue;
}

const ClassNames forest{"forest", "world", "xForest"};

// The variable name is identifierOf(name) with each code point that an
// identifier cannot hold turned into one '_'; an empty variable means refused.
TEST(NameCheck, VariableNamesKeptReplacedOrRefused) {
  const struct {
    AssetKind kind;
    std::string name;
    std::string variable;
  } cases[] = {
      // Identifier characters and dots: the variable name is identifierOf(name).
      {AssetKind::pic, "Tree.PNG", "Tree_PNG"},
      {AssetKind::pic, "3d_tree.png", "3d_tree_png"},
      {AssetKind::pic, "a.b.c.png", "a_b_c_png"},
      {AssetKind::sprite, "$cash.xms", "$cash_xms"},
      {AssetKind::pic, "\xC3\x84pfel.png", "\xC3\x84pfel_png"},  // Lu
      {AssetKind::pic, "\xCE\xA9mega.png", "\xCE\xA9mega_png"},  // Lu
      {AssetKind::pic, "e\xCC\x81t.png", "e\xCC\x81t_png"},      // Mn
      {AssetKind::pic, "x\xD9\xA3.png", "x\xD9\xA3_png"},        // Nd
      {AssetKind::pic,
       "a\xE2\x80\xBF"
       "b.png",
       "a\xE2\x80\xBF"
       "b_png"},                                                 // Pc
      {AssetKind::pic, "\xC7\x85x.png", "\xC7\x85x_png"},        // Lt
      {AssetKind::pic, "\xE2\x85\xBB.png", "\xE2\x85\xBB_png"},  // Nl
      {AssetKind::pic, "\xE6\xA3\xAE.png", "\xE6\xA3\xAE_png"},  // Lo
      // One '_' for each code point that an identifier cannot hold.
      {AssetKind::pic, "my tree.png", "my_tree_png"},
      {AssetKind::anim, "tree-01.xma", "tree_01_xma"},
      {AssetKind::pic, "tree (1).png", "tree__1__png"},
      {AssetKind::pic, "Icon-App-20x20@1x.png", "Icon_App_20x20_1x_png"},
      {AssetKind::pic, "it's.png", "it_s_png"},
      {AssetKind::creature, "+plus,comma;semi=eq!&amp#~.anm", "_plus_comma_semi_eq__amp___anm"},
      {AssetKind::pic,
       "a\xC2\xA0"
       "b.png",
       "a_b_png"},  // no-break space
      {AssetKind::pic,
       "a\xC2\xB7"
       "b.png",
       "a_b_png"},                                            // middle dot, Po
      {AssetKind::pic, "star\xE2\x98\x85.png", "star__png"},  // So
      {AssetKind::pic, "\xF0\x9F\x98\x80.png", "__png"},      // emoji, four bytes
      // After a character of several bytes turned into one '_', the rest moves down.
      {AssetKind::pic, "\xF0\x9F\x98\x80\xC3\xA9\xE6\xA3\xAE.png", "_\xC3\xA9\xE6\xA3\xAE_png"},
      {AssetKind::sprite, "\xE2\x98\x85\xE6\xA3\xAE\xE2\x98\x85\xC3\xA9.xms", "_\xE6\xA3\xAE_\xC3\xA9_xms"},
      {AssetKind::pic,
       "\xF0\x9D\x92\x9C"
       "b.png",
       "_b_png"},  // Lu beyond U+FFFF: the compiler may read it as two halves
      {AssetKind::pic,
       "a\xE2\x80\x8D"
       "b.png",
       "a_b_png"},  // zero-width joiner, Cf
      {AssetKind::pic,
       "\xE2\xB0\xAF"
       "a.png",
       "_a_png"},  // Lu of Unicode 14: the compiler rejects it
      {AssetKind::pic,
       "\xF0\x9E\x80\xB0"
       "a.png",
       "_a_png"},  // Lm of Unicode 15
      // Refused: the string literal cannot hold the name, or the compiler cannot embed it.
      {AssetKind::pic, "a,b.jpeg", ""},
      {AssetKind::pic, "say\"hi\".png", ""},
      {AssetKind::pic, "back\\slash.png", ""},
      {AssetKind::creature, "tab\tbed.anm", ""},
      {AssetKind::pic, "line\nfeed.png", ""},
      {AssetKind::pic, "del\x7f.png", ""},
      {AssetKind::pic, "c1\xC2\x85.png", ""},  // a control character above ASCII
      {AssetKind::pic,
       "a\xE2\x80\xA8"
       "b.png",
       ""},  // line separator
      {AssetKind::pic,
       "a\xE2\x80\xA9"
       "b.png",
       ""},                                 // paragraph separator
      {AssetKind::pic, "caf\xE9.png", ""},  // Latin-1, not UTF-8
      {AssetKind::pic, "\xFF.png", ""},
      {AssetKind::pic, "\xC0\xAF.png", ""},          // overlong '/'
      {AssetKind::pic, "\xED\xA0\x80.png", ""},      // a surrogate
      {AssetKind::pic, "\xF4\x90\x80\x80.png", ""},  // beyond U+10FFFF
      {AssetKind::pic, "cut\xE2\x98.png", ""},       // a sequence cut short
      {AssetKind::sprite, "cut\xE2\x98", ""},
      // An overlong form spells a character in more bytes than UTF-8 allows:
      // taken for that character, it would pass, and the class would hold
      // bytes that no compiler reads so. 'A' and the last code point of each
      // shorter length, in two, three and four bytes.
      {AssetKind::pic, "\xC1\x81.png", ""},
      {AssetKind::pic, "\xC1\xBF.png", ""},
      {AssetKind::pic, "\xE0\x81\x81.png", ""},
      {AssetKind::pic, "\xE0\x9F\xBF.png", ""},
      {AssetKind::pic, "\xF0\x80\x81\x81.png", ""},
      {AssetKind::pic, "\xF0\x8F\xBF\xBF.png", ""},
      // Surrogates, alone or paired as CESU-8 spells U+1F600, and code points
      // past U+10FFFF, in four bytes or more.
      {AssetKind::pic, "\xED\xBF\xBF.png", ""},
      {AssetKind::pic, "\xED\xA0\xBD\xED\xB8\x80.png", ""},
      {AssetKind::pic, "\xF5\x80\x80\x80.png", ""},
      {AssetKind::pic, "\xF7\xBF\xBF\xBF.png", ""},
      {AssetKind::pic, "\xF8\x88\x80\x80\x80.png", ""},
      // Just inside: the first code point of three and four bytes, those
      // beside the surrogates and the last one.
      {AssetKind::pic, "\xE0\xA0\x80.png", "\xE0\xA0\x80_png"},  // U+0800, Lo
      {AssetKind::pic, "\xF0\x90\x80\x80.png", "__png"},
      {AssetKind::pic, "\xED\x9F\xBF.png", "__png"},
      {AssetKind::pic, "\xEE\x80\x80.png", "__png"},
      {AssetKind::pic, "\xF4\x8F\xBF\xBF.png", "__png"},
      {AssetKind::pic, "photopng", ""},  // the compiler picks the decoder by ".png"
      {AssetKind::pic, "photo_jpg", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto whats = culprits(catalogueWith(c.kind, {c.name}), forest);
    if (c.variable.empty()) {
      EXPECT_EQ(whats, std::vector<std::string>{"\"" + c.name + "\""});
    } else {
      EXPECT_TRUE(whats.empty());
      EXPECT_EQ(variableNameOf(c.name), c.variable);
    }
  }
}

// The bytes a variable name keeps are found eight at a time: each byte value
// at each place of a word, after bytes of every kind that is kept, must stop
// the run of kept bytes exactly where the byte table says.
TEST(NameCheck, KeptBytesFoundAsTheTableSays) {
  const std::string kept = "aZ09_$zA";
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text;
      for (std::size_t i = 0; i < 24; ++i) text += kept[i % kept.size()];
      text[at] = static_cast<char>(byte);
      const bool keeps = variableByteOf(text[at]) == text[at];
      EXPECT_EQ(keptPrefix(text), keeps ? text.size() : at) << "byte " << byte << " at " << at;
    }
  }
}

TEST(NameCheck, SharedIdentifiersNameEveryHolder) {
  AssetCatalogue catalogue = catalogueWith(AssetKind::pic, {"a.b.c.png", "ok.png", "a_b.c.png", "a.b_c.png"});
  namesOf(catalogue, AssetKind::sprite) = nameListOf({"x.y.xms", "x_y.xms"});
  const std::vector<Failure> failures = checkNames(catalogue, forest);
  ASSERT_EQ(failures.size(), 2u);
  for (const char* name : {"\"a.b.c.png\"", "\"a_b.c.png\"", "\"a.b_c.png\""}) {
    EXPECT_NE(failures[0].what.find(name), std::string::npos) << name;
  }
  EXPECT_NE(failures[0].why.find("embed_a_b_c_png"), std::string::npos);
  EXPECT_NE(failures[1].what.find("\"x.y.xms\" and \"x_y.xms\""), std::string::npos);
}

// Replaced characters make new clashes, between ASCII names and others alike.
// A name refused for its own characters is not named again in a clash.
TEST(NameCheck, ReplacedCharactersClash) {
  const struct {
    std::initializer_list<std::string_view> names;
    std::string what;
    std::string why;
  } cases[] = {
      {{"a-b.png", "a_b.png"},
       "\"a-b.png\" and \"a_b.png\"",
       "both give the variable name embed_a_b_png: rename one"},
      {{"\xE2\x98\x85"
        "a.png",
        "\xE2\x98\x86"
        "a.png",
        "_a.png"},
       "\"\xE2\x98\x85"
       "a.png\" and \"\xE2\x98\x86"
       "a.png\" and \"_a.png\"",
       "all give the variable name embed__a_png: rename all but one"},
      {{"\xC3\xA9.png", "\xC3\xA9-.png", "\xC3\xA9_.png"},
       "\"\xC3\xA9-.png\" and \"\xC3\xA9_.png\"",
       "both give the variable name embed_\xC3\xA9__png: rename one"},
      {{"\x7F.png", "\xC2\x85.png", "-.png", "_.png"},
       "\"-.png\" and \"_.png\"",
       "both give the variable name embed___png: rename one"},
      // Longer than a word of the hash, beyond ASCII or not.
      {{"walk_cycle_left\xE2\x98\x85"
        "01.png",
        "walk_cycle_left_01.png"},
       "\"walk_cycle_left\xE2\x98\x85"
       "01.png\" and \"walk_cycle_left_01.png\"",
       "both give the variable name embed_walk_cycle_left_01_png: rename one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Failure> failures = checkNames(catalogueWith(AssetKind::pic, c.names), forest);
    std::erase_if(failures,
                  [](const Failure& f) { return f.why.find("variable name") == std::string::npos; });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].what, c.what);
    EXPECT_EQ(failures[0].why, c.why);
  }
  // Names that change in one byte only: at the extension's dot and not, or
  // elsewhere in both.
  for (const std::vector<std::string_view>& pair :
       {std::vector<std::string_view>{"a.xms", "b.xms", "a_xms"}, {"a.bcxms", "b.xms", "a-bcxms"}}) {
    const std::vector<Failure> failures =
        checkNames(catalogueWith(AssetKind::sprite, {pair[0], pair[1], pair[2]}), forest);
    ASSERT_EQ(failures.size(), 1u) << pair[0];
    EXPECT_EQ(failures[0].what, quoted(pair[0]) + " and " + quoted(pair[2]));
  }
  // A name listed twice, by a folder that changed while it was listed, would
  // be declared twice.
  const std::vector<Failure> twice =
      checkNames(catalogueWith(AssetKind::pic, {"asset_1.png", "asset_2.png", "asset_2.png"}), forest);
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].what, "\"asset_2.png\"");
  EXPECT_EQ(twice[0].why, "listed twice, as the folder changed while it was listed: run embedgen again");
  // Two names refused for their characters would share a variable name: only
  // their own faults are named.
  EXPECT_EQ(culprits(catalogueWith(AssetKind::pic, {"\x7F.png", "\xC2\x85.png"}), forest),
            (std::vector<std::string>{"\"\x7F.png\"", "\"\xC2\x85.png\""}));
}

// A byte that breaks the string literal is named wherever it stands; among
// the characters beyond ASCII, the first fault.
TEST(NameCheck, FirstFaultOfANameIsNamed) {
  const std::string breaks =
      "a double quote, backslash or control character in the name would break its string literal";
  const std::string notUtf8 = "the name is not valid UTF-8, the text that the class file holds";
  const std::string separator =
      "a line or paragraph separator (U+2028, U+2029) in the name would end its string literal";
  const struct {
    std::string name;
    std::string why;
  } cases[] = {
      {"\xFF\".png", breaks},       {"\xE2\x80\xA8\x01.png", breaks},    {"\xE9\xC2\x85.png", notUtf8},
      {"\xC2\x85\xE9.png", breaks}, {"\xE2\x80\xA9\xFF.png", separator},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Failure> failures = checkNames(catalogueWith(AssetKind::pic, {c.name}), forest);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].why, c.why);
  }
}

// The published test vector of SipHash-2-4: key 00..0f, message 00..0e, fed
// byte by byte and in words of bytes that start on and off a word's boundary.
TEST(NameCheck, SipHashMatchesTheReference) {
  const std::vector<std::vector<unsigned>> splits = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {8, 7}, {3, 8, 4}, {7, 2, 6}, {0, 8, 0, 7}};
  for (const auto& counts : splits) {
    SCOPED_TRACE(::testing::PrintToString(counts));
    SipHash hash = sipHashStart(0x0706050403020100u, 0x0f0e0d0c0b0a0908u);
    unsigned next = 0;  // the message's bytes are 0, 1, 2, ...
    for (unsigned count : counts) {
      std::uint64_t word = 0;
      for (unsigned i = 0; i < count; ++i, ++next) word |= std::uint64_t{next} << (8 * i);
      sipAddWord<2>(hash, word, count);
    }
    EXPECT_EQ((sipFinish<2, 4>(hash)), 0xa129ca6149be45e5u);
  }
}

TEST(NameCheck, ClassAndPackageNames) {
  const struct {
    std::string dirName;
    std::string parentName;
    bool accepted;
  } cases[] = {
      {"forest", "world", true},
      {"3d", "world", true},    // class x3d
      {"forest", "src", true},  // no package
      {"forest", "", true},     // no package either
      {"forest", "Src", true},
      {"", "C:", false},
      {"my level", "world", false},
      {"my.level", "world", false},
      {"forest", "my world", false},
      {"forest", "2world", false},
      {"forest", "class", false},
      {"forest", "package", false},
      {"forest", "import", false},
      {"forest", "include", false},
      {"forest", "each", true},  // a keyword only inside "for each"
      {"forest", "get", true},
      {"forest", "namespace", true},
      {"forest", "goto", false},
      // Names that the class text uses: gfx would hide initData's parameter
      // and the class's own name the class; the others stay what they are.
      {"forest", "gfx", false},
      {"forest", "xForest", false},
      {"forest", "Gfx", true},
      {"forest", "gfxLoad", true},
      {"forest", "Class", true},
      {"forest", "initData", true},
      {"forest", "embed_Tree_PNG", true},
      {"forest", "xforest", true},
      {"woods", "xForest", true},
      {"forest", "abstract", false},  // reserved for the future
      {"forest", "to", false},
      {"forest", "volatile", false},
      // A letter, '_' or '$' first; marks, digits and connectors after it.
      {"forest", "\xCE\xA9mega", true},
      {"forest", "_x", true},
      {"forest", "$x", true},
      {"forest", "x\xCC\x81", true},
      {"forest", "\xCC\x81x", false},
      {"forest", "x\xD9\xA3", true},
      {"forest", "\xD9\xA3x", false},
      {"forest", "x\xE2\x80\xBF", true},
      {"forest", "\xE2\x80\xBFx", false},
      {"forest", "\xE2\x85\xBB", true},
      {"forest",
       "a\xC2\xB7"
       "b",
       false},
      {"forest", "\xE2\xB0\xAF", false},  // Unicode 14
      {"forest", "caf\xE9", false},
      {"\xFF", "world", false},
      {"\xC3\xA9t\xC3\xA9", "world", true},
      {"\xCC\x81", "world", true},  // the class name starts with x
      {"my-level", "world", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dirName + " in " + c.parentName);
    const ClassNames names{c.dirName, c.parentName, c.dirName == "forest" ? "xForest" : "x" + c.dirName};
    const std::vector<Failure> failures = checkNames({}, names);
    EXPECT_EQ(failures.empty(), c.accepted);
    // Every refusal says what to do about it.
    for (const Failure& failure : failures) EXPECT_NE(failure.why.find(": rename "), std::string::npos);
  }
}

// Under a source root, the package has several names, each checked.
TEST(NameCheck, DottedPackages) {
  const struct {
    std::string package;
    bool accepted;
  } cases[] = {
      {"org.flixel", true},
      {"", true},  // the top-level package
      {"world", true},
      {"org.2d", false},
      {"org.class", false},
      {"org.my world", false},
      {"import.assets", false},
      // Tried in a game: only a package that reads as a call of the class text
      // or of the game breaks it; gfx or the class's name among several is fine.
      {"gfx", false},
      {"xForest", false},
      {"gfx.ui", true},
      {"xForest.ui", true},
      {"org.gfx", true},
      {"org.xForest", true},
      {"gfx.addPic", false},
      {"gfx.addSprite", false},
      {"gfx.addAnim", false},
      {"gfx.addCreature", false},
      {"gfx.addPic.x", true},
      {"xForest.initData", false},
      {"org.xForest.initData", true},
      {"org..x", false},
      {"gfxLoad.ui", true},
      {"Src.world", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    const ClassNames names{"forest", "parent", "xForest", c.package};
    const std::vector<Failure> failures = checkNames({}, names);
    EXPECT_EQ(failures.empty(), c.accepted);
    for (const Failure& failure : failures) EXPECT_EQ(failure.what, "package \"" + c.package + "\"");
  }
}

}  // namespace
}  // namespace embedgen
