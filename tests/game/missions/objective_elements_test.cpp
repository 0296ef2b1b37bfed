// The event elements over the hubs and services they watch: the pilot
// messenger's timing, holding and report; the time limit at and past its
// deadline; the kill test with its tag and summed bounties; the player's
// death reported by every element that listens; the capital ship objective
// listener; the report on activation; and the override source's lookups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/web_api_interfaces.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/generic_param_services.h"
#include "game/missions/objective_elements.h"
#include "src/core/text/symbol.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/missions/mission_fixture.h"

namespace objective_elements_test {
namespace {

using namespace mission_test;

// Drives mission elements from outside: a test puts stub services on the fixture's owner, makes an
// element, activates it and then runs the global frame hub, a destruction hub or a listener list
// by hand. The outcome is read from PendingNoteCount, the element's unanswered reports, or from
// the registry's list of calls. Stubs provided as services are declared before the elements that
// look them up, so they are destroyed after them. The frame hub is shared by all tests of the
// program, which is why the fixture releases its lists at the end.
class RecordingComms final : public IStationComms {
 public:
  void SendMessage(const GameObjectHandle&, int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    sent.push_back(std::to_string(kind) + " " + text.Text());
  }
  void SendNotice(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}
  std::vector<std::string> sent;
};

class StandingMember final : public RecordingFactionMember {
 public:
  // Answers with the same standing for whatever object is asked about, so a test sets the
  // messenger's view of the player through one number.
  FactionRelation RelationToObject(const GameObjectHandle&) const override { return FactionRelation(standing); }
  float standing = 0.0f;
};

// Both handles are empty. The messenger tests still expect their messages to be sent, so sending
// must not depend on a player object being there.
class NoPlayer final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
};

class ManualServerTime final : public oWeb::IServerTime {
 public:
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  uint64_t now = 0;
};

class OwnDestructionHub final : public IShipDestructionHub {
 public:
  // Releases the subscriber lists while the hub member is still whole; members are destroyed only
  // after this body has run.
  ~OwnDestructionHub() { hub.ReleaseLists(); }
  SubscriberHub& DestructionHub() override { return hub; }
  void Destroy() {
    const GameObjectHandle ship;
    // The hub takes the address of the argument, and the argument is itself a pointer to the
    // handle, hence the address of a pointer. Both locals outlive the run, and an empty handle is
    // enough for the listeners tested here.
    const GameObjectHandle* argument = &ship;
    hub.Run(&argument);
  }
  SubscriberHub hub;
};

class ElementWorld : public MissionWorld {
 protected:
  ~ElementWorld() override { gFrameUpdateHub.ReleaseLists(); }
  // The hub receives the address of the parameter, which is valid only until Run returns, so a
  // subscriber has to read the frame time during the call.
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }
};

// --- NpcMessenger -------------------------------------------------------------

class NpcMessengerTest : public ElementWorld {
 protected:
  NpcMessengerTest() {
    owner.Provide<IStationComms>(&comms);
    owner.Provide<IFactionMember>(&faction);
    // The player service is provided above the owner, unlike the two services before it, so the
    // messenger has to find it through the wider lookup.
    owner.ProvideAbove<IPlayerService>(&player);
  }
  // Returns the messenger already activated, so its clock starts with the first Frame after this
  // call. The suffix is fixed, which is why a message "First" is recorded as "1 $First_Courier;":
  // the kind, then name and suffix joined between "$" and ";".
  std::unique_ptr<NpcMessengerElement> Messenger(std::vector<NpcMessengerElement::Message> messages,
                                                 float endDelay = 0.0f, bool hold = false) {
    NpcMessengerElement::Parameters parameters;
    parameters.messages = std::move(messages);
    parameters.endDelay = endDelay;
    parameters.suffix = "_Courier";
    parameters.holdWhenHostile = hold;
    auto element = Make<NpcMessengerElement>(parameters);
    element->Activate();
    return element;
  }
  RecordingComms comms;
  StandingMember faction;
  NoPlayer player;
};

TEST_F(NpcMessengerTest, WithoutMessagesOrEndDelayItReportsInTheFirstFrame) {
  auto element = Messenger({});
  // A frame of zero length is enough: with nothing to send and an end delay of 0 the sequence is
  // over at time 0.
  Frame(0.0f);
  EXPECT_EQ(element->PendingNoteCount(), 1u);
  Frame(1.0f);
  EXPECT_EQ(element->PendingNoteCount(), 1u) << "the messenger left its list after reporting";
  EXPECT_TRUE(comms.sent.empty());
}

