// Conversation pieces and the registry's index: the query's choice of the
// gathering condition, exact names, wildcards on either side, case, pieces
// kept in step while published, publishing twice, and pieces moved by a
// growing array found under their new addresses only.
#include "game/frontend/conversation_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui_translator.h"

namespace conversation_pieces_test {

using Conditions = IConversationPieceRegistry::Conditions;
using PieceSet = IConversationPieceRegistry::PieceSet;

// Published pieces known by a label, their parameters given raw (no
// translator: rendered as given).
struct Fixture {
  ConversationPieceIndex index;
  std::vector<std::unique_ptr<ConversationPiece>> pieces;
  std::map<const ConversationPiece*, std::string> names;

  const ConversationPiece* Make(const char* name, const std::vector<std::pair<const char*, const char*>>& values) {
    pieces.push_back(std::make_unique<ConversationPiece>(&index, oStringA(name)));
    for (const auto& [key, value] : values) pieces.back()->Set(oStringA(key), oStringA(value), nullptr);
    pieces.back()->Publish();
    names[pieces.back().get()] = name;
    return pieces.back().get();
  }
  std::string Query(const std::vector<std::pair<const char*, const char*>>& conditions) {
    Conditions list;
    for (const auto& [key, value] : conditions) list.emplace_back(oStringA(key), oStringA(value));
    PieceSet found;
    index.Query(&found, list);
    std::vector<std::string> out;
    for (const ConversationPiece* piece : found) out.push_back(names[piece]);
    std::sort(out.begin(), out.end());
    std::string joined;
    for (const std::string& name : out) joined += (joined.empty() ? "" : ",") + name;
    return joined;
  }
};

TEST(ConversationPieceIndexTest, QueriesMatchExactlyTheConditionsNames) {
  Fixture f;
  f.Make("greet", {{"Part", "Response"}, {"Speaker", "Trader"}});
  f.Make("reply", {{"Part", "Response"}});
  f.Make("any", {{"Part", "*"}});
  f.Make("buy", {{"Part", "Options"}, {"Speaker", "trader"}});
  struct Case {
    std::vector<std::pair<const char*, const char*>> conditions;
    std::string found;
  };
  const Case cases[] = {
      {{}, ""},
      // Every parameter of a piece must be named by a condition.
      {{{"Part", "Response"}}, "any,reply"},
      {{{"Part", "*"}, {"Speaker", "*"}}, "buy,greet"},
      {{{"Part", "Options"}}, "any"},
      // A rendered "*" matches any value; a condition "*" any rendered one.
      {{{"Part", "Nothing"}}, "any"},
      {{{"Part", "*"}}, "any,reply"},
      {{{"Missing", "*"}}, ""},
      // "Speaker" = "Trader" (one candidate) gathers: buy's "trader" is not
      // among the gathered.
      {{{"Part", "*"}, {"Speaker", "Trader"}}, "greet"},
      {{{"Speaker", "TRADER"}, {"Part", "*"}}, ""},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& [k, v] : c.conditions) what += std::string(k) + "=" + v + " ";
    SCOPED_TRACE(what);
    EXPECT_EQ(f.Query(c.conditions), c.found);
  }
}

TEST(ConversationPieceIndexTest, TheConditionWithFewestCandidatesGathersAndTiesKeepTheFirst) {
  // The gathering looks values up exactly and the final check ignores
  // case, so which condition gathers decides what is found.
  Fixture f;
  f.Make("p", {{"Part", "response"}, {"Mood", "calm"}});
  f.Make("q", {{"Part", "Response"}, {"Mood", "angry"}});
  struct Case {
    std::vector<std::pair<const char*, const char*>> conditions;
    std::string found;
  };
  const Case tie[] = {
      // One candidate each: the first gathers.
      {{{"Part", "Response"}, {"Mood", "calm"}}, ""},
      {{{"Mood", "calm"}, {"Part", "Response"}}, "p"},
      // A value no piece holds exactly has no candidates and gathers none.
      {{{"Mood", "CALM"}, {"Part", "response"}}, ""},
  };
  for (const Case& c : tie) {
    SCOPED_TRACE(std::string(c.conditions[0].first) + " first");
    EXPECT_EQ(f.Query(c.conditions), c.found);
  }
  f.Make("r", {{"Part", "Options"}, {"Mood", "Calm"}});
  f.Make("s", {{"Part", "Options"}, {"Mood", "sad"}});
  // "Part" = "Options" has two candidates, "Mood" = "calm" one (p): p
  // gathers and fails, although r would match ignoring case.
  EXPECT_EQ(f.Query({{"Part", "Options"}, {"Mood", "calm"}}), "");
  // "Mood" = "Calm" has one (r): r gathers and matches.
  EXPECT_EQ(f.Query({{"Part", "Options"}, {"Mood", "Calm"}}), "r");
  EXPECT_EQ(f.Query({{"Part", "options"}, {"Mood", "sad"}}), "");
  EXPECT_EQ(f.Query({{"Part", "Options"}, {"Mood", "SAD"}}), "");
  EXPECT_EQ(f.Query({{"Mood", "sad"}, {"Part", "Options"}}), "s");
}

