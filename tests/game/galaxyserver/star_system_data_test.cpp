// The star-system document: the system's figures, minor factions, polities
// with their laws, lists and markets, the lookups and their diagnostics.
#include "game/galaxyserver/star_system_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/model/economy_names.h"
#include "game/factions/faction_registry.h"

namespace {

// Parses small XML star-system documents into a record and checks what that record holds and
// answers. The fixture's Parse passes the text, a registry of four factions and a line sink to the
// parser, so a test sees both the record and the diagnostics written while it was built. Lookups
// made later on the record write to the same log, so a test that wants just their lines clears it
// first. Influences are keyed by pointers to the record's own minor factions, so the record must
// stay alive while they are read.
struct Lines {
  std::vector<std::string> lines;
  // The parser takes a plain function and an untyped context, so this is static and casts the
  // context back to Lines; the caller must pass the address of a Lines object. The text is copied,
  // so the line need not outlive the call.
  static void Sink(void* context, const oStringA& line) {
    static_cast<Lines*>(context)->lines.emplace_back(line.Text());
  }
};

// Several oddities here are deliberate: mixed-case and hexadecimal figures, a minor faction
// without state or major faction, influence entries that repeat id 11 and name the unlisted id 99,
// and market 500 given twice in the first polity and once more in the second. Changing one of them
// changes what the tests below count.
const char* const kSol = R"(<reply><starsystem>
  <starsystem>
    <faction>Vazodo</faction><government>Democracy</government><minorfaction_type>corp</minorfaction_type>
    <population>0x10</population><wealth>0.75</wealth><security>0.5</security>
    <standardofliving>0.25</standardofliving><developmentlevel>0.125</developmentlevel>
    <address>1000</address><id>7</id><name>Sol</name>
    <minorFactions>
      <mf><id>11</id><government_name>Corporate</government_name><majorfaction_name>Rivirerovi</majorfaction_name>
          <state>Boom</state><influence>0.6</influence><type>corp</type><homesystem_id>7</homesystem_id><name>Sol Works</name></mf>
      <mf><id>12</id><government_name>Utopia</government_name><name>Free Sol</name></mf>
    </minorFactions>
    <minorfaction_id>11</minorfaction_id>
  </starsystem>
  <polities>
    <polity><faction>Rivirerovi</faction><government>Corporate</government><id>100</id>
      <laws><MURDER><fine>0x10</fine><bounty>200</bounty></MURDER>
            <illegalcargo><fine>5</fine><bounty>5</bounty></illegalcargo>
            <dockingMajorTresspass><fine>9</fine></dockingMajorTresspass></laws>
      <illegalCommodities><c>Slaves</c><c>Narcotics</c></illegalCommodities>
      <restrictedCommodities><c>Weapons</c></restrictedCommodities>
      <controllingMinorFaction>11</controllingMinorFaction>
      <minorFactions><i><id>11</id><influence>0.25</influence></i><i><id>11</id><influence>0.5</influence></i>
                     <i><id>99</id><influence>0.1</influence></i></minorFactions>
      <markets>
        <m><id>500</id><name>Port</name><imported><c>Food</c></imported><exported><c>Gold</c></exported>
           <services><s>Refuel</s></services>
           <economies><e><name>Agri</name><proportion>0.5</proportion></e><e><name>Service</name><proportion>0.2</proportion></e>
                      <e><name>Tourism</name><proportion>0.5</proportion></e></economies></m>
        <m><id>500</id><name>Port Two</name><exported><c>Silver</c></exported></m>
      </markets></polity>
    <polity><id>101</id><markets><m><id>500</id><name>Shadow</name></m><m><id>600</id><name>Yard</name></m></markets></polity>
  </polities>
</starsystem></reply>)";

