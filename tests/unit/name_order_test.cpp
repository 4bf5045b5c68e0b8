#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "catalogue/catalogue.h"
#include "support/names.h"

namespace embedgen {
namespace {

using test::comparedOneByOne;
using test::inPositionOrder;
using test::sorted;

// Each row in the order NTFS keeps; the comment says where bytes would have
// put them otherwise, or in the last rows Wine, which upcases more letters.
TEST(NameOrder, AsNtfsKeepsAFolder) {
  const std::vector<std::vector<std::string>> cases = {
      // z upcased, before the six bytes between Z and a; { after them
      {"@.png", "z.png", "Zoo.png", "[.png", "\\.png", "].png", "^.png", "_a.png", "`.png", "{.png"},
      // a byte that is no UTF-8 as the lone surrogate U+DCE9: after Hangul, before U+E000
      {"가.png", "\xE9.png", "\xEE\x80\x80.png"},
      {"apple.png", "Banana.png", "cherry.png"},           // case ignored
      {"ab.png", "a_b.png"},                               // '_' after the letters once upcased
      {"Zeta.png", "_x.png"},                              //
      {"a-b.png", "a.png", "a0.png", "a9.png"},            // dots and digits as their units
      {"tree", "tree.png", "tree.png.png"},                // a prefix first
      {"Zebra.png", "École.png", "école.png"},             // Latin-1 upcased; equal but for case: plain units
      {"\xC4\x80.png", "\xC3\xBF.png"},                    // Ā before ÿ, which upcases to Ÿ (U+0178)
      {"ΑΣ.png", "ασ.png", "ατ.png", "ας.png"},            // σ upcases to Σ; final sigma stays, after τ
      {"ǆb.png", "Ǆc.png", "ǅa.png"},                      // ǆ upcases to Ǆ; the titlecase ǅ stays
      {"I.png", "j.png", "ı.png"},                         // dotless i stays beyond ASCII
      {"Zebra.png", "一.png", "森.png", "가.png"},         // no case: by units
      {"가.png", "𠮷.png", "\xEE\x80\x80.png", "ｚ.png"},  // beyond U+FFFF: by surrogates, before U+E000
      {"𐐀b.png", "𐐨a.png"},                                // case beyond U+FFFF is not folded
      {"README.png", "ReadMe.png", "readme.png"},          // equal but for case: plain units
      {"ⱥ", "Ȼ", "ɐa", "ɐB", "Ɒ"},     // ⱥ upcases to Ⱥ (U+023A), ɐ to Ɐ (U+2C6F): keys shorter, longer
      {"Ꭰ.png", "ᐁ.png", "ꭰ.png"},   // NTFS leaves Cherokee ꭰ (Wine: Ꭰ, so before ᐁ)
      {"ა.png", "ᄀ.png", "Ა.png"},  // and Georgian ა (Wine: Ა, so after ᄀ)
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.front() + " ... " + expected.back());
    std::vector<std::string> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(sorted(reversed), expected);
    std::vector<std::string> rotated = expected;
    std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
    EXPECT_EQ(sorted(rotated), expected);
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
      EXPECT_TRUE(inNameOrder(expected[i], expected[i + 1]));
      EXPECT_FALSE(inNameOrder(expected[i + 1], expected[i]));
    }
  }
}

// Folders large enough to be sorted by buckets rather than by comparisons,
// listed in any order, in order or in reverse, with long shared prefixes, names equal but for case and names
// that are no UTF-8, give the order of inNameOrder whatever order they come in.
TEST(NameOrder, LargeFoldersInAnyOrder) {
  const std::vector<std::string> pieces = {
      "a",    "A",        "b", "_", ".", "-", "0", "9", "é", "É", "σ", "ς", "森", "𠮷", "\xEE\x80\x80",
      "\xE9", "asset_000"};
  std::mt19937 random(7);
  for (std::size_t size : {40u, 500u, 5000u}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < size; ++i) {
      std::string name = i % 3 == 0 ? "asset_0001" : "";
      const std::size_t length = 1 + random() % 6;
      for (std::size_t k = 0; k < length; ++k) name += pieces[random() % pieces.size()];
      names.push_back(name);
    }
    const std::vector<std::string> expected = comparedOneByOne(names);
    SCOPED_TRACE(size);
    EXPECT_EQ(sorted(names), expected);
    std::shuffle(names.begin(), names.end(), random);
    EXPECT_EQ(sorted(names), expected);
    // Listed in order, in reverse (tmpfs, newest first), and in reverse but
    // for one pair, which must not pass for either.
    std::vector<std::string> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(sorted(expected), expected);
    EXPECT_EQ(sorted(reversed), expected);
    std::swap(reversed[size / 2], reversed[size / 2 + 1]);
    EXPECT_EQ(sorted(reversed), expected);
    // The order as positions, which the refused entries are put in.
    EXPECT_EQ(inPositionOrder(names), expected);
  }
}