TEST(ConversationPieceIndexTest, TheIndexKeepsOnlyWhatIsPublished) {
  ConversationPieceIndex index;
  ConversationPiece piece(&index, oStringA("Hello"));
  piece.Set(oStringA("Part"), oStringA("Response"), nullptr);
  piece.Set(oStringA("Speaker"), oStringA("Trader"), nullptr);
  EXPECT_EQ(index.NameCount(), 0u);
  piece.Publish();
  piece.Publish();
  EXPECT_EQ(index.PiecesUnder(oStringA("Part"), oStringA("Response")), 1u);
  // Changes of a published piece move it in the index.
  piece.Set(oStringA("Speaker"), oStringA("Pilot"), nullptr);
  EXPECT_EQ(index.PiecesUnder(oStringA("Speaker"), oStringA("Trader")), 0u);
  EXPECT_EQ(index.PiecesUnder(oStringA("Speaker"), oStringA("Pilot")), 1u);
  piece.RemoveParameter(oStringA("Speaker"));
  EXPECT_EQ(index.NameCount(), 1u);
  // Adding twice keeps it once; removing what is not there changes nothing.
  index.Add(oStringA("Part"), oStringA("Response"), &piece);
  index.Remove(oStringA("Part"), oStringA("Other"), &piece);
  index.Remove(oStringA("Nothing"), oStringA("Response"), &piece);
  EXPECT_EQ(index.PiecesUnder(oStringA("Part"), oStringA("Response")), 1u);
  piece.Withdraw();
  EXPECT_EQ(index.NameCount(), 0u);
  // Start after stop publishes again; withdrawing unpublished does nothing.
  piece.Publish();
  EXPECT_EQ(index.PiecesUnder(oStringA("Part"), oStringA("Response")), 1u);
  piece.Withdraw();
  piece.Withdraw();
  EXPECT_EQ(index.NameCount(), 0u);
  // A piece without a registry is never published.
  ConversationPiece loose(nullptr, oStringA("Hello"));
  loose.Set(oStringA("Part"), oStringA("Response"), nullptr);
  loose.Publish();
  EXPECT_FALSE(loose.IsPublished());
}

TEST(ConversationPieceIndexTest, PiecesMovedByTheArrayAreFoundUnderTheirNewAddresses) {
  ConversationPieceIndex index;
  std::vector<ConversationPiece> pieces;
  pieces.reserve(1);
  pieces.emplace_back(&index, oStringA("First"));
  pieces.back().Set(oStringA("Part"), oStringA("Response"), nullptr);
  pieces.back().Publish();
  const ConversationPiece* before = &pieces[0];
  for (int i = 0; i < 8; ++i) {
    pieces.emplace_back(&index, oStringA("More"));
    pieces.back().Set(oStringA("Part"), oStringA("Options"), nullptr);
  }
  ASSERT_NE(&pieces[0], before);
  PieceSet found;
  index.Query(&found, {{oStringA("Part"), oStringA("Response")}});
  EXPECT_EQ(found, PieceSet{&pieces[0]});
  EXPECT_TRUE(pieces[0].IsPublished());
  EXPECT_EQ(std::string(pieces[0].Text().Text()), "First");
  // The unpublished copies stay out; destroying them all empties the index.
  index.Query(&found, {{oStringA("Part"), oStringA("Options")}});
  EXPECT_TRUE(found.empty());
  pieces.clear();
  EXPECT_EQ(index.NameCount(), 0u);
}

// A translator over a fixed string table.
class TableTranslator final : public UITranslator {
 public:
  ~TableTranslator() override = default;
  bool LookUp(const oStringA& key, oStringW* out) override {
    const auto found = strings.find(key.Text());
    if (found == strings.end()) return false;
    *out = oStringW::FromStringA(oStringA(found->second.c_str()));
    return true;
  }
  std::map<std::string, std::string> strings;
};

TEST(ConversationPieceTest, ValuesRenderWithTheHashTranslationParameters) {
  TableTranslator translator;
  translator.strings["GREETING"] = "Greetings, commander";
  ConversationPieceIndex index;
  ConversationPiece piece(&index, oStringA("Hello"));
  piece.SetTranslationParameter(oStringW(u"#Name"), oStringW(u"Jarrett"));
  piece.SetTranslationParameter(oStringW(u"Select"), oStringW(u"buy"));
  struct Case {
    const char* raw;
    const char* rendered;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"$GREETING;", "Greetings, commander"},
      {"Hi $#Name;!", "Hi Jarrett!"},
      // Only '#' entries reach the translator.
      {"$#Select;", "$#Select;"},
      // A failed translation still gives the translator's output.
      {"$MISSING;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    piece.Set(oStringA("Line"), oStringA(c.raw), &translator);
    ASSERT_NE(piece.Rendered("Line"), nullptr);
    EXPECT_EQ(std::string(piece.Rendered("Line")->Text()), c.rendered);
    EXPECT_EQ(std::string(piece.GetParameters().at("Line").raw.Text()), c.raw);
  }
}

}  // namespace conversation_pieces_test
