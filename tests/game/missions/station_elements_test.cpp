// The station and panel elements: the hand-in offer at the station with the
// verdicts it passes to the waiting interaction (accepted, refused, none
// waiting), the panel entries' listing, titles, names and time left, and
// the cockpit message of an accepted report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/web_api_interfaces.h"
#include "game/missions/station_elements.h"
#include "tests/game/missions/mission_fixture.h"

namespace station_elements_test {
namespace {

using namespace mission_test;

// Drives the mission elements on the shared mission world and reads what they send out through
// small recording doubles for the station, the waiting interaction, the clock and the ship's
// messages. An active hand-in element puts an offer at the station; a hand-in on that offer leaves
// a note on the element and remembers the interaction, and the verdict later travels back to that
// interaction. Panel entries take a similar way through the fixture's registry, which keeps the
// order in which they were listed. The doubles are handed to the owner by address, before the
// elements that use them are made.
class RecordingHandInPoints final : public IStationMissions {
 public:
  void AddHandInOffer(IMissionHandInOffer* offer) override { offers.push_back(offer); }
  // Erases by pointer value, and an offer that is not in the list is ignored, so a needless
  // removal leaves no trace here.
  void RemoveHandInOffer(IMissionHandInOffer* offer) override { std::erase(offers, offer); }
  std::vector<IMissionHandInOffer*> offers;
};

class RecordingInteraction final : public IMissionHandInInteraction {
 public:
  // Flattens a verdict into one string to compare: an accepted reply of three entries becomes
  // "accepted 3". A null reply and an empty one both count as 0, so the text does not tell them
  // apart.
  void SetHandInResult(IMissionHandInOffer*, bool accepted, const std::vector<MissionReplyEntry>* reply) override {
    results.push_back(std::string(accepted ? "accepted" : "refused") + " " +
                      std::to_string(reply != nullptr ? reply->size() : 0));
  }
  std::vector<std::string> results;
};

class FixedServerTime final : public oWeb::IServerTime {
 public:
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  // Stands still until a test writes it. It is compared directly with an entry's expiry, so both
  // must be in the same unit.
  uint64_t now = 0;
};

class RecordingMessages final : public IShipMessages {
 public:
  // Joins channel and text into one string, so a single comparison checks both.
  void Broadcast(int32_t channel, const oStringA& message) override {
    shown.push_back(std::to_string(channel) + " " + message.Text());
  }
  std::vector<std::string> shown;
};

class HandInTest : public MissionWorld {
 protected:
  // The member is already constructed when this body runs, so its address can be handed out here.
  HandInTest() { owner.Provide<IStationMissions>(&points); }
  // Returns an element that is already active, so its offer stands at the station when the caller
  // gets it. The caller owns the element. The values set here are the ones the first test reads
  // back through the offer.
  std::unique_ptr<PlayerHandsInMissionAtStationElement> Offer() {
    PlayerHandsInMissionAtStationElement::Parameters parameters;
    parameters.text1 = "MISSION_Courier";
    parameters.kindByte = 2;
    parameters.text5 = "StandInCommodity";
    parameters.value1 = 5;
    parameters.value2 = kMission;
    auto element = Make<PlayerHandsInMissionAtStationElement>(parameters);
    element->Activate();
    return element;
  }
  RecordingHandInPoints points;
};

TEST_F(HandInTest, TheOfferIsKnownToTheStationWhileActive) {
  auto element = Offer();
  // A fatal check, because the next line indexes the list.
  ASSERT_EQ(points.offers.size(), 1u);
  const IMissionHandInOffer* offer = points.offers[0];
  EXPECT_EQ(offer->KindByte(), 2);
  EXPECT_STREQ(offer->Text5().Text(), "StandInCommodity");
  EXPECT_EQ(offer->Value1(), 5u);
  EXPECT_EQ(offer->Value2(), kMission);
  element->Deactivate();
  EXPECT_TRUE(points.offers.empty());
  EXPECT_FALSE(element->IsOffered());
}

// Each hand-in adds its own note, but there is one place for the waiting interaction, and the
// second hand-in takes it over. The first verdict answers that interaction and empties the place;
// the second verdict uses up the remaining note and finds nobody to tell.
TEST_F(HandInTest, TwoHandInsReportTwiceAndTheAnswersGoToTheLatestInteractionOnce) {
  auto element = Offer();
  RecordingInteraction first;
  RecordingInteraction second;
  points.offers[0]->HandIn(&first);
  points.offers[0]->HandIn(&second);
  EXPECT_EQ(element->PendingNoteCount(), 2u);
  // Three entries, so that the count in "accepted 3" shows this reply was the one passed on.
  const std::vector<MissionReplyEntry> reply(3);
  Accept(*element, &reply);
  Accept(*element, nullptr);
  EXPECT_TRUE(first.results.empty());
  EXPECT_EQ(second.results, (std::vector<std::string>{"accepted 3"}));
  EXPECT_EQ(element->PendingNoteCount(), 0u);
  element->Deactivate();
}

TEST_F(HandInTest, ARefusedHandInIsHandledAndToldToTheInteraction) {
  auto element = Offer();
  RecordingInteraction interaction;
  element->HandIn(&interaction);
  // The note is taken off by hand because the verdict is delivered by a direct call on the next
  // line.
  element->EraseOldestNote();
  EXPECT_TRUE(element->OnProgressRejected());
  EXPECT_EQ(interaction.results, (std::vector<std::string>{"refused 0"}));
  // With nobody waiting it is handled as well.
  EXPECT_TRUE(element->OnProgressRejected());
  // Still one result: the first refusal emptied the waiting place, so the second reached nobody.
  EXPECT_EQ(interaction.results.size(), 1u);
  element->Deactivate();
}

// Withdrawing compares the interaction with the one that is waiting. Once it has withdrawn, an
// interaction may go away before the verdict arrives without being called.
TEST_F(HandInTest, AWithdrawnInteractionIsNotToldTheVerdict) {
  auto element = Offer();
  RecordingInteraction gone, other;
  element->HandIn(&gone);
  element->WithdrawHandIn(&other);  // not the one waiting: nothing changes
  element->WithdrawHandIn(&gone);
  const std::vector<MissionReplyEntry> reply(1);
  Accept(*element, &reply);
  EXPECT_TRUE(gone.results.empty());
  EXPECT_TRUE(other.results.empty());
  element->Deactivate();
}

// A retired element queues no note, yet it stores the interaction, so a verdict that still comes
// in is delivered. The null reply shows as "accepted 0".
TEST_F(HandInTest, AHandInAfterRetirementReportsNothingButIsRemembered) {
  auto element = Offer();
  element->SetLive(false);
  element->Deactivate();
  RecordingInteraction interaction;
  element->HandIn(&interaction);
  EXPECT_EQ(element->PendingNoteCount(), 0u);
  element->OnProgressAccepted(nullptr);
  EXPECT_EQ(interaction.results, (std::vector<std::string>{"accepted 0"}));
}

class PanelEntryTest : public MissionWorld {
 protected:
  PanelEntryTest() { owner.ProvideAbove<oWeb::IServerTime>(&time); }
  // Builds a running entry without activating it, so a test can choose when it is listed. An
  // expiry of 0 means no time limit. The suffix in text4 is joined to the tokens:
  // "MISSION_Courier" and "_1" give "$MISSION_Courier_1;".
  std::unique_ptr<MissionExternalPanelEntryElement> Running(uint64_t expiry, const char* text3 = "_Footer",
                                                            std::vector<MissionTextParameter> textParams = {}) {
    MissionExternalPanelEntryElement::Parameters parameters;
    parameters.textParams = std::move(textParams);
    parameters.text1 = "MISSION_Courier";
    parameters.text2 = "_Header";
    parameters.text3 = text3;
    parameters.text4 = "_1";
    parameters.expiry = expiry;
    parameters.value2 = kMission;
    parameters.extraTexts = {"station:7", "localplayer_ship:Pilot"};
    return Make<MissionExternalPanelEntryElement>(parameters);
  }
  // The failed counterpart for the same mission. Its fields sit elsewhere: the suffix is in text3
  // and the mission id in value1, where the running entry uses text4 and value2.
  std::unique_ptr<MissionFailedExternalPanelEntryElement> Failed(std::vector<MissionTextParameter> textParams = {}) {
    MissionFailedExternalPanelEntryElement::Parameters parameters;
    parameters.textParams = std::move(textParams);
    parameters.text1 = "MISSION_Courier";
    parameters.text2 = "_Failed";
    parameters.text3 = "_1";
    parameters.value1 = kMission;
    return Make<MissionFailedExternalPanelEntryElement>(parameters, 2);
  }
  FixedServerTime time;
};

TEST_F(PanelEntryTest, TimeLeftIsEmptyWithoutExpiryAndNeverNegative) {
  time.now = 10000;
  struct Case {
    uint64_t expiry;
    const char* text;
  };
  // With the clock at 10000, an expiry of 9900 has passed. The values are unsigned, so a plain
  // subtraction would wrap to a huge number; the entry shows 0 instead. 10090 leaves 90.
  for (const Case c : {Case{0, ""}, Case{9900, "$TIME_HOURS_MINUTES_UNITS:#value=0;"},
                       Case{10090, "$TIME_HOURS_MINUTES_UNITS:#value=90;"}}) {
    // The temporary element and its text live until the comparison has run, so the raw pointer
    // stays valid for it.
    EXPECT_STREQ(Running(c.expiry)->TimeLeftText().Text(), c.text) << c.expiry;
  }
}

// Serials follow the order of activation. The failed entry starts out marked as changed because
// the running entry of the same mission is still in the list when it joins; the running one found
// no such entry.
TEST_F(PanelEntryTest, AnEntryIsListedFromActivateToDeactivateAndMarksAMissionListedBefore) {
  auto running = Running(0);
  auto failed = Failed();
  running->Activate();
  failed->Activate();
  EXPECT_EQ(registry.entries, (std::vector<MissionPanelEntry*>{running.get(), failed.get()}));
  EXPECT_EQ(running->GetPanelSerial(), 0u);
  EXPECT_FALSE(running->IsChanged());
  EXPECT_EQ(failed->GetPanelSerial(), 1u);
  EXPECT_TRUE(failed->IsChanged()) << "the running entry of the mission was still listed";
  failed->SetChanged(false);
  EXPECT_FALSE(failed->IsChanged());
  running->SetLive(false);
  running->Deactivate();
  EXPECT_EQ(registry.entries, (std::vector<MissionPanelEntry*>{failed.get()}));
  failed->SetLive(false);
  failed->Deactivate();
  EXPECT_TRUE(registry.entries.empty());
}

TEST_F(PanelEntryTest, DeactivatingAnEntryNeverActivatedRemovesNothing) {
  auto running = Running(0);
  running->SetLive(false);
  running->Deactivate();
  // The removal count is checked rather than the list, since an empty list would look the same
  // after a needless removal.
  EXPECT_EQ(registry.removals, 0);
}

TEST_F(PanelEntryTest, TitlesMissionIdsAndNames) {
  auto running = Running(0);
  auto failed = Failed();
  EXPECT_STREQ(running->GetTitleToken().Text(), "$MISSION_Courier_1;");
  EXPECT_STREQ(failed->GetTitleToken().Text(), "$MISSION_Courier_1;");
  EXPECT_EQ(running->GetMissionId(), kMission);
  EXPECT_EQ(failed->GetMissionId(), kMission);
  EXPECT_TRUE(running->MentionsName("station:7"));
  // Names match as a whole: neither the prefix "station:" nor the longer "station:77" counts as
  // "station:7".
  EXPECT_FALSE(running->MentionsName("station:"));
  EXPECT_FALSE(running->MentionsName("station:77"));
  // The failed entry was given no extra texts, so it mentions no station.
  EXPECT_FALSE(failed->MentionsName("station:7"));
}

TEST_F(PanelEntryTest, GivingTheMissionUpReportsThroughTheEntry) {
  auto running = Running(0);
  running->Activate();
  // Taken from the registry as the base type, the way a panel would reach it; at() throws on an
  // empty list instead of reading past it.
  MissionPanelEntry* entry = registry.entries.at(0);
  entry->NotifyProgress();
  EXPECT_EQ(running->PendingNoteCount(), 1u);
  EXPECT_EQ(registry.Count("queue"), 1u);
  running->SetLive(false);
  running->Deactivate();
}

TEST_F(PanelEntryTest, TheListLineAndSidePanelOfARunningAndAFailedMission) {
  time.now = 10000;
  // The second parameter carries a time as digits. At clock 10000 it shows as 10700 - 10000 = 700
  // on the running side panel, and the failed panel leaves it out.
  const std::vector<MissionTextParameter> parameters{{"target", "MISSION_target", 0}, {"expiry", "10700", 5}};
  // The entry's own expiry leaves 90, unlike the parameter's 700, so mixing up the two would show.
  auto running = Running(10090, "_Footer", parameters);
  auto failed = Failed(parameters);
  running->Activate();
  failed->Activate();

  MissionPanelInfo info;
  running->FillInfo(info);
  EXPECT_EQ(info.serial, 0u);
  EXPECT_STREQ(info.titleToken.Text(), "$MISSION_Courier_1;");
  EXPECT_STREQ(info.timeText.Text(), "$TIME_HOURS_MINUTES_UNITS:#value=90;");
  EXPECT_EQ(info.state, MissionPanelInfo::kRunning);
  EXPECT_FALSE(info.changed) << "no entry of the mission was listed before";
  // The same info is filled again, so the empty time text below also proves that the failed entry
  // clears what the running one wrote.
  failed->FillInfo(info);
  EXPECT_EQ(info.serial, 1u);
  EXPECT_TRUE(info.timeText.IsEmpty());
  EXPECT_EQ(info.state, MissionPanelInfo::kFailed);
  EXPECT_TRUE(info.changed) << "the running entry was still listed";

  const MissionSidePanel side = running->BuildSidePanel();
  EXPECT_STREQ(side.headerToken.Text(), "$_Header_1;");
  EXPECT_STREQ(side.footerToken.Text(), "$_Footer_1;");
  EXPECT_STREQ(side.timeText.Text(), "$TIME_HOURS_MINUTES_UNITS:#value=90;");
  ASSERT_EQ(side.entries.size(), 2u);
  EXPECT_STREQ(side.entries[1].text.Text(), "$TIME_HOURS_MINUTES_UNITS:#value=700;");
  EXPECT_EQ(side.failed, 0u);
  // An empty text3 drops the whole footer; the suffix alone must not produce a token.
  EXPECT_TRUE(Running(0, "")->BuildSidePanel().footerToken.IsEmpty()) << "no footer without text3";

  const MissionSidePanel gone = failed->BuildSidePanel();
  EXPECT_STREQ(gone.headerToken.Text(), "$_Failed_1;");
  EXPECT_STREQ(gone.footerToken.Text(), "$MISSIONUTIL_SIDEPANEL_mission_failed_discard_button;");
  EXPECT_TRUE(gone.timeText.IsEmpty());
  ASSERT_EQ(gone.entries.size(), 1u) << "no time parameters on a failed mission";
  EXPECT_STREQ(gone.entries[0].text.Text(), "$MISSION_target;");
  EXPECT_EQ(gone.failed, 1u);
  // The casts give both elements one common type, which the braced list needs.
  for (MissionProgressionElement* element : {static_cast<MissionProgressionElement*>(running.get()),
                                             static_cast<MissionProgressionElement*>(failed.get())}) {
    element->SetLive(false);
    element->Deactivate();
  }
}

TEST_F(MissionWorld, AnAcceptedInfoMessageIsShownUnlessEmpty) {
  RecordingMessages messages;
  // The messages object is declared before the elements and therefore outlives them.
  owner.Provide<IShipMessages>(&messages);
  auto shown = Make<MissionInfoPanelMessageElement>({"$MISSION_Welcome;"}, 1);
  auto empty = Make<MissionInfoPanelMessageElement>({""}, 2);
  shown->Activate();
  empty->Activate();
  // Both elements report on activation, the empty one too. The empty text is dropped later, when
  // the report is accepted.
  EXPECT_EQ(registry.Count("queue"), 2u);
  Accept(*shown);
  Accept(*empty);
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"4 $MISSION_Welcome;"}));
}

}  // namespace
}  // namespace station_elements_test