// Steps of 0.25 s add up without rounding, so frame 4 lands on exactly 1.0 s and frame 12 on
// exactly 3.0 s. Nothing may be sent in either, which tells "later than" from "at" the due time.
// The second message is due at 1.0 + 2.0 = 3.0 s, not at 2.0 s.
TEST_F(NpcMessengerTest, EachDelayCountsFromThePreviousMessage) {
  auto element = Messenger({{1.0f, "First"}, {2.0f, "Second"}});
  std::vector<int> sentAt;
  for (int frame = 1; frame <= 16; ++frame) {
    const size_t before = comms.sent.size();
    Frame(0.25f);
    // Notes a frame once, however many messages it sent; the comparison of the texts below would
    // show a message too many.
    if (comms.sent.size() != before) sentAt.push_back(frame);
  }
  // 1.0 is first exceeded at 1.25 s (frame 5), 3.0 at 3.25 s (frame 13).
  EXPECT_EQ(sentAt, (std::vector<int>{5, 13}));
  EXPECT_EQ(comms.sent, (std::vector<std::string>{"1 $First_Courier;", "1 $Second_Courier;"}));
  EXPECT_EQ(element->PendingNoteCount(), 1u);
}

// The messages are due at 1, 2 and 3 s, so one frame of 3.5 s passes them all. The end delay runs
// from the last due time, 3.0 + 2.0 = 5.0 s, not from the frame that sent the message. The second
// frame reaches exactly 5.0 s and the report is expected there, whereas a message due at that
// moment would still wait for the next frame.
TEST_F(NpcMessengerTest, ALongFrameSendsSeveralMessagesInOrderAndWaitsForTheEndDelay) {
  auto element = Messenger({{1.0f, "A"}, {1.0f, "B"}, {1.0f, "C"}}, 2.0f);
  Frame(3.5f);
  EXPECT_EQ(comms.sent, (std::vector<std::string>{"1 $A_Courier;", "1 $B_Courier;", "1 $C_Courier;"}));
  EXPECT_EQ(element->PendingNoteCount(), 0u);
  Frame(1.5f);
  EXPECT_EQ(element->PendingNoteCount(), 1u);
}

// The limit is inclusive: a standing of -80 ends the sequence with neither message nor report,
// while -79.9 lets both through. The second frame shows that an ended sequence does not resume and
// a finished one does not repeat itself.
TEST_F(NpcMessengerTest, AHeldSequenceEndsAtTheHostileStandingAndGoesOnJustAboveIt) {
  struct Case {
    float standing;
    size_t sent;
    uint32_t notes;
  };
  for (const Case c : {Case{-80.0f, 0, 0}, Case{-79.9f, 1, 1}}) {
    // The recorder belongs to the fixture and is shared by both cases, so the first case's
    // messages must not count for the second.
    comms.sent.clear();
    faction.standing = c.standing;
    auto element = Messenger({{0.5f, "Warning"}}, 0.0f, true);
    Frame(1.0f);
    Frame(1.0f);
    EXPECT_EQ(comms.sent.size(), c.sent) << c.standing;
    EXPECT_EQ(element->PendingNoteCount(), c.notes) << c.standing;
    // The element is destroyed at the end of this turn; leaving the frame hub first keeps the next
    // case's frames to its own element.
    element->Deactivate();
  }
}

// --- Timeout ------------------------------------------------------------------

TEST_F(ElementWorld, ATimeLimitFiresOnceTheServerTimeIsPastItsDeadline) {
  ManualServerTime time;
  time.now = 1000;
  owner.Provide<oWeb::IServerTime>(&time);
  auto element = Make<TimeoutElement>({1000});
  element->Activate();
  // The frame length plays no part in the outcome: the limit is compared with the server time, and
  // the frame is only the occasion for looking.
  Frame(0.016f);
  EXPECT_EQ(element->PendingNoteCount(), 0u) << "a deadline equal to now has not passed";
  time.now = 1001;
  Frame(0.016f);
  // A second frame past the deadline must not add another report.
  Frame(0.016f);
  EXPECT_EQ(element->PendingNoteCount(), 1u);
  element->Deactivate();
}

// The deadline in force is copied from the parameters once and kept apart from them. UpdateSpec
// replaces the parameters, 500 by 900, but the copy stays at 500, even though the element was not
// activated here.
TEST_F(ElementWorld, AChangedSpecLeavesTheActiveDeadline) {
  auto element = Make<TimeoutElement>({500});
  const MissionElementSpec later = SpecOf("Timeout", TimeoutElement::Parameters{900});
  ParameterReader reader(later.bits);
  element->UpdateSpec(CommonPartOf(later), reader);
  EXPECT_EQ(element->Params().deadline, 900u);
  EXPECT_EQ(element->ActiveDeadline(), 500u);
}

