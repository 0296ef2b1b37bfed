// The highlighted system's panels: the star list down to ten levels, the
// allegiance, economy and description texts, the side panel's rows with and
// without exploration, and the popup's buttons by permits, distance,
// purchase state and trade data.
#include "game/galaxymap/galaxy_map_panels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "galaxy/model/economy_names.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/systems/body_kinds.h"
#include "game/interfaces/faction_registry.h"

namespace galaxy_map_panels_test {

// Turns a value into one line of text by calling itself for list entries and object fields, so a
// whole nested panel can be compared with a single string. An empty reference gives "null" and a
// type outside the switch gives "?". Texts are quoted but not escaped.
std::string Describe(const UIValueRef& v) {
  if (!v) return "null";
  switch (v->Type()) {
    case kUIValueString:
      return "\"" + std::string(v->AsStringA().Text()) + "\"";
    case kUIValueInt:
      return std::to_string(v->AsInt());
    case kUIValueBool:
      return v->AsBool() ? "true" : "false";
    case kUIValueArrayType: {
      const auto* list = dynamic_cast<const UIValueArray*>(v.Get());
      std::string out = "[";
      // Entries are joined in index order, so the order of rows is part of what a test compares.
      // The null test sits in the loop condition: a value whose cast to an array fails prints as
      // "[]".
      for (uint32_t i = 0; list != nullptr && i < list->Count(); ++i) out += (i ? ", " : "") + Describe(list->At(i));
      return out + "]";
    }
    case kUIValueObjectType: {
      std::string out = "{";
      if (const auto* data = dynamic_cast<const UIDataObject*>(v.Get()))
        for (uint32_t i = 0; i < data->FieldCount(); ++i)
          out += std::string(i ? ", " : "") + data->FieldName(i) + ": " + Describe(data->FieldValue(i));
      return out + "}";
    }
    default:
      return "?";
  }
}

// A registry that knows one faction, id 0x77. The record is held by a shared pointer inside the
// registry, so the weak references it gives out can be locked for as long as the registry lives;
// FindById gives an empty reference for another id.
class Factions final : public IFactionRegistry {
 public:
  FactionRecordWeak FindById(FactionID id) const override {
    return id == record->id ? FactionRecordWeak(record) : FactionRecordWeak();
  }
  FactionRecordWeak FindByName(const char*) const override { return {}; }
  FactionID IdByName(const char*) const override { return kFactionIdNone; }
  oStringA NameById(FactionID) const override { return oStringA(); }
  oStringA DisplayNameById(FactionID) const override { return oStringA(kNoFactionName); }
  oStringA AllegianceById(FactionID) const override { return oStringA("none"); }
  uint32_t ResourceFactionCount() const override { return 1; }
  uint32_t ListedCount() const override { return 1; }
  void GetListed(std::vector<FactionRecordWeak>&) const override {}
  bool IsResourceFaction(FactionID) const override { return true; }
  FactionRecordRef AddOrUpdateServerFaction(const oStringA&, FactionID, int32_t, FactionID, float, int32_t,
                                            const oStringA&, int32_t, const oStringA&) override {
    return nullptr;
  }
  bool IsReady() const override { return true; }
  void ApplyWarHostility(FactionRecordRef) override {}
  FactionRecordRef record = std::make_shared<FactionRecord>(0x77, oStringA("$faction_Alliance;"), oStringA(), true);
};

// Expected texts take the economy's name from the same table as the game, so the tests fix how the
// key is put together and not the names themselves.
std::string Economy(int32_t id) { return "$economy_" + std::string(GetEconomyName(id).Text()) + ";"; }

TEST(GalaxyMapPanelsTest, StarsAreListedDepthFirstDownToTenLevels) {
  // A pair centre with two stars, the second star carrying a chain of
  // eleven more below it: depths 0 (centre), 1, 1, 2 ... 12.
  std::vector<std::unique_ptr<SystemBody>> bodies;
  bodies.emplace_back(new PairCentreBody(0, nullptr, nullptr));
  SystemBody* centre = bodies.back().get();
  // The parent handed to the constructor is the one link made between bodies. The vector owns them
  // through pointers, so a body keeps its address when the vector grows and the raw parent
  // pointers stay good.
  auto star = [&](SystemBody* parent, int32_t kind) {
    auto* body = new StarBody(nullptr, parent, nullptr);
    body->starKind = kind;
    body->subclassDigit = 2;
    body->luminosityClass = 5;
    bodies.emplace_back(body);
    return body;
  };
  star(centre, 4);
  SystemBody* parent = star(centre, 7);
  // Eleven stars, each below the one before. With the two at depth 1 that makes thirteen, of which
  // the two and the nine at depths 2 to 10 are listed; those at depths 11 and 12 are cut off, and
  // the centre gives no entry.
  for (int depth = 2; depth <= 12; ++depth) parent = star(parent, 10);
  std::vector<oStringA> classes;
  map_panels::CollectStarClasses(centre, &classes);
  ASSERT_EQ(classes.size(), 11u);  // depths 1 to 10
  const oStringA first = FormatStarClass(4, 2, 5), chain = FormatStarClass(10, 2, 5);
  EXPECT_STREQ(classes[0].Text(), first.Text());
  EXPECT_STREQ(classes[1].Text(), FormatStarClass(7, 2, 5).Text());
  // From depth 2 on a star's index equals its depth, as the two siblings take indices 0 and 1.
  // Index 10 is therefore the star at depth 10, the deepest one listed.
  EXPECT_STREQ(classes[10].Text(), chain.Text());
  classes.clear();
  map_panels::CollectStarClasses(nullptr, &classes);
  EXPECT_TRUE(classes.empty());
}

TEST(GalaxyMapPanelsTest, AllegianceEconomyAndDescriptionTexts) {
  Factions factions;
  struct FactionCase {
    uint32_t government;
    FactionID faction;
    const char* text;
  };
  // Government 2 gives the anarchy key although faction 0x77 has a record. Government 3 looks the
  // faction up: 0x77 gives the record's own name, 0x12 has no record and falls to the undefined
  // key, as does a missing registry below.
  const FactionCase factionCases[] = {
      {2, 0x77, "$faction_Anarchy;"}, {3, 0x77, "$faction_Alliance;"}, {3, 0x12, "$faction_UNDEFINED;"}};
  for (const FactionCase& c : factionCases)
    EXPECT_STREQ(map_panels::FactionText(c.government, c.faction, &factions).Text(), c.text) << c.government;
  EXPECT_STREQ(map_panels::FactionText(3, 0x77, nullptr).Text(), "$faction_UNDEFINED;");

  struct EconomyCase {
    uint32_t primary, secondary;
    std::string text;
  };
  // A second line appears only for a secondary economy that adds something: 0, 1 and a repeat of
  // the primary 3 leave the single line, while 5 is added after a line break.
  const EconomyCase economyCases[] = {
      {3, 0, Economy(3)}, {3, 1, Economy(3)}, {3, 3, Economy(3)}, {3, 5, Economy(3) + "\n" + Economy(5)}};
  for (const EconomyCase& c : economyCases)
    EXPECT_EQ(map_panels::EconomyText(c.primary, c.secondary).Text(), c.text) << c.secondary;

  struct DescriptionCase {
    bool has, accepted, explored;
    const char* own;
    const char* text;
  };
  // Each row sets one rule against another. Without a description the own text is ignored; an
  // accepted but unexplored system hides it, while one not accepted shows it. An empty own text
  // falls back to a key built from the name, its spaces turned to underscores.
  const DescriptionCase cases[] = {{false, false, true, "Own", "$no_description;"},
                                   {true, true, false, "Own", "$no_description;"},
                                   {true, false, false, "Own", "Own"},
                                   {true, true, true, "", "$System_Loon_Prime_Two_Key;"}};
  for (const DescriptionCase& c : cases) {
    map_panels::SidePanelFacts facts;
    facts.hasDescription = c.has;
    facts.accepted = c.accepted;
    facts.explored = c.explored;
    facts.ownDescription = c.own;
    facts.nameKey = "Loon Prime Two";
    EXPECT_STREQ(map_panels::DescriptionText(facts).Text(), c.text);
    EXPECT_STREQ(facts.nameKey.Text(), "Loon Prime Two");  // the key itself is not changed
  }
}

TEST(GalaxyMapPanelsTest, TheSidePanelListsTheFactsOnlyOnceExplored) {
  ASSERT_TRUE(UIValuePool::Create(128));
  {
    // The inner block ends the lives of the objects built here before the pool is destroyed at the
    // end of the test.
    Factions factions;
    map_panels::SidePanelFacts facts;
    facts.name = "Sirius";
    facts.hasDescription = true;
    facts.ownDescription = "A bright pair.";
    facts.starClasses = {oStringA("A"), oStringA("DA")};
    facts.hipparcos = 32349;
    // Unexplored, the panel still has the name, the description, the star classes and the
    // catalogue number. The full string also proves that no allegiance, economy, government or
    // population row slips in. Two classes take the plural label and are joined as "A, DA".
    const std::string hidden = Describe(map_panels::BuildSidePanel(facts, &factions));
    EXPECT_EQ(hidden,
              "[{type: 4, label: \"Sirius\", headerType: 0}, {type: 2, text: \"A bright pair.\"}, "
              "{type: 1, label: \"$GALAXY_MAP_INFO_star_type_plural;\", detail: \"A, DA\", isBad: false}, "
              "{type: 1, label: \"$GALAXY_MAP_INFO_Hip;\", detail: \"$UNIT:#value=32349;\", isBad: false}]");

    facts.explored = true;
    facts.starClasses = {oStringA("G")};
    facts.government = 2;
    facts.primaryEconomy = 4;
    facts.gliese = "Gl 244";
    facts.henryDraper = 48915;
    // A catalogue number of 0 means no row, which the last search of this group checks. The single
    // class set above moves the star row to its singular label.
    facts.hipparcos = 0;
    const std::string shown = Describe(map_panels::BuildSidePanel(facts, &factions));
    EXPECT_NE(shown.find("{type: 1, label: \"$GALAXY_MAP_INFO_star_type;\", detail: \"G\""), std::string::npos);
    EXPECT_NE(shown.find("label: \"$GALAXY_MAP_INFO_allegiance;\", detail: \"$faction_Anarchy;\""), std::string::npos);
    EXPECT_NE(shown.find("label: \"$GALAXY_MAP_INFO_economy;\", detail: \"" + Economy(4) + "\""), std::string::npos);
    EXPECT_NE(shown.find("label: \"$GALAXY_MAP_INFO_government;\", detail: \"$government_" +
                         std::string(GetGovernmentName(2).Text()) + ";\""),
              std::string::npos);
    EXPECT_NE(shown.find("label: \"$GALAXY_MAP_INFO_population;\""), std::string::npos);
    EXPECT_NE(shown.find("label: \"$GALAXY_MAP_INFO_Gliese;\", detail: \"Gl 244\""), std::string::npos);
    EXPECT_NE(shown.find("label: \"$GALAXY_MAP_INFO_HD;\", detail: \"$UNIT:#value=48915;\""), std::string::npos);
    EXPECT_EQ(shown.find("$GALAXY_MAP_INFO_Hip;"), std::string::npos);
    // No stars at all count as several.
    facts.starClasses.clear();
    EXPECT_NE(Describe(map_panels::BuildSidePanel(facts, &factions)).find("star_type_plural"), std::string::npos);
  }
  UIValuePool::Destroy();
}

// Writes each button as its id, a plus or minus for selectable or not, its label and a bar. The
// button for a permitted, plottable system thus starts "4+", and comparing the whole string fixes
// the order as well.
std::string Buttons(const map_panels::PopupFacts& facts) {
  std::string out;
  for (const map_panels::PopupButton& b : map_panels::BuildPopupButtons(facts))
    out += std::to_string(b.id) + (b.selectable ? "+" : "-") + b.label.Text() + "|";
  return out;
}

TEST(GalaxyMapPanelsTest, PopupButtonsFollowPermitsSelectionAndRoutes) {
  // The facts keep pointers to these lists, so the lists are declared first and outlive them. The
  // cases below use permit 9 or 4 as held, 3 or 5 as lacking and 0 as none needed.
  const std::vector<uint16_t> systemPermits = {9}, regionPermits = {4};
  map_panels::PopupFacts f;
  f.resolved = true;
  f.accepted = true;
  f.heldSystemPermits = &systemPermits;
  f.heldRegionPermits = &regionPermits;
  f.routePlottable = true;
  f.hasSystemMapData = true;

  struct Case {
    uint16_t systemPermit, regionPermit;
    const char* systemName;
    bool selected, plottable;
    const char* buttons;
  };
  // A lacking permit changes the destination label and drops the route button. With 3 and 5 both
  // lacking the system's permit is the one named; with 9 held and 5 lacking it is the region's. A
  // null name takes the unnamed text, and a system already selected turns button 4 to minus.
  const Case cases[] = {
      {0, 0, nullptr, false, true,
       "4+$GALAXY_MAP_SELECT_DESTINATION;|5+$GALAXY_MAP_PLOT_ROUTE;|1+$GALAXY_MAP_SYSTEM_VIEW_LABEL;|"},
      {9, 4, nullptr, true, false,
       "4-$GALAXY_MAP_SELECT_DESTINATION;|5-$GALAXY_MAP_PLOT_ROUTE_UNAVAILABLE;|1+$GALAXY_MAP_SYSTEM_VIEW_LABEL;|"},
      {3, 5, "$permit_Sirius;", false, true,
       "4+$GALAXY_MAP_SELECT_DESTINATION_PERMIT:#permit_name=$permit_Sirius;;|1+$GALAXY_MAP_SYSTEM_VIEW_LABEL;|"},
      {3, 0, nullptr, true, true,
       "4-$GALAXY_MAP_DESTINATION_PERMIT:#permit_name=$GALAXY_MAP_UNNAMED_SYSTEM_PERMIT;;|"
       "1+$GALAXY_MAP_SYSTEM_VIEW_LABEL;|"},
      {9, 5, nullptr, false, true,
       "4+$GALAXY_MAP_SELECT_DESTINATION_PERMIT:#permit_name=$GALAXY_MAP_UNNAMED_REGION_PERMIT;;|"
       "1+$GALAXY_MAP_SYSTEM_VIEW_LABEL;|"},
  };
  for (const Case& c : cases) {
    f.systemPermit = c.systemPermit;
    f.regionPermit = c.regionPermit;
    f.systemPermitName = c.systemName;
    f.highlightedIsSelected = c.selected;
    f.routePlottable = c.plottable;
    EXPECT_EQ(Buttons(f), c.buttons) << c.systemPermit << "/" << c.regionPermit;
  }
  f.systemPermit = f.regionPermit = 0;
  f.highlightedIsSelected = false;
  f.hasSystemMapData = false;
  EXPECT_NE(Buttons(f).find("1-$GALAXY_MAP_SYSTEM_NO_DATA;"), std::string::npos);
  // Accepted and resolved are each switched off alone, with the other on, to show that either one
  // missing leaves the popup without buttons.
  f.accepted = false;
  EXPECT_EQ(Buttons(f), "");
  f.accepted = true;
  f.resolved = false;
  EXPECT_EQ(Buttons(f), "");
}

TEST(GalaxyMapPanelsTest, DataButtonsNeedTheDataServicesAndLessThanTwentyLightYears) {
  map_panels::PopupFacts f;
  f.resolved = f.accepted = true;
  f.routePlottable = true;
  f.dataServices = true;
  f.credits = 1000;
  f.offerListComplete = true;
  f.offered = true;
  f.explorationPrice = 1000;
  f.hasTradeRouteData = true;
  f.primaryEconomy = 3;
  f.tradePrice = 1001;
  // Cuts away the destination, route and map buttons, leaving the data buttons. The map data flag
  // stays unset in this test, so the text searched for is there whenever buttons are built; if it
  // is missing the whole string comes back and the comparison shows it.
  auto data = [&]() {
    const std::string all = Buttons(f);
    const size_t map = all.find("1-$GALAXY_MAP_SYSTEM_NO_DATA;|");
    return map == std::string::npos ? all : all.substr(map + std::strlen("1-$GALAXY_MAP_SYSTEM_NO_DATA;|"));
  };

  struct Case {
    float distance;
    int32_t purchase;
    bool listComplete, offered, owned, services;
    uint32_t economy;
    const char* buttons;
  };
  // With 1000 credits the price of 1000 can just be paid and 1001 cannot, hence "3+" beside "2-".
  // At 20.0 both data buttons are gone. Purchase states 1 and 2 show the syncing text, and state 3
  // removes the exploration button while the trade button stays.
  const Case cases[] = {
      {19.9f, 0, true, true, false, true, 3,
       "3+$GALAXY_MAP_BUY_EXPLORATION_DATA_LABEL:#cost=1000;|2-$GALAXY_MAP_BUY_TRADE_DATA_LABEL:#cost=1001;|"},
      {20.0f, 0, true, true, false, true, 3, ""},
      {0.0f, 0, true, true, false, false, 3, ""},
      {5.0f, 0, false, true, false, true, 1, "3-$GALAXY_MAP_EXPLORATION_DATA_NONE;|2-$GALAXY_MAP_TRADE_DATA_NONE;|"},
      {5.0f, 0, true, false, true, true, 3,
       "3-$GALAXY_MAP_EXPLORATION_DATA_NONE;|2-$GALAXY_MAP_TRADE_DATA_OWNED:#time=86400;|"},
      {5.0f, 1, true, true, true, true, 3,
       "3-$GALAXY_MAP_SYNCING_EXPLORATION_DATA;|2-$GALAXY_MAP_TRADE_DATA_OWNED:#time=86400;|"},
      {5.0f, 2, true, true, true, true, 3,
       "3-$GALAXY_MAP_SYNCING_EXPLORATION_DATA;|2-$GALAXY_MAP_TRADE_DATA_OWNED:#time=86400;|"},
      {5.0f, 3, true, true, true, true, 3, "2-$GALAXY_MAP_TRADE_DATA_OWNED:#time=86400;|"},
  };
  f.tradeAge = 86400;
  for (const Case& c : cases) {
    f.distance = c.distance;
    f.purchaseState = c.purchase;
    f.offerListComplete = c.listComplete;
    f.offered = c.offered;
    f.tradeOwned = c.owned;
    f.dataServices = c.services;
    f.primaryEconomy = c.economy;
    EXPECT_EQ(data(), c.buttons) << c.distance << " state " << c.purchase;
  }
  // The last case left the trade data owned, the services on and economy 3, so the missing route
  // data alone takes the trade button away; purchase state 3 does the same for the exploration
  // button.
  f.hasTradeRouteData = false;
  f.distance = 1.0f;
  f.purchaseState = 3;
  EXPECT_EQ(data(), "");

  EXPECT_EQ(std::string(map_panels::DistanceInfo(19.9f).Text()),
            "$GALAXY_MAP_INFO_distance; $LIGHT_YEAR_DISTANCE:#value=19.900000;");
}

TEST(GalaxyMapPanelsTest, ButtonsBecomeMapItems) {
  ASSERT_TRUE(UIValuePool::Create(128));
  {
    map_panels::PopupFacts f;
    f.resolved = f.accepted = true;
    // Nothing else is set, so these facts describe a system without a plottable route, map data or
    // data services: three buttons, of which only the destination can be chosen.
    const std::vector<UIValueRef> values = map_panels::MakeButtons(map_panels::BuildPopupButtons(f));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(Describe(values[0]),
              "{id: 4, label: \"$GALAXY_MAP_SELECT_DESTINATION;\", selectable: true, icon: \"destination\"}");
    EXPECT_EQ(Describe(values[1]),
              "{id: 5, label: \"$GALAXY_MAP_PLOT_ROUTE_UNAVAILABLE;\", selectable: false, icon: \"route\"}");
    EXPECT_EQ(Describe(values[2]), "{id: 1, label: \"$GALAXY_MAP_SYSTEM_NO_DATA;\", selectable: false, icon: \"map\"}");
  }
  UIValuePool::Destroy();
}

}  // namespace galaxy_map_panels_test
