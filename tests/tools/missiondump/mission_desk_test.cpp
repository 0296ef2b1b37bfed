// The stand-in mission desk over the stand-in templates: patterns bind the
// accept's names; an accepted mission leaves the offers and answers the
// object queries of the names it bound; each report takes the element's
// next answer (the last repeats); a final answer ends the mission, a timed
// mission's update replaces the ship's specs, a refused report says why;
// reports of nothing running get no answer.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "tools/missiondump/mission_desk.h"

namespace {

using namespace missiondump;
using Kind = DeskReport::Kind;

std::vector<MissionTemplate> StandInTemplates() {
  std::vector<MissionTemplate> templates;
  std::string error;
  EXPECT_TRUE(ReadTemplateFolder(STANDIN_MISSIONS, templates, &error)) << error;
  return templates;
}

const MissionTemplate& Named(const MissionDesk& desk, const char* name) {
  for (const MissionTemplate& t : desk.Templates()) {
    if (t.name == name) return t;
  }
  ADD_FAILURE() << name;
  return desk.Templates().front();
}

// The names an accept carries (made after the string set-up, not at load).
std::vector<oStringA> Names() { return {"station:42", "localplayer_ship:Pilot:StandInHull:7", "station:43"}; }

std::vector<std::string> TypesOf(const std::vector<ListedItemRecord>& specs) {
  std::vector<std::string> types;
  for (const ListedItemRecord& spec : specs) types.push_back(spec.text.Text());
  return types;
}

TEST(MissionDesk, PatternsBindTheFirstNameTheyMatch) {
  struct Case {
    const char* pattern;
    const char* bound;
  };
  const Case cases[] = {
      {"station:*", "station:42"},  {"localplayer_ship:*", "localplayer_ship:Pilot:StandInHull:7"},
      {"station:43", "station:43"}, {"station:4", ""},
      {"capitalship:*", ""},        {"*", "station:42"},
  };
  for (const Case& c : cases) EXPECT_EQ(BindPattern(c.pattern, Names()), c.bound) << c.pattern;
  EXPECT_EQ(BindPattern("station:*", {}), "");
}

TEST(MissionDesk, AnAcceptBindsItsObjectsAndLeavesTheOffers) {
  MissionDesk desk(StandInTemplates());
  ASSERT_EQ(desk.Offers().size(), 3u);
  const MissionTemplate& courier = Named(desk, "StandInCourier");
  // Only the station is named: the ship's list is left out.
  const DeskAccept accept = desk.Accept(courier.offer.offerSpec, {"station:42"}, 1000);
  ASSERT_TRUE(accept.accepted) << accept.text;
  EXPECT_EQ(accept.missionId, 9001u);
  EXPECT_EQ(accept.text, "Grain");
  EXPECT_EQ(accept.cargoCount, 5u);
  ASSERT_EQ(accept.objects.size(), 1u);
  EXPECT_EQ(std::string(accept.objects[0].name.Text()), "station:42");
  EXPECT_EQ(TypesOf(accept.objects[0].items), std::vector<std::string>{"PlayerHandsInMissionAtStation"});
  EXPECT_EQ(desk.Offers().size(), 2u);
  // The bound name's query gives the mission's specs; others give none.
  const std::vector<IdItemList> station = desk.Query("station:42");
  ASSERT_EQ(station.size(), 1u);
  EXPECT_EQ(station[0].id, 9001u);
  EXPECT_EQ(station[0].items.size(), 1u);
  EXPECT_TRUE(desk.Query("station:43").empty());

  struct Refusal {
    MissionItemRecord offer;
    const char* text;
  };
  MissionItemRecord unknown = courier.offer.offerSpec;
  unknown.value = 1;
  const Refusal refusals[] = {{courier.offer.offerSpec, "already accepted"}, {unknown, "no such mission"}};
  for (const Refusal& r : refusals) {
    const DeskAccept refused = desk.Accept(r.offer, Names(), 1000);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.text, r.text);
    EXPECT_TRUE(refused.objects.empty());
  }
  EXPECT_EQ(desk.RunningCount(), 1u);
}

