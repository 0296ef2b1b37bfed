// The location's star-system description: defaults before a reply, the
// polities with laws and services, the controlling and current polity, the
// station map, illegal commodities and the minor faction lists.
#include "game/galaxyserver/star_system_description.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <iterator>
#include <string>

#include "galaxy/model/economy_names.h"
#include "game/factions/faction_registry.h"

namespace {

// Reads star-system replies into a location's description and checks the answers it gives about
// polities, stations, services and factions. One Read call takes the text, a function from market
// to station, the station docked at and a flag, and settles which polity is controlling and which
// is current; before it, or after a bad reply, the defaults answer. With a faction registry
// attached, reading also files the minor factions as records there, which the description and the
// registry then both refer to. This first document has its controlling faction, 7, in the second
// polity, so that picking the first polity by mistake would show.
const char* const kTwoPolities = R"(<r><starsystem>
  <starsystem><security>0.25</security><population>30000000000</population><faction>Vazodo</faction>
    <minorfaction_state>Famine</minorfaction_state><minorfaction_id>7</minorfaction_id>
    <distances><Sol>12.5</Sol><Anhinga>4</Anhinga></distances>
    <minorFactions><f><id>7</id><type>AUTH</type></f><f><id>8</id><type>crim</type></f><f><id>9</id><type>pirates</type></f></minorFactions>
  </starsystem>
  <polities>
    <p><id>1</id><government>Anarchy</government><controllingMinorFaction>8</controllingMinorFaction>
       <markets><m><id>50</id><services><s>Shipyard</s></services></m></markets></p>
    <p><id>2</id><government>Democracy</government><controllingMinorFaction>7</controllingMinorFaction>
       <laws><Murder><fine>0x10</fine></Murder><illegalCargo><fine>9</fine></illegalCargo></laws>
       <illegalCommodities><c>Slaves</c></illegalCommodities>
       <markets><m><id>60</id><exported><c>Gold</c></exported>
         <services><s>REFUEL</s><s>refuel</s><s>Teleport</s><s>Repair</s></services></m></markets></p>
  </polities></starsystem></r>)";

// Maps the two markets of the document to stations; 0 means that a market has no known station.
uint64_t StationOf(uint64_t market) { return market == 50 ? 5000 : market == 60 ? 6000 : 0; }

TEST(StarSystemDescription, DefaultsBeforeAnyReply) {
  const StarSystemDescription description;
  EXPECT_FALSE(description.IsDescribed());
  // These figures stand at the middle value 0.5 until a reply is read, whereas a figure missing
  // from a good reply reads as 0, as the next test shows for wealth.
  for (float figure : {description.GetSecurity(), description.GetDevelopmentLevel(), description.GetStandardOfLiving(),
                       description.GetWealth()}) {
    EXPECT_FLOAT_EQ(figure, 0.5f);
  }
  // A polity can be asked for even before a reply: a default one with government 1 and no laws is
  // returned, so callers get a reference and need no null check. The exports, in contrast, are a
  // pointer that is null here.
  const SystemPolity& polity = description.GetCurrentPolity();
  EXPECT_EQ(polity.government, 1);
  EXPECT_TRUE(polity.noLaws);
  EXPECT_TRUE(description.CurrentPolityHasNoLaws());
  EXPECT_FALSE(description.IsIllegalInCurrentPolity(oStringA("Slaves")));
  EXPECT_EQ(description.GetFirstMarketExports(), nullptr);
  // This is the largest finite float, so a real distance compares as nearer.
  EXPECT_FLOAT_EQ(description.GetNearestReferenceDistance(), 3.4028235e38f);
}

