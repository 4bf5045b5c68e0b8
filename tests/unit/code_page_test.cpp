/*
 * Tests refusing text beyond ASCII when the process runs under a legacy code page. codePageRefusal
 * judges one text under a given code page and labels any refusal with the name it is handed.
 * codePageRefusals applies the same rule to every name in a catalogue. Under code pages 1252 and
 * 932, a text holding any byte above 0x7F is refused, while ASCII text passes, including an empty
 * text and the byte 0x7F itself. Nothing is refused under the UTF-8 code page.
 */
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "platform/platform.h"
#include "refusal/refusal.h"
#include "support/names.h"

namespace embedgen {
namespace {

using test::nameListOf;

TEST(CodePage, TextsBeyondAsciiNeedUtf8) {
  const struct {
    unsigned codePage;
    std::string text;
    bool refused;
  } cases[] = {
      {utf8CodePage, "w\xC3\xB6rld", false},
      {utf8CodePage, "\xE6\xA3\xAE", false},
      {1252, "Z:\\game\\src\\world\\forest", false},
      {1252, "", false},
      {1252, "del\x7F.png", false},  // the last ASCII byte
      {1252, "w\xF6rld", true},      // what the legacy code page makes of "wörld"
      {1252, "\x80", true},
      {1252, "Tree.PNG\xC3\x84", true},
      {932, "\x90\x58.png", true},  // "森.png" in the Japanese legacy code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.text);
    const std::optional<Failure> refusal = codePageRefusal(c.codePage, "working directory x", c.text);
    // ASSERT rather than EXPECT, so that the refusal's fields below are read only when a refusal
    // was expected and one came.
    ASSERT_EQ(refusal.has_value(), c.refused);
    if (!refusal) continue;
    EXPECT_EQ(refusal->what, "working directory x");
    // The reason must name the platform requirement and the code page in effect, for example "code
    // page 932".
    EXPECT_NE(refusal->why.find("Windows 10 version 1903 or later"), std::string::npos) << refusal->why;
    EXPECT_NE(refusal->why.find("code page " + std::to_string(c.codePage)), std::string::npos)
        << refusal->why;
  }
}

TEST(CodePage, EveryEmbeddedNameBeyondAsciiIsRefusedUnderALegacyCodePage) {
  AssetCatalogue catalogue;
  namesOf(catalogue, AssetKind::pic) = nameListOf({"Tree.PNG", "\xC4pfel.png"});
  namesOf(catalogue, AssetKind::creature) = nameListOf({"wolf.anm", "\xE9t\xE9.anm"});
  std::vector<std::string> whats;
  for (const Failure& failure : codePageRefusals(1252, catalogue)) whats.push_back(failure.what);
  // Only the two names holding bytes above 0x7F are refused, each quoted in what, with the pic
  // before the creature.
  EXPECT_EQ(whats, (std::vector<std::string>{"\"\xC4pfel.png\"", "\"\xE9t\xE9.anm\""}));
  EXPECT_TRUE(codePageRefusals(utf8CodePage, catalogue).empty());
}

}  // namespace
}  // namespace embedgen