TEST(MissionDesk, ReportsTakeTheirAnswers) {
  MissionDesk desk(StandInTemplates());
  const MissionTemplate& courier = Named(desk, "StandInCourier");
  const MissionTemplate& bounty = Named(desk, "StandInBounty");
  const MissionTemplate& timed = Named(desk, "StandInTimed");
  // Nothing running: no answer.
  EXPECT_EQ(desk.Report(CommonPartFor(courier, 1), 1000).kind, Kind::kUnknown);
  for (const MissionTemplate* t : {&courier, &bounty, &timed})
    ASSERT_TRUE(desk.Accept(t->offer.offerSpec, Names(), 1000).accepted);

  // The timed mission's timeout: the ship's specs become the failed entry.
  const std::string ship = Names()[1].Text();
  EXPECT_EQ(TypesOf(desk.Query(Names()[1])[2].items),
            (std::vector<std::string>{"Timeout", "MissionExternalPanelEntry"}));
  const DeskReport timedOut = desk.Report(CommonPartFor(timed, 1), 1100);
  ASSERT_EQ(timedOut.kind, Kind::kUpdate);
  ASSERT_EQ(timedOut.objects.size(), 1u);
  EXPECT_EQ(std::string(timedOut.objects[0].name.Text()), ship);
  EXPECT_EQ(TypesOf(timedOut.objects[0].items), std::vector<std::string>{"MissionFailedExternalPanelEntry"});
  const std::vector<IdItemList> onShip = desk.Query(Names()[1]);
  ASSERT_EQ(onShip.size(), 3u);
  EXPECT_EQ(onShip[2].id, 9003u);
  EXPECT_EQ(TypesOf(onShip[2].items), std::vector<std::string>{"MissionFailedExternalPanelEntry"});

  // The bounty's death report is refused, every time.
  for (int i = 0; i < 2; ++i) {
    const DeskReport died = desk.Report(CommonPartFor(bounty, 3), 1100);
    EXPECT_EQ(died.kind, Kind::kRefused);
    EXPECT_EQ(died.reason, "StandInRefused");
  }
  // An element with no answers, and a common part naming no mission.
  EXPECT_EQ(desk.Report(CommonPartFor(bounty, 2), 1100).kind, Kind::kUnknown);
  MissionItemRecord broken = CommonPartFor(bounty, 1);
  broken.first.resize(3);
  EXPECT_EQ(desk.Report(broken, 1100).kind, Kind::kUnknown);

  // The courier's hand-in: the final answer, and the mission ends.
  const DeskReport handIn = desk.Report(CommonPartFor(courier, 1), 1200);
  ASSERT_EQ(handIn.kind, Kind::kFinal);
  EXPECT_EQ(handIn.effects.cargoChange, -3);
  EXPECT_EQ(handIn.effects.creditChange, 1500);
  EXPECT_EQ(handIn.effects.flags, MissionProgressEffects::kReleaseCargo);
  EXPECT_EQ(handIn.replies.size(), 3u);
  EXPECT_EQ(desk.Report(CommonPartFor(courier, 1), 1200).kind, Kind::kUnknown);
  EXPECT_TRUE(desk.Query("station:42").empty());
  ASSERT_EQ(desk.Offers().size(), 1u);
  EXPECT_EQ(desk.Offers()[0].firstId, 9001u);
}

TEST(MissionDesk, AnElementsReportsTakeItsAnswersInOrderAndTheLastRepeats) {
  const std::string text = R"(<MissionTemplate name="Two" id="5"><Offer key="K"/><Accept>
      <Object pattern="station:*"><Element id="1" type="InstantWin" text="a"/></Object></Accept>
      <Report element="1"><Update cargoChange="-1"/></Report>
      <Report element="2"><Refuse reason="other"/></Report>
      <Report element="1"><Update cargoChange="-2"/></Report>
      </MissionTemplate>)";
  MissionTemplate mission;
  std::string error;
  ASSERT_TRUE(ReadTemplateText(text, mission, &error)) << error;
  MissionDesk desk({mission});
  ASSERT_TRUE(desk.Accept(mission.offer.offerSpec, Names(), 0).accepted);
  for (int32_t expected : {-1, -2, -2}) {
    const DeskReport answer = desk.Report(CommonPartFor(mission, 1), 0);
    EXPECT_EQ(answer.kind, Kind::kUpdate);
    EXPECT_EQ(answer.effects.cargoChange, expected);
    // An update naming no object leaves the station's specs as they were.
    EXPECT_TRUE(answer.objects.empty());
    EXPECT_EQ(desk.Query("station:42").at(0).items.size(), 1u);
  }
}