TEST(StarSystemDescription, ReadsPolitiesAndPicksTheControllingAndCurrentOne) {
  StarSystemDescription description;
  // Station 0 stands for not being docked, which leaves the choice of the current polity to the
  // controlling minor faction.
  ASSERT_TRUE(description.Read(oStringA(kTwoPolities), StationOf, 0, false));
  EXPECT_TRUE(description.IsDescribed());
  EXPECT_FLOAT_EQ(description.GetSecurity(), 0.25f);
  EXPECT_FLOAT_EQ(description.GetWealth(), 0.0f);  // missing: 0 once described
  // The figure is beyond the 32-bit limit of 4294967295, so a narrower population field would fail
  // here.
  EXPECT_EQ(description.GetPopulation(), 30000000000u);
  EXPECT_STREQ(description.GetMinorFactionState().Text(), "Famine");
  // The smaller of the two listed distances, 12.5 and 4, is taken whatever their order in the
  // document.
  EXPECT_FLOAT_EQ(description.GetNearestReferenceDistance(), 4.0f);
  // Power proximity: 12.5 from the first reference (2^(-12.5/120)), 4 from
  // the second (2^(-4/105), the strongest), the third not listed.
  const oStringA references[3] = {oStringA("SOL"), oStringA("anhinga"), oStringA("Nowhere")};
  // The rate 0.00952381 is 1/105. The first reference gives 2^(-12.5/120), about 0.930, and the
  // second 2^(-4/105), about 0.974, so the larger is the answer. The references differ in case
  // from the document's element names and still match.
  EXPECT_NEAR(description.GetPowerProximity(references), std::exp2(-4.0f * 0.00952381f), 1e-6f);
  const oStringA farAway[3] = {oStringA("Nowhere"), oStringA("Elsewhere"), oStringA("")};
  const oStringA third[3] = {oStringA("Nowhere"), oStringA("Elsewhere"), oStringA("Anhinga")};
  // The third place has its own rate, 0.025 or 1/40: the same distance of 4 now gives 2^(-0.1),
  // about 0.933. The place in the array therefore matters as well as the name.
  EXPECT_NEAR(description.GetPowerProximity(third), std::exp2(-4.0f * 0.025f), 1e-6f);
  // The comparison can be exact: at 1000000 units even the slowest rate, 1/120, gives an exponent
  // near -8333, far below what a float can hold, so the result is 0.
  EXPECT_EQ(description.GetPowerProximity(farAway), 0.0f) << "1000000 units: no proximity";
  EXPECT_EQ(description.GetMinorFactionIds(), (std::vector<uint64_t>{7, 8, 9}));
  // The type is matched without regard to case: AUTH in the document is type 3.
  EXPECT_EQ(description.GetMinorFactionIdsOfType(3), (std::vector<uint64_t>{7}));
  EXPECT_EQ(description.GetMinorFactionIdsOfType(0), (std::vector<uint64_t>{9}));  // unknown type: social
  EXPECT_TRUE(description.GetMinorFactionIdsOfType(4).empty());

  // Polity 2's controlling minor faction is the system's: current and
  // controlling; its laws read 0x10 and never illegal cargo.
  const SystemPolity& current = description.GetCurrentPolity();
  EXPECT_EQ(current.id, 2u);
  EXPECT_EQ(current.government, GovernmentType_Democracy);
  EXPECT_EQ(current.laws[CrimeType_Murder].fine, 16u);
  EXPECT_EQ(current.laws[CrimeType_IllegalCargo].fine, 0u);
  EXPECT_FALSE(current.noLaws);
  EXPECT_TRUE(description.Polities()[0].noLaws);
  EXPECT_TRUE(description.IsIllegalInCurrentPolity(oStringA("SLAVES")));
  // The whole name has to match; the beginning of a listed commodity is not enough.
  EXPECT_FALSE(description.IsIllegalInCurrentPolity(oStringA("Slave")));
  // Services in any case, unknown ones dropped.
  EXPECT_EQ(description.Polities()[1].markets[0].services,
            (std::vector<int32_t>{StationService_Refuel, StationService_Refuel, StationService_Repair}));
  // Refuel is listed twice in different case and both entries are kept; a lookup needs just one of
  // them. The last argument must be true for a service to be reported at all here.
  EXPECT_TRUE(description.MarketHasService(60, StationService_Refuel, true));
  EXPECT_FALSE(description.MarketHasService(60, StationService_Refuel, false));  // offline
  // The shipyard belongs to market 50 in the other polity, so services are not pooled across the
  // system.
  EXPECT_FALSE(description.MarketHasService(60, StationService_Shipyard, true));
  // Market 70 is in no polity; an unknown market answers no and does not fail.
  EXPECT_FALSE(description.MarketHasService(70, StationService_Refuel, true));
  // The station map, and the controlling polity for an unmapped station.
  EXPECT_EQ(description.GetPolityOfStation(5000).id, 1u);
  EXPECT_EQ(description.GetPolityOfStation(1234).id, 2u);
  // The first polity's illegal list (empty) and the first market's exports
  // (none listed).
  ASSERT_NE(description.GetFirstPolityIllegalCommodities(), nullptr);
  EXPECT_TRUE(description.GetFirstPolityIllegalCommodities()->empty());

  // Docked at station 5000: its market's polity is the current one.
  ASSERT_TRUE(description.Read(oStringA(kTwoPolities), StationOf, 5000, false));
  // StationOf gives 5000 for market 50, which lies in polity 1, so this polity takes precedence
  // over the controlling polity 2. The same object was read before, so the new reply has replaced
  // the old choice.
  EXPECT_EQ(description.GetCurrentPolity().id, 1u);
  // With the last argument set, the docked station no longer decides and the controlling polity is
  // current again.
  ASSERT_TRUE(description.Read(oStringA(kTwoPolities), StationOf, 5000, true));
  EXPECT_EQ(description.GetCurrentPolity().id, 2u);
}