// --- PlayerKillsShip ------------------------------------------------------------

class VictimTags final : public ITagList {
 public:
  void AddTag(const oSymbol&) override {}
  bool HasTag(const oSymbol& tag) const override { return tag == oSymbol(oStringA("mission")); }
  void GetTags(std::vector<oSymbol>&) const override {}
};

class VictimLaw final : public ICrimeAndLaw {
 public:
  // A faction's id is its index in bounties, and an id past the end has no bounty.
  // ListWantedFactionsFor hands out these same indices, so a caller that asks for each listed
  // faction gets the sum of the whole vector.
  uint64_t GetBountyForFaction(uint64_t faction) const override {
    return faction < bounties.size() ? bounties[faction] : 0;
  }
  void ListWantedFactionsFor(std::vector<uint64_t>& ids, const GameObjectHandle&) const override {
    for (uint64_t i = 0; i < bounties.size(); ++i) ids.push_back(i);
  }
  void SetLawEnforced(bool) override {}
  std::vector<uint64_t> bounties;
};

TEST_F(ElementWorld, AKillCountsWithTheTagAndEnoughSummedBounty) {
  VictimTags tags;
  struct Case {
    const char* tag;
    uint32_t minBounty;
    std::vector<uint64_t> bounties;
    bool withLaw;
    bool counts;
  };
  // With a minimum of 500, bounties of 300 and 250 count because their sum is 550, while 300 alone
  // does not. Without a law service the bounty is not tested at all, so the kill counts in spite
  // of the minimum. A minimum of 0 is met by no bounties, and "escort" fails because the victim
  // carries only "mission".
  const Case cases[] = {
      {"mission", 500, {300, 250}, true, true},
      {"mission", 500, {300}, true, false},
      {"mission", 500, {}, false, true},
      {"mission", 0, {}, true, true},
      {"", 0, {}, true, true},
      {"escort", 0, {}, true, false},
  };
  for (const Case& c : cases) {
    auto element = Make<PlayerKillsShipElement>({c.tag, c.minBounty});
    VictimLaw law;
    law.bounties = c.bounties;
    EXPECT_EQ(element->KillCounts(tags, c.withLaw ? &law : nullptr, GameObjectHandle()), c.counts)
        << c.tag << " " << c.minBounty << " " << c.bounties.size();
  }
}

TEST_F(ElementWorld, AKillOfNoObjectIsIgnored) {
  // With a minimum bounty of 0, too small a bounty cannot be the reason for ignoring the kill.
  auto element = Make<PlayerKillsShipElement>({"", 0});
  element->Activate();
  RaiseShipDestroyed(GameObjectHandle());
  EXPECT_EQ(element->PendingNoteCount(), 0u);
  element->Deactivate();
}

// --- PlayerDies, CapitalShipObjectiveDestroyed, InstantWin ------------------------

TEST_F(ElementWorld, EveryListeningElementReportsEachDestructionOfTheShip) {
  OwnDestructionHub hub;
  owner.Provide<IShipDestructionHub>(&hub);
  auto first = Make<PlayerDiesElement>({}, 1);
  auto second = Make<PlayerDiesElement>({}, 2);
  first->Activate();
  second->Activate();
  hub.Destroy();
  EXPECT_EQ(first->PendingNoteCount(), 1u);
  EXPECT_EQ(second->PendingNoteCount(), 1u);
  // Only the second element leaves the hub. The first stays subscribed after its report and counts
  // the next destruction as well, unlike the messenger, which leaves once it has reported.
  second->Deactivate();
  hub.Destroy();
  EXPECT_EQ(first->PendingNoteCount(), 2u);
  EXPECT_EQ(second->PendingNoteCount(), 1u);
  first->Deactivate();
}

class RecordingObjectives final : public ICapitalShipObjectives {
 public:
  bool HasParticipated(const GameObjectHandle&) const override { return false; }
  void AddObjectiveListener(ICapitalShipObjectiveListener* listener) override { listeners.push_back(listener); }
  void RemoveObjectiveListener(ICapitalShipObjectiveListener* listener) override { std::erase(listeners, listener); }
  void DestroyObjective() {
    // Runs over a copy of the list, so a listener may remove itself from within the call without
    // upsetting the loop.
    for (ICapitalShipObjectiveListener* listener : std::vector(listeners)) listener->OnObjectiveDestroyed();
  }
  std::vector<ICapitalShipObjectiveListener*> listeners;
};