// A catalogue large enough to sort its largest list on a second thread: every
// list ends in order, whichever thread sorted it, and lists that came in
// order or in reverse are left to their own pass.
TEST(NameOrder, EveryListOfALargeCatalogueSorted) {
  std::mt19937 random(5);
  // Numbers of one width give names of one length, which trade places in their own bytes.
  const auto shuffledNames = [&](std::size_t count, const std::string& stem, bool oneWidth) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string number = std::to_string(1000000 + random() % 1000000);
      names.push_back(stem + (oneWidth ? number : number.substr(random() % 6)) + ".png");
    }
    return names;
  };
  std::vector<std::vector<std::string>> lists = {
      shuffledNames(30000, "tree_", true), shuffledNames(12000, "Étoile_", false),
      comparedOneByOne(shuffledNames(9000, "rock_", false)), shuffledNames(300, "b", true)};
  std::reverse(lists[2].begin(), lists[2].end());
  AssetCatalogue catalogue;
  for (std::size_t k = 0; k < lists.size(); ++k) catalogue.lists[k] = test::nameListOf(lists[k]);
  sortCatalogue(catalogue);
  for (std::size_t k = 0; k < lists.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(test::namesIn(catalogue.lists[k]), comparedOneByOne(lists[k]));
  }
}

// The sort reads an ASCII name as its own key, upcasing eight bytes at a time
// without a branch; inNameOrder builds the key byte by byte. The two must
// agree on every byte a name can hold, wherever the sort reads it: in the
// first sixteen bytes, each name's own, and past them, where a run of names
// that share their start is read again.
TEST(NameOrder, AsciiNamesAsTheKeyOrdersThem) {
  std::vector<std::string> names;
  for (int a = 0x01; a <= 0x7F; ++a) {
    names.emplace_back(1, static_cast<char>(a));
    for (int b = 0x01; b <= 0x7F; ++b) names.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  const std::string shared = "Sprite_Number_0042_frame_07.xms";
  for (const std::size_t at : {5u, 12u, 18u, 27u}) {
    for (int c = 0x01; c <= 0x7F; ++c) {
      std::string name = shared;
      name[at] = static_cast<char>(c);
      names.push_back(name.substr(0, at + 1));
      names.push_back(name);
    }
  }
  std::mt19937 random(11);
  std::shuffle(names.begin(), names.end(), random);
  const std::vector<std::string> expected = comparedOneByOne(names);
  // Listed in order and in reverse, an ASCII list is checked and turned
  // around rather than sorted; in reverse but for one pair, it is sorted.
  std::vector<std::string> reversed(expected.rbegin(), expected.rend());
  std::vector<std::string> nearlyReversed = reversed;
  std::swap(nearlyReversed[names.size() / 3], nearlyReversed[names.size() / 3 + 1]);
  // Names of one length trade places whole.
  std::vector<std::string> twoBytes;
  std::copy_if(reversed.begin(), reversed.end(), std::back_inserter(twoBytes),
               [](const std::string& name) { return name.size() == 2; });
  EXPECT_EQ(sorted(twoBytes), std::vector<std::string>(twoBytes.rbegin(), twoBytes.rend()));
  for (const std::vector<std::string>& got :
       {sorted(names), inPositionOrder(names), sorted(expected), sorted(reversed), sorted(nearlyReversed)}) {
    ASSERT_EQ(got.size(), expected.size());
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(differ.first == got.end())
        << "at " << differ.first - got.begin() << ": " << ::testing::PrintToString(*differ.first)
        << " where the key puts " << ::testing::PrintToString(*differ.second);
  }
}

// Names that share a stem far longer than the sort reads at a time, as an
// animation's frames do: the sort skips what a run shares in one look, and
// must land where the comparison does, whether the stem differs in case only,
// holds letters beyond ASCII, ends inside one of them, or is a whole name.
TEST(NameOrder, LongSharedStemsAsTheComparisonOrdersThem) {
  const std::string ascii =
      "character_walk_cycle_left_character_walk_cycle_left_character_walk_cycle_left_"
      "character_walk_cycle_left_character_walk_cycle_left_";
  std::string wide;
  for (int i = 0; i < 8; ++i) wide += "森の木_forêt_élan_";
  std::string upper = ascii;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c == '_' ? c : static_cast<char>(c - 0x20); });
  const std::vector<std::string> stems = {ascii, upper, wide, wide.substr(0, wide.size() - 7),
                                          ascii.substr(0, 40) + "Forêt_" + ascii.substr(40)};
  const std::vector<std::string> ends = {"",     "0",    "1", "00", "0001.png", "0001.PNG", "0002.png",
                                         "_a",   "_A",   "é", "É",  "ê",        "森",       "𠮷",
                                         "\xE9", "\xC3", "z", "Z",  "["};
  std::mt19937 random(13);
  std::vector<std::string> names;
  for (const std::string& stem : stems) {
    for (const std::string& end : ends) {
      names.push_back(stem + end);
      // Cut inside the stem, and inside a character of two or three bytes.
      names.push_back(stem.substr(0, random() % stem.size()) + end);
    }
    for (int i = 0; i < 300; ++i) {
      names.push_back(stem + std::to_string(random() % 1000) + ends[random() % ends.size()]);
    }
  }
  for (int round = 0; round < 3; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    const std::vector<std::string> expected = comparedOneByOne(names);
    EXPECT_EQ(inPositionOrder(names), expected);
    // A run of one stem alone, where the whole list shares it from the first byte.
    std::vector<std::string> one;
    for (const std::string& name : names) {
      if (name.rfind(stems[round], 0) == 0) one.push_back(name);
    }
    EXPECT_EQ(sorted(one), comparedOneByOne(one));
    EXPECT_EQ(sorted(names), expected);
  }
}

}  // namespace
}  // namespace embedgen