class StarSystemDocumentTest : public ::testing::Test {
 protected:
  // The parser returns a raw pointer that the caller owns, null when the document gives no record;
  // wrapping it here frees it at the end of the test. The log is not cleared between calls, so
  // lines add up within a test.
  std::unique_ptr<StarSystemData> Parse(const char* text) {
    return std::unique_ptr<StarSystemData>(ParseStarSystemDocument(oStringA(text), factions_, &Lines::Sink, &log_));
  }
  // The four listed factions of the stand-in faction package.
  struct Factions : FactionRegistry {
    // Ids start at 1 in the order of the names, which makes Rivirerovi 1 and Vazodo 2. The key
    // comparisons in the tests rest on this order.
    Factions() {
      const char* const names[] = {"Rivirerovi", "Vazodo", "Reveduze", "Independent"};
      for (uint32_t i = 0; i < 4; ++i) AddResourceFaction(i + 1, oStringA(names[i]), oStringA(names[i]), true);
    }
  } factions_;
  // Its address goes to the parser as the sink's context and is used again by later lookups, so it
  // has to outlive the records; as a fixture member it does, since they are locals of the test
  // body.
  Lines log_;
};

TEST_F(StarSystemDocumentTest, ReadsTheSystemAndItsMinorFactions) {
  const auto data = Parse(kSol);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->name.Text(), "Sol");
  EXPECT_EQ(data->id, 7u);
  EXPECT_EQ(data->address, 1000u);
  // The document writes 0x10, so this also shows that the hexadecimal form is read for plain
  // figures.
  EXPECT_EQ(data->population, 16u);
  EXPECT_FLOAT_EQ(data->wealth, 0.75f);
  EXPECT_FLOAT_EQ(data->developmentLevel, 0.125f);
  EXPECT_EQ(data->faction, FactionKey::FromId(2));
  EXPECT_STREQ(data->factionName.Text(), "Vazodo");
  EXPECT_STREQ(data->government.Text(), "Democracy");
  EXPECT_STREQ(data->minorFactionType.Text(), "corp");
  ASSERT_EQ(data->minorFactions.size(), 2u);
  ASSERT_NE(data->controllingMinorFaction, nullptr);
  EXPECT_EQ(data->controllingMinorFaction->id, 11u);

  // at() throws when the id is absent, which fails the test instead of adding an empty entry as
  // operator[] would.
  const MinorFaction& works = *data->minorFactions.at(11);
  EXPECT_STREQ(works.state.Text(), "Boom");
  EXPECT_EQ(works.majorFaction, FactionKey::FromId(1));
  EXPECT_EQ(works.government, GovernmentType_Corporate);
  EXPECT_EQ(works.homeSystem, 7u);
  // Without state and major faction: "none" and no faction; an unknown
  // government name is the code past the table.
  const MinorFaction& free = *data->minorFactions.at(12);
  EXPECT_STREQ(free.state.Text(), "none");
  EXPECT_TRUE(free.majorFaction.IsNone());
  EXPECT_EQ(free.government, GovernmentType_Count);
}

