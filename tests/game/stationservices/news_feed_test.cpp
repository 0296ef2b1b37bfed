// The news feed over tables a test names: the parameter text of named and
// list parameters with the system's name, the candidates of a type and its
// numbered variants (stopping at the first gap or at a token that does not
// translate), the location's variant of a key, hexadecimal string values,
// the sticky mark, items left out and replies without news.
#include "game/stationservices/news_feed.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/standin_store/standin_market.h"

namespace news_feed_test {
namespace {

// Feeds ReadNewsFeed reply text built by Param, Item and Reply, with this class standing in for
// the text tables: a test names the keys that exist and reads back the finished tokens. Read seeds
// the feed with an old entry before the call, so the size and emptiness checks also prove that
// earlier news is replaced. The chooser is a plain function pointer, so First and Last make the
// pick predictable and show where the candidate list begins and ends. The closing test takes its
// reply from NewsReply over stored news in place of hand-built markup.
class Tables final : public NewsTexts {
 public:
  bool HasKey(const oStringA& key) const override { return keys.count(key.Text()) != 0; }
  // Independent of HasKey, so a key can exist and its token still fail to translate.
  bool Translates(const oStringA& token) const override {
    const std::string text = token.Text();
    return text.find("untranslatable") == std::string::npos;
  }
  std::set<std::string> keys;
};

// The texts are pasted in unescaped, so markup characters in a value would change the reply's
// structure. The default type keeps a value out of the hexadecimal decoding.
std::string Param(const char* key, const char* value, const char* type = "int") {
  return std::string("<item><key>") + key + "</key><value>" + value + "</value><type>" + type + "</type></item>";
}
// The parameters are taken as raw markup, which lets a test pass malformed ones. Stickiness is the
// presence of an empty element, not a value.
std::string Item(const char* type, const std::string& params, bool sticky = false, const char* date = "3300-06-01") {
  return std::string("<item><date>") + date + "</date><type>" + type + "</type><params>" + params + "</params>" +
         (sticky ? "<sticky/>" : "") + "</item>";
}
std::string Reply(const std::string& items) { return "<reply><news>" + items + "</news></reply>"; }

// The last candidate: the chooser always takes the highest index.
int32_t Last(int32_t n) { return n - 1; }
int32_t First(int32_t) { return 0; }

std::vector<NewsEntry> Read(const std::string& reply, const Tables& tables, NewsChooser choose = &First,
                            const char* variant = "") {
  std::vector<NewsEntry> feed;
  // Must be gone afterwards, even when the reply holds no news or breaks off early.
  feed.push_back(NewsEntry{oStringA("old"), oStringA("old"), false});
  ReadNewsFeed(oStringA(reply.c_str()), oStringA("Orvane"), oStringA(variant), feed, tables, choose);
  return feed;
}

TEST(NewsFeedTest, NamedAndListParametersMakeOneToken) {
  Tables tables;
  tables.keys = {"newsfeed_Report"};
  const std::vector<NewsEntry> feed =
      Read(Reply(Item("Report", Param("name", "Bob") + Param("list", "Red") + Param("list", "Blue"), true)), tables);
  ASSERT_EQ(feed.size(), 1u);
  // Parameters that share a key merge into one value with a break after each entry, the last
  // included; a key given once gets no break. The system's name follows the reply's own
  // parameters.
  EXPECT_STREQ(feed[0].token.Text(), "$newsfeed_Report:#name=&Bob:#list=&Red<br>Blue<br>:#system=&Orvane;");
  EXPECT_STREQ(feed[0].date.Text(), "3300-06-01");
  EXPECT_TRUE(feed[0].sticky);
}

TEST(NewsFeedTest, VariantsAreCandidatesUpToTheFirstGap) {
  const struct {
    const char* name;
    std::set<std::string> keys;
    const char* variant;
    const char* type;
    // Last shows the count: with the base, 1 and 2 present it gets 3 and returns index 2, the
    // second variant; with 1 missing it gets 1 and returns index 0, the base.
    NewsChooser choose;
    const char* token;  // null: left out
  } cases[] = {
      {"the base and two variants: the last of three",
       {"newsfeed_T", "newsfeed_T1", "newsfeed_T2"},
       "",
       "T",
       &Last,
       "$newsfeed_T2:#n=&1:#system=&Orvane;"},
      {"variant 1 missing: the base alone",
       {"newsfeed_T", "newsfeed_T2"},
       "",
       "T",
       &Last,
       "$newsfeed_T:#n=&1:#system=&Orvane;"},
      {"variants without the base", {"newsfeed_T1"}, "", "T", &First, "$newsfeed_T1:#n=&1:#system=&Orvane;"},
      {"the location's variant of the key",
       {"newsfeed_T", "newsfeed_T_War", "newsfeed_T_War1"},
       "War",
       "T",
       &Last,
       "$newsfeed_T_War1:#n=&1:#system=&Orvane;"},
      {"an unknown variant keeps the key", {"newsfeed_T"}, "Boom", "T", &Last, "$newsfeed_T:#n=&1:#system=&Orvane;"},
      {"no text at all", {}, "", "T", &First, nullptr},
      {"a token that does not translate", {"newsfeed_untranslatable"}, "", "untranslatable", &First, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables;
    tables.keys = c.keys;
    // One item goes in, so the feed ends up with one entry or none.
    const std::vector<NewsEntry> feed = Read(Reply(Item(c.type, Param("n", "1"))), tables, c.choose, c.variant);
    if (c.token == nullptr) {
      EXPECT_TRUE(feed.empty());
    } else {
      ASSERT_EQ(feed.size(), 1u);
      EXPECT_STREQ(feed[0].token.Text(), c.token);
    }
  }
}

TEST(NewsFeedTest, StringValuesInHexStandForTheirBytes) {
  EXPECT_STREQ(DecodeNewsString(oStringA("414243")).Text(), "ABC");
  EXPECT_STREQ(DecodeNewsString(oStringA("6a6B")).Text(), "jk");
  // Input that cannot be decoded comes back whole, with no partly decoded prefix.
  EXPECT_STREQ(DecodeNewsString(oStringA("41424")).Text(), "41424") << "odd length";
  EXPECT_STREQ(DecodeNewsString(oStringA("41G2")).Text(), "41G2") << "not hexadecimal";
  Tables tables;
  tables.keys = {"newsfeed_T"};
  // The same digits go in under two types, so only the type can explain the different results.
  const std::vector<NewsEntry> feed =
      Read(Reply(Item("T", Param("who", "414243", "string") + Param("count", "414243"))), tables);
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_STREQ(feed[0].token.Text(), "$newsfeed_T:#who=&ABC:#count=&414243:#system=&Orvane;") << "only strings";
}

TEST(NewsFeedTest, IncompleteItemsAndRepliesAreLeftOut) {
  Tables tables;
  tables.keys = {"newsfeed_T"};
  const std::string good = Item("T", Param("n", "1"));
  const std::vector<NewsEntry> feed = Read(
      Reply("<item><type>T</type><params>" + Param("n", "1") + "</params></item>" + "<item><date>d</date><params>" +
            Param("n", "1") + "</params></item>" + "<item><date>d</date><type>T</type></item>" + Item("T", "<other/>") +
            good + Item("T", "<item><key>n</key><value>1</value></item>")),
      tables);
  // The two kept are the good item and the last one, whose parameter has no type. Items lacking a
  // date, a type or parameters are dropped, as is the one whose parameters hold only an unknown
  // element.
  ASSERT_EQ(feed.size(), 2u) << "an incomplete parameter is skipped, not its item";
  EXPECT_STREQ(feed[1].token.Text(), "$newsfeed_T:#system=&Orvane;");
  EXPECT_TRUE(Read("<reply><other/></reply>", tables).empty());
  // Markup that breaks off gives an empty feed, just like a reply without news.
  EXPECT_TRUE(Read("<reply><news>", tables).empty());
}

// The stand-in station's news as the stand-in server answers it: the
// commodity's name comes back from its hexadecimal, the list gathers its
// systems, and the report stays sticky.
TEST(NewsFeedTest, TheStandInStationsNewsReadsAsTokens) {
  std::vector<standin_store::StoredNews> news;
  std::string error;
  ASSERT_TRUE(standin_store::ReadMarketFile(STANDIN_MARKET, nullptr, &news, &error)) << error;
  std::string reply;
  ASSERT_EQ(standin_store::NewsReply(news, {{"systemAddr", "5"}, {"incSystem", "1"}, {"incGlobal", "1"}}, &reply), 200);
  Tables tables;
  // These names must match the item types in the market file, since an item without a known key is
  // left out.
  tables.keys = {"newsfeed_StandInMarketReport", "newsfeed_StandInSystemsReport"};
  const std::vector<NewsEntry> feed = Read(reply, tables);
  ASSERT_EQ(feed.size(), 2u);
  EXPECT_STREQ(feed[0].token.Text(), "$newsfeed_StandInMarketReport:#commodity=&Gold:#price=&9401:#system=&Orvane;");
  EXPECT_TRUE(feed[0].sticky);
  EXPECT_STREQ(feed[1].token.Text(), "$newsfeed_StandInSystemsReport:#list=&Orvane<br>Tessik<br>:#system=&Orvane;");
  EXPECT_FALSE(feed[1].sticky);
}

}  // namespace
}  // namespace news_feed_test
