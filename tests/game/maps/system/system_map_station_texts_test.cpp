// The rows and popup texts from the server's star-system document: a
// station's faction, facilities, economies, market and goods (with the
// resource lists' exclusions), its stellar data, title and subtitle; the
// faction detail block with bounties and standings; the system overview
// with its factions by influence, separators and security levels; and what
// is left when there is no document or no market.
#include "game/maps/system/system_map_station_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/player_character.h"
#include "game/factions/faction_registry.h"
#include "game/galaxyserver/star_system_data.h"
#include "game/interfaces/reputation.h"
#include "system_map_fixture.h"

namespace system_map_station_texts_test {

using system_map_test::LineList;
namespace sm = system_map;

// The allegiance factions' ids differ from the document's minor faction ids 11 to 13, so one
// bounty map can hold entries for both kinds.
constexpr uint64_t kRivirerovi = 1;
constexpr uint64_t kVazodo = 2;

// Sol Works (11, Rivirerovi, 0.375) controls the polity of the port (500)
// and the yard (501); the outpost (600) lies in a polity without a
// controlling faction. Free Sol (12, Vazodo, 0.5, no government) controls
// the system; Sol Union (13) has 0.125.
std::string SolDocument(const char* security, bool oneFaction) {
  // The factions are written in the order 12, 11, 13, which is falling influence but not rising
  // id, so an overview listed by id would fail. Free Sol has no government_name, which leaves its
  // government row out.
  std::string factions =
      "<mf><id>12</id><majorfaction_name>Vazodo</majorfaction_name><state>War</state>"
      "<influence>0.5</influence><name>Free Sol</name></mf>";
  // With one faction the first polity still names 11 as its controller although the list no longer
  // has it. The tests that load this form read only the overview rows.
  if (!oneFaction) {
    factions +=
        "<mf><id>11</id><government_name>Corporate</government_name><majorfaction_name>Rivirerovi</majorfaction_name>"
        "<state>Boom</state><influence>0.375</influence><name>Sol Works</name></mf>"
        "<mf><id>13</id><government_name>Democracy</government_name><majorfaction_name>Vazodo</majorfaction_name>"
        "<state>None</state><influence>0.125</influence><name>Sol Union</name></mf>";
  }
  // The security value is spliced in as text, so a case decides exactly what the parser reads.
  // Name, id 7 and address 4660 come back in the diagnostic line for a missing market. Goods lists
  // belong to the polity, so the port and the yard share them, while services, imports and exports
  // belong to each market.
  return std::string(R"(<reply><starsystem><starsystem>
    <faction>Vazodo</faction><population>5000</population><security>)") +
         security + R"(</security>
    <address>4660</address><id>7</id><name>Sol</name>
    <minorFactions>)" +
         factions +
         R"(</minorFactions>
    <minorfaction_id>12</minorfaction_id>
  </starsystem>
  <polities>
    <polity><faction>Rivirerovi</faction><id>100</id>
      <illegalCommodities><c>Slaves</c><c>Narcotics</c></illegalCommodities>
      <restrictedCommodities><c>Weapons</c></restrictedCommodities>
      <controllingMinorFaction>11</controllingMinorFaction>
      <markets>
        <m><id>500</id><name>Port</name>
           <imported><c>Food</c><c>Gold</c><c>Silver</c><c>Tea</c><c>Wine</c></imported>
           <exported><c>Water</c></exported>
           <services><s>dock</s><s>commodities</s><s>refuel</s></services>
           <economies><e><name>Agri</name><proportion>0.5</proportion></e>
                      <e><name>Service</name><proportion>0.2</proportion></e></economies></m>
        <m><id>501</id><name>Yard</name><services><s>refuel</s></services></m>
      </markets></polity>
    <polity><id>101</id><markets><m><id>600</id><name>Outpost</name></m></markets></polity>
  </polities>
</starsystem></reply>)";
}