TEST_F(StarSystemDocumentTest, ReadsLawsListsInfluencesAndMarkets) {
  const auto data = Parse(kSol);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->polities.size(), 2u);
  const Polity& first = *data->polities.front();
  EXPECT_EQ(first.id, 100u);
  EXPECT_EQ(first.faction, FactionKey::FromId(1));
  EXPECT_EQ(first.government, GovernmentType_Corporate);
  // Matched without regard to case, hexadecimal read; illegal cargo never.
  EXPECT_EQ(first.laws[CrimeType_Murder].fine, 16u);
  EXPECT_EQ(first.laws[CrimeType_Murder].bounty, 200u);
  EXPECT_EQ(first.laws[CrimeType_IllegalCargo].fine, 0u);
  EXPECT_EQ(first.laws[CrimeType_IllegalCargo].bounty, 0u);
  EXPECT_EQ(first.laws[CrimeType_DockingMajorTresspass].fine, 9u);
  EXPECT_EQ(first.laws[CrimeType_Assault].fine, 0u);
  ASSERT_EQ(first.illegalCommodities.size(), 2u);
  EXPECT_STREQ(first.illegalCommodities[1].Text(), "Narcotics");
  ASSERT_EQ(first.restrictedCommodities.size(), 1u);

  // The later influence replaces the earlier; the unknown faction's is
  // dropped after its diagnostic.
  ASSERT_EQ(first.influences.size(), 1u);
  // The key is the address of the record in the document's own minor faction map, not the id. Id
  // 11 comes with 0.25 and then 0.5, and one entry with 0.5 is left.
  EXPECT_FLOAT_EQ(first.influences.at(data->minorFactions.at(11).get()), 0.5f);
  ASSERT_EQ(log_.lines.size(), 1u);
  // A diagnostic carries the system's name, id and address and then the id that was not found,
  // here 99 from the influence list.
  EXPECT_EQ(log_.lines[0], "SD: No MF 'Sol' : 7 : 1000 : 99 : ");

  // A market id seen twice: the new name, the lists grown.
  ASSERT_EQ(first.markets.size(), 1u);
  const PolityMarket& port = first.markets.at(500);
  EXPECT_STREQ(port.name.Text(), "Port Two");
  // Gold comes from the first entry of market 500 and Silver from the second; the first entry's
  // one service is also still there after the merge.
  ASSERT_EQ(port.exported.size(), 2u);
  EXPECT_STREQ(port.exported[1].Text(), "Silver");
  ASSERT_EQ(port.services.size(), 1u);
  // 0.5 (Agri), 0.2, 0.5 (Tourism): 0.2, then the later 0.5, then the first.
  const std::vector<int32_t> wanted = {EconomyType_Service, EconomyType_Tourism, EconomyType_Agri};
  std::vector<int32_t> order;
  for (const EconomyShare& share : port.economies) order.push_back(share.economy);
  EXPECT_EQ(order, wanted);
}

TEST_F(StarSystemDocumentTest, MarketLookupsTakeTheFirstPolityAndFallBackToTheSystem) {
  const auto data = Parse(kSol);
  ASSERT_NE(data, nullptr);
  // Market 500 is listed under polities 100 and 101; the search stops at the first in document
  // order, so the market named Shadow is not the one found.
  const Polity* owner = data->FindPolityOfMarket(500, 0);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->id, 100u);
  ASSERT_NE(data->FindMarket(500, 0), nullptr);
  EXPECT_STREQ(data->FindMarket(500, 0)->name.Text(), "Port Two");
  // Polity 100 names minor faction 11 as its controller, so the answer is that faction's id and
  // name, not those of the major faction Rivirerovi.
  EXPECT_EQ(data->ControllingFactionIdOfMarket(500), FactionKey::FromId(11));
  EXPECT_STREQ(data->ControllingFactionNameOfMarket(500).Text(), "Sol Works");
  // The second polity has no controlling minor faction: the system's.
  EXPECT_EQ(data->ControllingFactionIdOfMarket(600), FactionKey::FromId(2));
  EXPECT_STREQ(data->ControllingFactionNameOfMarket(600).Text(), "Vazodo");
  // Market 700 is in no polity, and the answer falls back to the system's own faction in the same
  // way.
  EXPECT_EQ(data->ControllingFactionIdOfMarket(700), FactionKey::FromId(2));
  EXPECT_EQ(data->MajorFactionOfMinorFaction(11), FactionKey::FromId(1));

  // Parsing has already logged the line for the unknown minor faction 99, which would otherwise
  // come first in the comparison below.
  log_.lines.clear();
  // The two arguments are the low and high halves of one 64-bit id: low 1 and high 1 make
  // 4294967296 + 1 = 4294967297, the number the diagnostic prints.
  EXPECT_EQ(data->FindPolityOfMarket(1, 1), nullptr);
  EXPECT_EQ(data->FindMarket(2, 0), nullptr);
  EXPECT_EQ(data->FindMinorFaction(3, 0), nullptr);
  EXPECT_TRUE(data->MajorFactionOfMinorFaction(4).IsNone());
  const std::vector<std::string> wanted = {
      "SD: No P for M 'Sol' : 7 : 1000 : 4294967297 : ", "SD: No M in S 'Sol' : 7 : 1000 : 2 : ",
      "SD: No MF 'Sol' : 7 : 1000 : 3 : ", "SD: No MF 'Sol' : 7 : 1000 : 4 : "};
  EXPECT_EQ(log_.lines, wanted);
}