// The first loop covers ids that count as no id: an empty text, 2^64 - 1 and 2^64 - 2. The second
// covers replies that cannot be read.
TEST(StarSystemDescription, InvalidControllingIdsNeverMatchAndBadRepliesKeepTheDefaults) {
  const struct {
    const char* label;
    const char* id;
  } cases[] = {{"none", ""}, {"both words -1", "18446744073709551615"}, {"-2 and -1", "18446744073709551614"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The same text is put in as the system's controlling faction and the polity's, so a plain
    // comparison for equality would match them and wrongly make polity 3 the controlling one.
    const std::string text = std::string("<r><starsystem><starsystem><minorfaction_id>") + c.id +
                             "</minorfaction_id></starsystem><polities><p><id>3</id><controllingMinorFaction>" + c.id +
                             "</controllingMinorFaction></p></polities></starsystem></r>";
    StarSystemDescription description;
    // No station function is given, which Read accepts here; this document has no markets to map.
    ASSERT_TRUE(description.Read(oStringA(text.c_str()), nullptr, 0, false));
    // The polity is still stored; it just does not become the controlling one.
    EXPECT_EQ(description.Polities().size(), 1u);
    EXPECT_EQ(description.GetControllingPolity().government, 1);  // the default polity
    EXPECT_TRUE(description.GetCurrentPolity().noLaws);
  }
  // The first text is never closed and the second is well formed but lacks the system element.
  // Read returns false for both, yet the description counts as described and security stays at 0.5
  // instead of dropping to the 0 of a missing figure.
  for (const char* text : {"<r><starsystem>", "<r><other/></r>"}) {
    SCOPED_TRACE(text);
    StarSystemDescription description;
    EXPECT_FALSE(description.Read(oStringA(text), nullptr, 0, false));
    EXPECT_TRUE(description.IsDescribed());
    EXPECT_FLOAT_EQ(description.GetSecurity(), 0.5f);
  }
}

TEST(StarSystemDescription, TheStandInSolDocumentAnswersItsPolityAndServices) {
  std::ifstream in(STANDIN_STARSYSTEM);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  StarSystemDescription description;
  ASSERT_TRUE(description.Read(oStringA(text.c_str()), nullptr, 0, false));
  EXPECT_EQ(description.GetControllingPolity().id, 1001u);
  EXPECT_STREQ(description.GetControllingPolity().faction.Text(), "Rivirerovi");
  EXPECT_TRUE(description.MarketHasService(128016640, StationService_Refuel, true));
  EXPECT_TRUE(description.MarketHasService(128016640, StationService_Commodities, true));
  ASSERT_NE(description.GetFirstMarketExports(), nullptr);
  // front() needs a list that is not empty, and the check above covers just the pointer; the
  // document's first market has to keep an export.
  EXPECT_STREQ(description.GetFirstMarketExports()->front().Text(), "Food Cartridges");
}

}  // namespace

// --- The minor factions in the faction registry ---------------------------------

const char* const kFactionSystem = R"(<r><starsystem>
  <starsystem><minorfaction_id>11</minorfaction_id><minorFactions>
    <f><id>11</id><name>North Union</name><type>auth</type><influence>0.6</influence>
       <influence_trend>up</influence_trend><group_id>NorthUnion_desc</group_id>
       <government_name>Democracy</government_name><majorfaction_name>Vazodo</majorfaction_name>
       <majorfaction_id>2</majorfaction_id>
       <states><s><name>CivilWar</name><state>active</state><trend>down</trend></s>
               <s><name>boom</name><state>pending</state><trend></trend></s></states></f>
    <f><id>12</id><name>South Front</name><type>crim</type><majorfaction_id>4</majorfaction_id>
       <states><s><name>civilwar</name><state>active</state></s></states></f>
    <f><id>13</id><name>Loners</name><type>corp</type></f>
  </minorFactions></starsystem>
  <polities>
    <p><id>1</id><faction>Independent</faction><controllingMinorFaction>12</controllingMinorFaction></p>
    <p><id>2</id><faction>Vazodo</faction><controllingMinorFaction>11</controllingMinorFaction></p>
    <p><id>3</id><faction>UNDEFINED</faction><controllingMinorFaction></controllingMinorFaction></p>
  </polities></starsystem></r>)";