struct DiagnosticLines {
  std::vector<std::string> lines;
  // Static, because the parser takes a plain function with a context pointer. The context must be
  // a DiagnosticLines that outlives the document, since a line can also arrive later, when a
  // station is looked up.
  static void Sink(void* context, const oStringA& line) {
    static_cast<DiagnosticLines*>(context)->lines.emplace_back(line.Text());
  }
};

class FakePlayer final : public IPlayerCharacter {
 public:
  uint32_t GetBounty(uint64_t factionId, bool active) const override {
    // Inactive bounties read as 0, so code that asked for those would find none of the amounts the
    // tests set.
    if (!active) return 0;
    const auto found = bounties.find(factionId);
    // A faction without an entry has no bounty. find() is used because operator[] would insert an
    // entry and cannot be called on a const map.
    return found != bounties.end() ? found->second : 0;
  }
  std::map<uint64_t, uint32_t> bounties;
};

class FakeReputation final : public IReputation {
 public:
  // Standings are looked up by the first id alone; a faction without an entry is at 0, which the
  // rows show as neutral.
  float GetStanding(uint64_t faction, uint64_t linkedFaction) const override {
    (void)linkedFaction;
    const auto found = standings.find(faction);
    return found != standings.end() ? found->second : 0.0f;
  }
  // Reports that no earlier standing exists, but still sets the output so that it is never read
  // uninitialised.
  bool GetStandingAgo(float* out, uint64_t, uint64_t, uint64_t) const override {
    *out = 0.0f;
    return false;
  }
  void RequestReputation() override {}
  int32_t GetRank(uint32_t) const override { return 0; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }
  std::map<uint64_t, float> standings;
};

class StationTextsTest : public system_map_test::SystemMapRowsTest {
 protected:
  // The order matters: the base fixture first, then the factions, because the parser is handed the
  // registry and the document refers to the allegiances by name.
  void SetUp() override {
    SystemMapRowsTest::SetUp();
    factions_.AddResourceFaction(kRivirerovi, oStringA("Rivirerovi"), oStringA("Rivirerovi"), true);
    factions_.AddResourceFaction(kVazodo, oStringA("Vazodo"), oStringA("Vazodo"), true);
    Load("39.9", false);
    // One standing for each outcome the tests expect: 90 gives allied, -90 hostile and 0 neutral.
    reputation_.standings = {{11, 90.0f}, {12, -90.0f}, {13, 0.0f}};
    station_ = std::make_unique<StationBody>(nullptr, nullptr, nullptr);
    // The id ties the body to the market with the same id in the document. Tests change it to move
    // the same body to another market, so its own text and orbit stay the same in the expected
    // rows.
    station_->stationId = 500;
    station_->texts[0] = "$Station_Port;";
    Orbit orbit;
    // Seconds and metres: 86400 s is shown as 1 day and 42164000 m as 42164 km. The other elements
    // keep their defaults and print as 0.
    orbit.period = 86400.0;
    orbit.semiMajorAxis = 42164000.0;
    station_->SetOrbit(orbit);
    // A rate of 0 has no rotation period to show, so the stellar rows hold one period, that of the
    // orbit.
    station_->spin.rotationRate = 0.0;
    // Each list hides one entry the document really has: the port's "dock" service and the
    // polity's "Slaves". Without a match in the document the filter would not be tested.
    lists_.facilityExclusions = {oSymbol(oStringA("dock"))};
    lists_.prohibitedExclusions = {oSymbol(oStringA("Slaves"))};
  }
  // Releases the lists, the body and the document before the base fixture is taken down, so
  // nothing made on top of it outlives it.
  void TearDown() override {
    lists_ = sm::StationLists();
    station_.reset();
    document_.reset();
    SystemMapRowsTest::TearDown();
  }
  // Replaces the document, so views and Faction() references taken before the call point to a
  // deleted one and must be fetched again. ASSERT_NE can be used because the function returns
  // void.
  void Load(const char* security, bool oneFaction) {
    document_.reset(ParseStarSystemDocument(oStringA(SolDocument(security, oneFaction).c_str()), factions_,
                                            &DiagnosticLines::Sink, &diagnostics_));
    ASSERT_NE(document_, nullptr);
  }
  // The view borrows its pointers from the fixture and owns nothing. Without a player both player
  // and reputation are null, so bounty and standing go missing together; the faction registry is
  // there in every form.
  sm::SystemMapServerView View(bool withDocument = true, bool withPlayer = true) const {
    sm::SystemMapServerView view;
    view.document = withDocument ? document_.get() : nullptr;
    view.factions = &factions_;
    view.player = withPlayer ? &player_ : nullptr;
    view.reputation = withPlayer ? &reputation_ : nullptr;
    return view;
  }
  // at() throws for an id the loaded document does not list, so a wrong id in a case cannot pass
  // unnoticed.
  const MinorFaction& Faction(uint64_t id) const { return *document_->minorFactions.at(id); }