TEST_F(ElementWorld, AnObjectiveElementReportsEachDestructionWhileActive) {
  RecordingObjectives objectives;
  owner.Provide<ICapitalShipObjectives>(&objectives);
  auto element = Make<CapitalShipObjectiveDestroyedElement>({});
  element->Activate();
  objectives.DestroyObjective();
  objectives.DestroyObjective();
  EXPECT_EQ(element->PendingNoteCount(), 2u);
  element->Deactivate();
  // Deactivation has to take the listener out of the list; the further destruction below then
  // reaches nobody and the count stays at 2.
  EXPECT_TRUE(objectives.listeners.empty());
  objectives.DestroyObjective();
  EXPECT_EQ(element->PendingNoteCount(), 2u);
}

// No objectives service is provided, so both activation and deactivation have to cope with a
// lookup that finds nothing.
TEST_F(ElementWorld, WithoutObjectivesTheElementHasNoEffect) {
  auto element = Make<CapitalShipObjectiveDestroyedElement>({});
  element->Activate();
  element->Deactivate();
  EXPECT_EQ(element->PendingNoteCount(), 0u);
}

TEST_F(ElementWorld, AnInstantWinReportsOnActivation) {
  auto element = Make<InstantWinElement>({"done"});
  EXPECT_EQ(element->PendingNoteCount(), 0u);
  element->Activate();
  // The report reaches the registry within Activate itself, without any frame being run.
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"queue 4242 1"}));
}

// --- The override types ---------------------------------------------------------

class RecordingOverrides final : public IPlayerEventOverrides {
 public:
  void AddOverrideSource(IPlayerEventOverrideSource* source) override { sources.push_back(source); }
  void RemoveOverrideSource(IPlayerEventOverrideSource* source) override {
    std::erase(sources, source);
    ++removals;
  }
  std::vector<IPlayerEventOverrideSource*> sources;
  int removals = 0;
};

TEST_F(ElementWorld, AnOverrideSourceSuppliesItsEntriesWhileActive) {
  RecordingOverrides overrides;
  owner.Provide<IPlayerEventOverrides>(&overrides);
  PlayerEventOverride2Element::Parameters parameters;
  // "alpha" and "ALPHA" differ only in case. FindOverride stops at the first match and gives 3
  // even when asked for the exact spelling of the later entry, whose value is 5.
  parameters.entries = {{"alpha", 3, {{"item", 1, 2, "extra"}}}, {"beta", 4, {}}, {"ALPHA", 5, {}}};
  parameters.tag = 77;
  auto element = Make<PlayerEventOverride2Element>(parameters);
  element->Activate();
  ASSERT_EQ(overrides.sources.size(), 1u);
  IPlayerEventOverrideSource* source = overrides.sources[0];

  const MissionOverrideLookup found = source->FindOverride("ALPHA");
  EXPECT_EQ(found.value, 3u) << "the first entry equal ignoring case";
  ASSERT_EQ(found.items.size(), 1u);
  EXPECT_STREQ(found.items[0].extra.Text(), "extra");
  EXPECT_EQ(found.tag, 77u);
  // A mere beginning of a name is no match, and a failed lookup yields the value 0 with no items
  // rather than an error.
  const MissionOverrideLookup missing = source->FindOverride("alph");
  EXPECT_EQ(missing.value, 0u);
  EXPECT_TRUE(missing.items.empty());

  // Filling compares keys with their case, unlike FindOverride: both spellings of alpha get an
  // entry of their own, and the value 1 already stored for beta is overwritten with 4.
  std::unordered_map<std::string, uint32_t> values = {{"beta", 1}};
  source->FillOverrideValues(values);
  EXPECT_EQ(values.at("alpha"), 3u);
  EXPECT_EQ(values.at("beta"), 4u);
  EXPECT_EQ(values.at("ALPHA"), 5u);

  element->Deactivate();
  EXPECT_TRUE(overrides.sources.empty());
}

TEST_F(ElementWorld, AChangedSpecLeavesTheActiveOverrides) {
  RecordingOverrides overrides;
  owner.Provide<IPlayerEventOverrides>(&overrides);
  PlayerEventOverrideElement::Parameters parameters;
  parameters.entries = {{"alpha", 3, {}}};
  auto element = Make<PlayerEventOverrideElement>(parameters);
  element->Activate();
  // The stored parameters take the new value 9, but the source registered at activation goes on
  // answering 3.
  parameters.entries = {{"alpha", 9, {}}};
  const MissionElementSpec changed = SpecOf("PlayerEventOverride", parameters);
  ParameterReader reader(changed.bits);
  element->UpdateSpec(CommonPartOf(changed), reader);
  EXPECT_EQ(element->Params().entries[0].value, 9u);
  EXPECT_EQ(overrides.sources[0]->FindOverride("alpha").value, 3u);
  element->Deactivate();
}

}  // namespace
}  // namespace objective_elements_test
