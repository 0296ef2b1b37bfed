#include "engine/ui/ui_translator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/uikit/sui_states.h"

namespace {

oStringW W(const char16_t* text) { return oStringW(text); }
std::u16string U(const oStringW& text) { return std::u16string(text.Text(), static_cast<size_t>(text.Length())); }

// A translator over a fixed table of localised strings; counts lookups.
class TableTranslator : public UITranslator {
 public:
  explicit TableTranslator(std::map<std::string, std::u16string> strings) : strings_(std::move(strings)) {}
  bool LookUp(const oStringA& key, oStringW* out) override {
    ++lookups;
    auto it = strings_.find(key.Text());
    if (it == strings_.end()) return false;
    *out = oStringW::FromCharsMax(it->second.data(), static_cast<uint32_t>(it->second.size()));
    return true;
  }
  int lookups = 0;

 private:
  std::map<std::string, std::u16string> strings_;
};

std::map<std::string, std::u16string> Strings() {
  std::map<std::string, std::u16string> s = {
      {"GREETING", u"Hello"},
      {"PILOT", u"Pilot $#name; has $#credits; cr"},
      {"NESTED", u"[$GREETING;]"},
      {"NUM", u"#$#v;"},
      {"SHORT", u"$#n;"},
      {"SELF", u"x$SELF;"},
      {"QUOTE", u"say &quot;$#what;&quot;"},
      {"WIDE", u"\u4e2d\u6587"},
  };
  // A chain of 16 keys resolves; one of 17 reaches past the depth bound.
  for (int i = 0; i < 16; ++i)
    s["A" + std::to_string(i)] =
        i == 15 ? u"end" : u"$A" + U(oStringW::FromStringA(oStringA::FromFormat("%d", i + 1))) + u";";
  for (int i = 0; i < 17; ++i)
    s["B" + std::to_string(i)] =
        i == 16 ? u"end" : u"$B" + U(oStringW::FromStringA(oStringA::FromFormat("%d", i + 1))) + u";";
  return s;
}

class UITranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override { translator = new TableTranslator(Strings()); }
  void TearDown() override { translator->Release(); }

  std::pair<std::u16string, bool> Expand(const char16_t* text, bool quiet = false) {
    oStringW out;
    const bool ok = translator->TranslateText(W(text), &out, quiet);
    return {U(out), ok};
  }

  TableTranslator* translator = nullptr;
};

TEST_F(UITranslatorTest, TokensExpandWithParametersTagsAndFailures) {
  struct Case {
    const char16_t* text;
    bool quiet;
    const char16_t* expected;
    bool ok;
  };
  const Case cases[] = {
      {u"plain words", false, u"plain words", true},
      {u"$GREETING;", false, u"Hello", true},
      {u"$GREETING;, $GREETING;!", false, u"Hello, Hello!", true},
      {u"$PILOT:#name=Jo:#credits=42;", false, u"Pilot Jo has 42 cr", true},
      // A parameter value that is itself a token (its ";" nested), or a
      // literal "&" value.
      {u"$PILOT:#name=$GREETING;:#credits=$NUM:#v=7;;", false, u"Pilot Hello has #7 cr", true},
      {u"$PILOT:#name=&$GREETING;:#credits=1;", false, u"Pilot $GREETING; has 1 cr", true},
      // A missing key inside a value loses only the value.
      {u"$PILOT:#name=$NOPE;:#credits=3;", false, u"Pilot  has 3 cr", true},
      // "#n" does not match "#name=...": "=" must follow the reference.
      {u"$SHORT:#name=Jo:#n=5;", false, u"5", true},
      {u"$NESTED;", false, u"[Hello]", true},
      {u"$WIDE;", false, u"\u4e2d\u6587", true},
      // Tags are copied whole; tokens inside them stay.
      {u"<font color='#ff0000'>$GREETING;</font>", false, u"<font color='#ff0000'>Hello</font>", true},
      {u"<a href='$GREETING;'/>$GREETING;", false, u"<a href='$GREETING;'/>Hello", true},
      {u"<!-- $GREETING; -->ok", false, u"<!-- $GREETING; -->ok", true},
      {u"a <b", false, u"a <", false},
      // A "$" with no ";" is copied and ends the walk.
      {u"Cost $", false, u"Cost $", false},
      {u"one $ two", false, u"one $", false},
      // An unknown key empties everything produced so far.
      {u"$GREETING; and $NOPE; more", false, u"", false},
      {u"$;", false, u"", false},
      // An unresolved parameter reference is written back as a token, or
      // dropped when quiet; the walk stops there.
      {u"$PILOT:#name=Jo;", false, u"Pilot Jo has $#credits;", false},
      {u"$PILOT:#name=Jo;", true, u"Pilot Jo has ", false},
      {u"$#free;", false, u"$#free;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(oStringW(c.text).ToUtf8().Text());
    const auto [text, ok] = Expand(c.text, c.quiet);
    EXPECT_EQ(text, std::u16string(c.expected));
    EXPECT_EQ(ok, c.ok);
  }
}

TEST_F(UITranslatorTest, KeysNestAtMostSixteenDeepAndLoopsEnd) {
  EXPECT_EQ(Expand(u"$A0;"), std::make_pair(std::u16string(u"end"), true));
  EXPECT_EQ(Expand(u"$B0;"), std::make_pair(std::u16string(), false));
  const int before = translator->lookups;
  EXPECT_EQ(Expand(u"$SELF;"), std::make_pair(std::u16string(), false));
  EXPECT_EQ(translator->lookups - before, 16);
}

TEST_F(UITranslatorTest, KitHookMarksHtmlAndKeepsLiteralsPlain) {
  struct Case {
    const char16_t* source;
    bool hasResult;
    const char16_t* result;
    uint32_t flags;
  };
  const Case cases[] = {
      {u"", false, u"", 0},
      {u"&$GREETING;", true, u"$GREETING;", 0},
      {u"$GREETING; pilot", true, u"Hello pilot", 2},
      {u"text $", true, u"text $", 2},  // shown even though the expansion failed
      {u"$NOPE;", true, u"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(oStringW(c.source).ToUtf8().Text());
    sui::TranslateInfo info(c.source, "field");
    translator->Translate(&info);
    EXPECT_EQ(info.HasResult(), c.hasResult);
    EXPECT_EQ(info.Result(), std::u16string(c.result));
    EXPECT_EQ(info.Flags(), c.flags);
  }
  EXPECT_EQ(translator->GetCaps(), 3u);
  EXPECT_EQ(translator->WordWrappingMode(), 128u);
  EXPECT_EQ(translator->TranslateValue(W(u"&$GREETING;")).ToUtf8(), oStringA("$GREETING;"));
}

}  // namespace