  // The registry and the diagnostics are declared before the document that was given them, so they
  // are destroyed after it.
  FactionRegistry factions_;
  FakePlayer player_;
  FakeReputation reputation_;
  DiagnosticLines diagnostics_;
  std::unique_ptr<StarSystemData> document_;
  std::unique_ptr<StationBody> station_;
  sm::StationLists lists_;
};

// The detail block of faction 11: influence 0.375 becomes "37.5% " with a trailing space, and the
// block ends with an empty text row. The test without a player picks rows by index, so their order
// must not change without it.
const LineList kSolWorksRows = {"info $GALAXY_MAP_INFO_faction; | Sol Works",
                                "info $GALAXY_MAP_INFO_government; | $GOVERNMENT_Corporate;",
                                "info $GALAXY_MAP_INFO_allegiance; | Rivirerovi",
                                "info $GALAXY_MAP_INFO_influence; | 37.5% ",
                                "info $GALAXY_MAP_INFO_state; | $GALAXY_MAP_INFO_state_Boom;",
                                "info $GALAXY_MAP_INFO_relationship; | $Relation_Allied;",
                                "text "};
// Kilometres for a station; a station that does not turn has no period.
const LineList kStellarRows = {"title $GALAXY_MAP_INFO_StellarDataHeader;",
                               "info $GALAXY_MAP_INFO_Period; | $TIME_DAYS:#value=1.000000;",
                               "info $GALAXY_MAP_INFO_SemiMajorAxis; | $KILOMETERS_DISTANCE:#value=42164.000000;",
                               "info $GALAXY_MAP_INFO_Eccentricity; | $ECCENTRICITY:#value=0.000000;",
                               "info $GALAXY_MAP_INFO_Inclination; | $DEGREES:#value=0.000000;",
                               "info $GALAXY_MAP_INFO_Periapsis; | $DEGREES:#value=0.000000;",
                               "info $GALAXY_MAP_INFO_AxialTilt; | $DEGREES:#value=0.000000;"};