// Follows one reply from the text into the registry and back through the description. Factions 11
// and 12 both have an active civil war, written in different case, and 13 has no states at all,
// which is what the relation and kind checks below depend on.
TEST(StarSystemDescription, MinorFactionsGoToTheRegistryWithTheirStatesAndCivilWarsAreHostile) {
  FactionRegistry registry;
  // Ids 2 and 4 are those the document gives as majorfaction_id, so the allegiance of factions 11
  // and 12 can be resolved to a name.
  registry.AddResourceFaction(2, oStringA("Vazodo"), oStringA("Vazodo"), true);
  registry.AddResourceFaction(4, oStringA("Independent"), oStringA("Independent"), true);
  // Registered so that the polity whose faction is UNDEFINED finds an entry by name and must still
  // be left without a record.
  registry.AddResourceFaction(0, oStringA("Undefined"), oStringA(), false);
  StarSystemDescription description;
  // Has to come before Read, since it is during reading that the minor factions are filed in the
  // registry.
  description.SetFactionRegistry(&registry);
  ASSERT_TRUE(description.Read(oStringA(kFactionSystem), nullptr, 0, false));
  ASSERT_EQ(description.MinorFactionRecords().size(), 3u);
  // The registry hands out a weak reference; lock() turns it into one that holds the record for
  // the rest of the test.
  const FactionRecordRef north = registry.FindById(11).lock();
  ASSERT_NE(north, nullptr);
  EXPECT_STREQ(north->name.Text(), "North Union");
  EXPECT_EQ(north->type, 3);
  EXPECT_EQ(north->majorFaction, 2u);
  EXPECT_FLOAT_EQ(north->influence, 0.6f);
  // A trend of up is stored as 1 and, in the states below, down as -1.
  EXPECT_EQ(north->influenceTrend, 1);
  EXPECT_EQ(north->government, 4);
  // The group_id text NorthUnion_desc is wrapped in a dollar sign and a semicolon to form the
  // description token.
  EXPECT_STREQ(north->DescriptionText().Text(), "$NorthUnion_desc;");
  // The pending boom is kept next to the active civil war, although the queries by kind go by
  // active states.
  ASSERT_EQ(north->states.entries.size(), 2u);
  EXPECT_EQ(north->states.entries[0].trend, -1);
  EXPECT_STREQ(registry.AllegianceById(11).Text(), "Vazodo");
  EXPECT_STREQ(registry.AllegianceById(12).Text(), "Independent");
  // Both sides of the civil war stand at -100 towards each other.
  EXPECT_EQ(north->RelationToFaction(oStringA("South Front")).Value(), -100.0f);
  EXPECT_EQ(registry.FindById(12).lock()->RelationToFaction(oStringA("North Union")).Value(), -100.0f);
  // Kind 4 is the civil war; faction 11 is found through its active state.
  EXPECT_EQ(description.GetMinorFactionIdsOfKind(4), (std::vector<uint64_t>{11, 12}));
  EXPECT_EQ(description.GetMinorFactionIdsOfKind(0), (std::vector<uint64_t>{13}));  // no active state
  EXPECT_TRUE(description.GetMinorFactionIdsOfKind(12).empty());
  // Polities: "Independent" leaves the faction record empty, the
  // controlling minor faction resolves; "UNDEFINED" and an empty id leave
  // both empty.
  const auto& polities = description.Polities();
  ASSERT_EQ(polities.size(), 3u);
  EXPECT_EQ(polities[0].factionRecord, nullptr);
  EXPECT_EQ(polities[0].minorFactionRecord, registry.FindById(12).lock());
  EXPECT_EQ(polities[1].factionRecord, registry.FindById(2).lock());
  EXPECT_EQ(polities[2].factionRecord, nullptr);
  EXPECT_EQ(polities[2].minorFactionRecord, nullptr);
  // The controlling polity (minor faction 11) answers its faction's key.
  EXPECT_EQ(description.GetCurrentFactionKey(), 2u);
  // As the customisation of spawned ships asks it: the factions present,
  // those of one type, and the controlling record with its jurisdiction.
  const ILocationInformation& information = description;
  EXPECT_EQ(information.GetFactionsPresent(), (std::vector<uint64_t>{11, 12, 13}));
  EXPECT_EQ(information.GetFactionsOfType(1), (std::vector<uint64_t>{12}));
  const ControllingFactionRecord controlling = information.GetControllingFaction();
  // The controlling record is minor faction 11, while the jurisdiction is the major faction
  // Vazodo, which polity 2 names as its faction.
  EXPECT_EQ(controlling.controlling.lock(), north);
  EXPECT_EQ(controlling.jurisdiction.lock(), registry.FindById(2).lock());
  EXPECT_TRUE(controlling.noLaws);
  // A description read again keeps the records while the registry ages
  // the ones no longer sent.
  for (int i = 0; i < 3; ++i) registry.AgeServerFactions();
  // The description and this test still hold the record, so expiry here means that the registry no
  // longer finds the id, not that the record is gone.
  EXPECT_TRUE(registry.FindById(11).expired());
  // The description holds its own references, so a record dropped by the registry can still be
  // read through it.
  EXPECT_STREQ(description.MinorFactionRecords()[0]->name.Text(), "North Union");
}