// A held mission restored from the commander store runs without an
// accept: it is never offered nor accepted, and each of its patterns binds
// the first queried name it matches (the ship's, later ships' not), with
// the specs made at the restore's clock. A second restore, or one of a
// template the desk lacks, is refused.
TEST(MissionDesk, ARestoredMissionBindsItsPatternsAtTheirFirstQuery) {
  MissionDesk desk(StandInTemplates());
  const MissionTemplate& held = Named(desk, "StandInPiazziDelivery");
  EXPECT_EQ(desk.Offers().size(), 3u) << "a held-only template is never offered";
  for (const MissionOffer& offer : desk.Offers()) EXPECT_NE(offer.firstId, 9101u);
  MissionItemRecord offer = CommonPartFor(held, 0);
  offer.first.clear();
  offer.value = static_cast<uint32_t>(held.id);
  EXPECT_EQ(desk.Accept(offer, Names(), 1000).text, "no such mission");

  std::string error;
  ASSERT_TRUE(desk.Restore("StandInPiazziDelivery", 5000, &error)) << error;
  EXPECT_EQ(desk.RunningCount(), 1u);
  EXPECT_TRUE(desk.Query("station:42").empty()) << "no pattern of it matches a station";
  const std::vector<IdItemList> ship = desk.Query("localplayer_ship:Pilot:StandInHull:7");
  ASSERT_EQ(ship.size(), 1u);
  EXPECT_EQ(ship[0].id, 9101u);
  ASSERT_EQ(TypesOf(ship[0].items), std::vector<std::string>{"MissionExternalPanelEntry"});
  ElementParameters parameters;
  ASSERT_TRUE(DecodeElement(ship[0].items[0], parameters));
  const auto* entry = std::get_if<MissionExternalPanelEntryElement::Parameters>(&parameters);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->expiry, 5000u + 86400u) << "the expiry counts from the restore";
  ASSERT_EQ(entry->extraTexts.size(), 1u);
  EXPECT_EQ(std::string(entry->extraTexts[0].Text()), "Piazzi Station");
  // The bound ship asks again and gets it again; another ship does not.
  EXPECT_EQ(desk.Query("localplayer_ship:Pilot:StandInHull:7").size(), 1u);
  EXPECT_TRUE(desk.Query("localplayer_ship:Pilot:StandInHull:8").empty());

  struct Refusal {
    const char* name;
    const char* why;
  };
  const Refusal refusals[] = {{"StandInPiazziDelivery", "already running"}, {"StandInNowhere", "no mission template"}};
  for (const Refusal& r : refusals) {
    error.clear();
    EXPECT_FALSE(desk.Restore(r.name, 5000, &error)) << r.name;
    EXPECT_NE(error.find(r.why), std::string::npos) << error;
  }
  EXPECT_EQ(desk.RunningCount(), 1u);
}

TEST(MissionDesk, ARefusingTemplateRefusesItsAccept) {
  const std::string text = R"(<MissionTemplate name="No" id="6"><Offer key="K"/>)"
                           R"(<Accept refuse="StandInFull"/></MissionTemplate>)";
  MissionTemplate mission;
  std::string error;
  ASSERT_TRUE(ReadTemplateText(text, mission, &error)) << error;
  MissionDesk desk({mission});
  const DeskAccept answer = desk.Accept(mission.offer.offerSpec, Names(), 0);
  EXPECT_FALSE(answer.accepted);
  EXPECT_EQ(answer.text, "StandInFull");
  EXPECT_EQ(desk.RunningCount(), 0u);
  EXPECT_EQ(desk.Offers().size(), 1u);
}

}  // namespace