// Puts blocks of rows end to end in the given order, so shared blocks can stand between rows
// written out in a test.
LineList Joined(std::initializer_list<LineList> parts) {
  LineList out;
  for (const LineList& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(StationTextsTest, AStationWithAMarketShowsItsFactionTradeAndGoods) {
  // The facilities lose "dock" and the prohibited goods lose "Slaves", each through its own list;
  // Weapons stays in the restricted row. The economies are expected with Service (0.2) before Agri
  // (0.5).
  sm::AddStationRows(Fresh(), *station_, lists_, View());
  // "dock" and "Slaves" are in the resource lists; five imports show three.
  const LineList expected =
      Joined({{"text $Station_Port;"},
              kSolWorksRows,
              {"info $GALAXY_MAP_INFO_Facilities; | "
               "$GALAXY_MAP_INFO_SERVICES_commodities;<br>$GALAXY_MAP_INFO_SERVICES_refuel;",
               "title $GALAXY_MAP_INFO_TradeDataHeader;",
               "info $GALAXY_MAP_INFO_economies; | $Economy_Service;<br>$Economy_Agri;",
               "info $GALAXY_MAP_INFO_Imports; | $Food_Name;<br>$Gold_Name;<br>$Silver_Name;",
               "info $GALAXY_MAP_INFO_Exports; | $Water_Name;", "info $GALAXY_MAP_INFO_Restricted; | $Weapons_Name;",
               "info $GALAXY_MAP_INFO_Prohibited; | $Narcotics_Name;"},
              kStellarRows});
  EXPECT_EQ(Taken(), expected);
  // A station that has its market in the document leaves no diagnostic line.
  EXPECT_TRUE(diagnostics_.lines.empty());
}

TEST_F(StationTextsTest, MarketEdgeCases) {
  struct Case {
    const char* name;
    uint64_t station;
    std::vector<oSymbol> prohibited;
    LineList expected;
  };
  // The yard lies in the port's polity, so faction rows and goods lists match the port's. It has
  // no imports or exports, and those rows are left out rather than shown empty.
  const Case cases[] = {
      // No "commodities" among the services, no economies: the title alone.
      {"a yard without a market",
       501,
       {},
       Joined({{"text $Station_Port;"},
               kSolWorksRows,
               {"info $GALAXY_MAP_INFO_Facilities; | $GALAXY_MAP_INFO_SERVICES_refuel;",
                "title $GALAXY_MAP_INFO_TradeDataHeader;", "text $GALAXY_MAP_INFO_no_market;",
                "info $GALAXY_MAP_INFO_Restricted; | $Weapons_Name;",
                "info $GALAXY_MAP_INFO_Prohibited; | $Slaves_Name;<br>$Narcotics_Name;"},
               kStellarRows})},
      // Every prohibited good excluded: the row stays, empty.
      {"every prohibited good excluded",
       501,
       {oSymbol(oStringA("Slaves")), oSymbol(oStringA("Narcotics"))},
       Joined({{"text $Station_Port;"},
               kSolWorksRows,
               {"info $GALAXY_MAP_INFO_Facilities; | $GALAXY_MAP_INFO_SERVICES_refuel;",
                "title $GALAXY_MAP_INFO_TradeDataHeader;", "text $GALAXY_MAP_INFO_no_market;",
                "info $GALAXY_MAP_INFO_Restricted; | $Weapons_Name;", "info $GALAXY_MAP_INFO_Prohibited; | "},
               kStellarRows})},
      // A station the document lists in no polity: no faction record, no
      // market rows.
      {"no market record", 700, {}, Joined({{"text $Station_Port;"}, kStellarRows})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    station_->stationId = c.station;
    // Replaces the list from SetUp, so with an empty one "Slaves" shows again. The facility
    // exclusions stay, but the yard has no "dock" to hide.
    lists_.prohibitedExclusions = c.prohibited;
    sm::AddStationRows(Fresh(), *station_, lists_, View());
    EXPECT_EQ(Taken(), c.expected);
  }
  // The missing market is the document's to report.
  EXPECT_EQ(diagnostics_.lines, std::vector<std::string>{"SD: No M in S 'Sol' : 7 : 4660 : 700 : "});
}

TEST_F(StationTextsTest, WithoutTheDocumentOnlyTheStationsOwnRows) {
  const sm::SystemMapServerView view = View(false);
  sm::AddStationRows(Fresh(), *station_, lists_, view);
  EXPECT_EQ(Taken(), Joined({{"text $Station_Port;"}, kStellarRows}));
  oStringA title, subtitle;
  // The bounty is set so that the empty subtitle has a cause: without the document the station
  // cannot be tied to faction 11, and the 500 is never reached.
  player_.bounties[11] = 500;
  sm::AppendStationTitle(title, *station_, view);
  sm::AppendStationSubtitle(subtitle, *station_, view);
  EXPECT_STREQ(title.Text(), "");
  EXPECT_STREQ(subtitle.Text(), "");
  // No rows at all, not even empty ones, when the controlling faction is unknown.
  sm::AddStationFactionRows(Fresh(), *station_, view);
  EXPECT_EQ(Taken(), LineList{});
}

TEST_F(StationTextsTest, TitleSubtitleAndFactionRowsNameTheControllingFaction) {
  struct Case {
    const char* name;
    uint64_t station;
    std::map<uint64_t, uint32_t> bounties;
    const char* title;
    const char* subtitle;
    // A minor faction's id where the polity names a controller, otherwise the id of the system's
    // allegiance faction. For the outpost that is Vazodo, not Free Sol (12), which controls the
    // system.
    uint64_t controlling;
  };
  // The bounty of 40 belongs to Free Sol, which does not control this port, so it gives no
  // subtitle. With 1500 and 7 the faction's own amount is shown, not the sum 1507. The subtitle
  // names the allegiance in both bounty cases, even when the amount is the minor faction's.
  const Case cases[] = {
      {"no bounty: no subtitle",
       500,
       {{12, 40}},
       "$GALAXY_MAP_INFO_controlling_faction; Sol Works<BR>$GALAXY_MAP_INFO_allegiance; Rivirerovi",
       "",
       11},
      {"a bounty of the controlling faction",
       500,
       {{11, 1500}, {kRivirerovi, 7}},
       "$GALAXY_MAP_INFO_controlling_faction; Sol Works<BR>$GALAXY_MAP_INFO_allegiance; Rivirerovi",
       "Rivirerovi: $PRICE:#value=1500;",
       11},
      // None of its own: its allegiance's.
      {"a bounty of the allegiance",
       500,
       {{kRivirerovi, 250}},
       "$GALAXY_MAP_INFO_controlling_faction; Sol Works<BR>$GALAXY_MAP_INFO_allegiance; Rivirerovi",
       "Rivirerovi: $PRICE:#value=250;",
       11},
      // No controlling minor faction: the system's allegiance faction.
      {"an outpost of the system's allegiance",
       600,
       {{kVazodo, 90}},
       "$GALAXY_MAP_INFO_controlling_faction; Vazodo<BR>$GALAXY_MAP_INFO_allegiance; Vazodo",
       "Vazodo: $PRICE:#value=90;",
       kVazodo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    station_->stationId = c.station;
    player_.bounties = c.bounties;
    // The texts start with "[" to show that the functions append: the bracket must survive, and
    // without a bounty it stays the whole subtitle.
    oStringA title("[");
    oStringA subtitle("[");
    sm::AppendStationTitle(title, *station_, View());
    sm::AppendStationSubtitle(subtitle, *station_, View());
    EXPECT_EQ(std::string(title.Text()), std::string("[") + c.title);
    EXPECT_EQ(std::string(subtitle.Text()), std::string("[") + c.subtitle);
    EXPECT_EQ(sm::GetStationControllingFactionId(*station_, View()), c.controlling);
  }
  // The loop ends at the outpost, so the body goes back to the port before the remaining checks.
  station_->stationId = 500;
  sm::AddStationFactionRows(Fresh(), *station_, View());
  EXPECT_EQ(Taken(), (LineList{"info $GALAXY_MAP_INFO_controlling_faction; | Sol Works",
                               "info $GALAXY_MAP_INFO_allegiance; | Rivirerovi"}));
  EXPECT_STREQ(sm::GetStationAllegianceText(*station_, View()).Text(), "Rivirerovi");
}

TEST_F(StationTextsTest, BountiesOfAnAllegianceInItsOwnRightAreNotPassedOn) {
  player_.bounties = {{kRivirerovi, 250}, {kVazodo, 90}};
  // Faction 11 has no bounty of its own and takes the 250 of its allegiance Rivirerovi, not the 90
  // of Vazodo.
  EXPECT_EQ(sm::GetPlayerBounty(View(), 11), 250u);
  EXPECT_EQ(sm::GetPlayerBounty(View(), kRivirerovi), 250u);
  player_.bounties = {{kVazodo, 90}};
  // An allegiance faction has no further one to fall back on. Vazodo's 90 reaches neither
  // Rivirerovi nor faction 11, whose allegiance is Rivirerovi.
  EXPECT_EQ(sm::GetPlayerBounty(View(), kRivirerovi), 0u);
  EXPECT_EQ(sm::GetPlayerBounty(View(), 11), 0u);
  // Free Sol's allegiance is Vazodo, so with a player this would be 90; the 0 comes from the
  // missing player.
  EXPECT_EQ(sm::GetPlayerBounty(View(true, false), 12), 0u);
  // Asking for an allegiance id, which is not among the document's minor factions, reports
  // nothing.
  EXPECT_TRUE(diagnostics_.lines.empty());
}

TEST_F(StationTextsTest, FactionDetailRows) {
  struct Case {
    const char* name;
    uint64_t faction;
    bool player;
    std::map<uint64_t, uint32_t> bounties;
    LineList expected;
  };
  // A bounty adds the wanted row between the relationship and the closing text row. Its label is
  // empty, and its text ends in two semicolons because the token's own is followed by the closing
  // one. In the case without a player the bounty of 10 is set on purpose and must not bring that
  // row.
  const Case cases[] = {
      {"corporate, allied", 11, true, {}, kSolWorksRows},
      // Government 0 has no row; a hostile standing; wanted.
      {"wanted by Free Sol",
       12,
       true,
       {{12, 10}},
       {"info $GALAXY_MAP_INFO_faction; | Free Sol", "info $GALAXY_MAP_INFO_allegiance; | Vazodo",
        "info $GALAXY_MAP_INFO_influence; | 50.0% ", "info $GALAXY_MAP_INFO_state; | $GALAXY_MAP_INFO_state_War;",
        "info $GALAXY_MAP_INFO_relationship; | $Relation_Hostile;", "info  | $INT_PANEL_status_crime_wanted;;",
        "text "}},
      // Without a live player: an empty relationship and no bounty.
      {"no player",
       11,
       false,
       {{11, 10}},
       {kSolWorksRows[0], kSolWorksRows[1], kSolWorksRows[2], kSolWorksRows[3], kSolWorksRows[4],
        "info $GALAXY_MAP_INFO_relationship; | ", "text "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player_.bounties = c.bounties;
    // Faction() is called for each case and its reference used at once, while the document from
    // SetUp is still loaded.
    sm::AddFactionDetailRows(Fresh(), View(true, c.player), Faction(c.faction));
    EXPECT_EQ(Taken(), c.expected);
  }
}

TEST_F(StationTextsTest, StoredShipsAreOneTextRowEach) {
  // Unlike the token lists, the ships are not joined by breaks into one row, and each name gets
  // the suffix "_name" in lower case.
  lists_.storedShips = {oStringA("ShearWater"), oStringA("Egret")};
  sm::AddStoredShipRows(Fresh(), lists_);
  EXPECT_EQ(Taken(), (LineList{"text $ShearWater_name;", "text $Egret_name;"}));
  lists_.storedShips.clear();
  sm::AddStoredShipRows(Fresh(), lists_);
  EXPECT_EQ(Taken(), LineList{});
}

TEST_F(StationTextsTest, SecurityLevels) {
  struct Case {
    const char* security;
    const char* level;
  };
  // The values sit on both sides of the limits: below 40 is low, from 40 to below 80 medium, and
  // from 80 on high. Both limits belong to the higher level.
  const Case cases[] = {{"39.9", "Low"}, {"40", "Medium"}, {"79.99", "Medium"}, {"80", "High"}, {"0", "Low"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.security);
    // The view is made after this call, because the document it would point to is replaced here.
    Load(c.security, true);
    sm::AddSystemOverviewRows(Fresh(), sm::SystemMapFacts(), View());
    const LineList lines = Taken();
    // Guards the index below. Title, controlling faction, state, allegiance and population come
    // first, so security is row 5; the default facts bring no description, which would move it to
    // 6.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[5], std::string("info $GALAXY_MAP_INFO_security; | $GALAXY_MAP_security_") + c.level + ";");
  }
}

TEST_F(StationTextsTest, TheOverviewListsTheFactionsByInfluenceWithSeparators) {
  sm::SystemMapFacts facts;
  facts.hasRequest = true;
  facts.name = "Sol";
  facts.description = "$SYSTEM_DESCRIPTION_Sol;";
  // A catalogue number of 0 means no entry and leaves its row out, while the text entry gets its
  // row.
  facts.catalogue.hipparcos = 0;
  facts.catalogue.gliese = "Gl 0";
  const LineList head = {"title Sol",
                         "text $SYSTEM_DESCRIPTION_Sol;",
                         "info $GALAXY_MAP_INFO_controlling_faction; | Free Sol",
                         "info $GALAXY_MAP_INFO_state; | $GALAXY_MAP_INFO_state_War;",
                         "info $GALAXY_MAP_INFO_allegiance; | Vazodo",
                         "info $GALAXY_MAP_INFO_population; | $UNIT:#value=5000;",
                         "info $GALAXY_MAP_INFO_security; | $GALAXY_MAP_security_Low;",
                         "title $GALAXY_MAP_INFO_Catalogue;",
                         "info $GALAXY_MAP_INFO_Gliese; | Gl 0",
                         "title $GALAXY_MAP_INFO_Factions;"};
  const LineList freeSol = {"info $GALAXY_MAP_INFO_faction; | Free Sol",
                            "info $GALAXY_MAP_INFO_allegiance; | Vazodo",
                            "info $GALAXY_MAP_INFO_influence; | 50.0% ",
                            "info $GALAXY_MAP_INFO_state; | $GALAXY_MAP_INFO_state_War;",
                            "info $GALAXY_MAP_INFO_relationship; | $Relation_Hostile;",
                            "text "};
  const LineList solUnion = {"info $GALAXY_MAP_INFO_faction; | Sol Union",
                             "info $GALAXY_MAP_INFO_government; | $GOVERNMENT_Democracy;",
                             "info $GALAXY_MAP_INFO_allegiance; | Vazodo",
                             "info $GALAXY_MAP_INFO_influence; | 12.5% ",
                             "info $GALAXY_MAP_INFO_state; | $GALAXY_MAP_INFO_state_None;",
                             "info $GALAXY_MAP_INFO_relationship; | $Relation_Neutral;",
                             "text "};
  // Separators stand between faction blocks, two for three factions, with none after the last. No
  // bounties are set, so Free Sol is hostile but has no wanted row.
  sm::AddSystemOverviewRows(Fresh(), facts, View());
  EXPECT_EQ(Taken(), Joined({head, freeSol, {"separator"}, kSolWorksRows, {"separator"}, solUnion}));

  // A single faction needs no separator, and the rows above its block stay the same.
  Load("39.9", true);
  sm::AddSystemOverviewRows(Fresh(), facts, View());
  EXPECT_EQ(Taken(), Joined({head, freeSol}));
}

TEST_F(StationTextsTest, TheOverviewWithoutDocumentOrRequest) {
  sm::SystemMapFacts facts;
  facts.hasRequest = true;
  facts.name = "Sol";
  facts.catalogue.henryDraper = 3;
  // Title and catalogue come from the facts and remain; the faction, population and security rows
  // come from the document and are gone.
  sm::AddSystemOverviewRows(Fresh(), facts, View(false));
  EXPECT_EQ(Taken(), (LineList{"title Sol", "title $GALAXY_MAP_INFO_Catalogue;",
                               "info $GALAXY_MAP_INFO_HD; | $UNIT:#value=3;"}));
  // No system request: a title without label, no description or catalogue.
  facts.hasRequest = false;
  // Name and catalogue number are still set and a description is added, so their absence from the
  // rows is due to the request flag alone.
  facts.description = "$SYSTEM_DESCRIPTION_Sol;";
  sm::AddSystemOverviewRows(Fresh(), facts, View(false));
  EXPECT_EQ(Taken(), LineList{"title "});
}

}  // namespace system_map_station_texts_test