// The name holds a quote, colons, a backslash and two bytes beyond ASCII. Quote, backslash and
// those bytes are written as \x and two hexadecimal digits while colons and spaces stay, so the
// quoted name in the line cannot appear to end early. The id and address are missing from the
// document and print as 0.
TEST_F(StarSystemDocumentTest, ServerNamesAreEscapedInDiagnostics) {
  const auto data = Parse(
      "<r><starsystem><starsystem><name>A' : 1 : \\\xC3\xA9</name><minorfaction_id>5</minorfaction_id>"
      "</starsystem></starsystem></r>");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->controllingMinorFaction, nullptr);
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "SD: No MF 'A\\x27 : 1 : \\x5C\\xC3\\xA9' : 0 : 0 : 5 : ");
}

TEST_F(StarSystemDocumentTest, DocumentsWithoutBothSystemElementsGiveNoRecord) {
  const struct {
    const char* label;
    const char* text;
  } cases[] = {
      {"not XML", "<r><starsystem>"},
      {"empty", ""},
      {"no inner element", "<r><starsystem><polities><p><id>1</id></p></polities></starsystem></r>"},
      {"no outer element", "<r><starsystem2><starsystem/></starsystem2></r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Parse(c.text), nullptr);
  }
  // The smallest document: defaults throughout.
  const auto bare = Parse("<r><starsystem><starsystem/></starsystem></r>");
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->faction.IsNone());
  EXPECT_STREQ(bare->factionName.Text(), IFactionRegistry::kNoFactionName);
  EXPECT_TRUE(bare->polities.empty());
  EXPECT_EQ(bare->controllingMinorFaction, nullptr);
  // With no polities the lookup falls back to the system's faction, which is itself missing, so
  // the registry's name for no faction comes out.
  EXPECT_STREQ(bare->ControllingFactionNameOfMarket(1).Text(), IFactionRegistry::kNoFactionName);
}

}  // namespace

namespace {

// The stand-in server's Sol document reads as a whole.
TEST_F(StarSystemDocumentTest, TheStandInSolDocumentReads) {
  std::ifstream in(STANDIN_STARSYSTEM);
  // Stops here if the file cannot be opened, so that a wrong path is not mistaken for a parsing
  // error.
  ASSERT_TRUE(in.good());
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto data = Parse(text.c_str());
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->name.Text(), "Sol");
  EXPECT_EQ(data->faction, FactionKey::FromId(1));
  ASSERT_NE(data->controllingMinorFaction, nullptr);
  EXPECT_STREQ(data->controllingMinorFaction->state.Text(), "Boom");
  EXPECT_STREQ(data->minorFactions.at(102)->state.Text(), "none");
  ASSERT_EQ(data->polities.size(), 1u);
  EXPECT_EQ(data->polities.front()->laws[CrimeType_Murder].fine, 16u);
  EXPECT_STREQ(data->ControllingFactionNameOfMarket(128016640).Text(), "Sol Assembly");
  const PolityMarket* market = data->FindMarket(128016640, 0);
  ASSERT_NE(market, nullptr);
  EXPECT_EQ(market->services.size(), 3u);
  EXPECT_EQ(market->economies.front().economy, EconomyType_Refinery);
  // Covers the parse and the lookups above: neither met an id that the document fails to define.
  EXPECT_TRUE(log_.lines.empty());
}

}  // namespace
