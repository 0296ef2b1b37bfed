// The element base and registry: the twelve types registered by name (the
// first registration of a name wins, the registry goes with its last type),
// an unknown type name that makes nothing and is logged once, elements of
// types without parameters made from empty bits, and the progress notes
// (queued on report, withdrawn exactly once, none while not live).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/missions/objective_elements.h"
#include "game/missions/station_elements.h"
#include "tests/game/missions/mission_fixture.h"

namespace mission_element_test {
namespace {

using namespace mission_test;

// A second creator under a name that is already taken. It makes no element and counts how often it
// is asked, so a test can tell whether a lookup ever reached it.
class DuplicateInstantWin final : public MissionElementCreator {
 public:
  DuplicateInstantWin() : MissionElementCreator("InstantWin") {}
  std::unique_ptr<MissionProgressionElement> Create(ServiceResolver&, oBitStream&, uint64_t, const MissionSpecCommon&,
                                                    uint16_t) override {
    ++calls;
    return nullptr;
  }
  int calls = 0;
};

class ElementRegistryTest : public MissionWorld {};

TEST_F(ElementRegistryTest, RegistersTheTwelveTypesUnderTheirOwnNames) {
  for (const char* name : kMissionElementTypeNames) {
    MissionElementCreator* creator = FindElementCreator(name);
    ASSERT_NE(creator, nullptr) << name;
    EXPECT_STREQ(creator->TypeName(), name);
  }
  // Names are matched with their case: the lower-case spelling finds no creator, although
  // "InstantWin" is registered.
  EXPECT_EQ(FindElementCreator("instantwin"), nullptr);
}

TEST_F(ElementRegistryTest, FirstRegistrationWinsAndALaterCreatorLeavesItInPlace) {
  // The first creator is held by address, since both creators answer to the same type name and
  // only the pointer tells them apart.
  MissionElementCreator* first = FindElementCreator("InstantWin");
  {
    // Lives only inside this block. Its destructor runs at the closing brace, and the lookup after
    // the block shows that its going does not take the first creator's entry with it.
    DuplicateInstantWin later;
    EXPECT_EQ(FindElementCreator("InstantWin"), first);
    InstantWinElement::Parameters parameters;
    parameters.text = "won";
    // A non-null element is itself proof of who made it, as the later creator returns null. Its
    // call count of zero says the same from the other side.
    EXPECT_NE(CreateElement(owner, SpecOf("InstantWin", parameters), kMission, 1), nullptr);
    EXPECT_EQ(later.calls, 0);
  }
  EXPECT_EQ(FindElementCreator("InstantWin"), first);
}

TEST_F(ElementRegistryTest, TheLastUnregistrationDestroysTheRegistryAndANewRegistrationMakesOne) {
  EXPECT_TRUE(ElementRegistryExists());
  DestroyMissionElementCreators();
  EXPECT_FALSE(ElementRegistryExists());
  // With no registry at all a lookup gives null for each name, so callers need not check that the
  // registry exists first.
  for (const char* name : kMissionElementTypeNames) EXPECT_EQ(FindElementCreator(name), nullptr) << name;
  CreateMissionElementCreators();
  EXPECT_TRUE(ElementRegistryExists());
  EXPECT_NE(FindElementCreator("CapitalShipObjectiveDestroyed"), nullptr);
}

TEST_F(ElementRegistryTest, AnUnknownTypeNameMakesNoElementAndIsLoggedOncePerName) {
  // Names of their own in every run: a name is logged once per process.
  static int run = 0;
  // Under a repeated run in one process the counter gives fresh names, NoSuchElement1 and then
  // NoSuchElement2. With fixed names the second run would find them already logged and count no
  // line.
  ++run;
  const std::string first = "NoSuchElement" + std::to_string(run);
  const std::string second = "NoSuchElementEither" + std::to_string(run);
  MissionLogLines log;
  InstantWinElement::Parameters parameters;
  EXPECT_EQ(CreateElement(owner, SpecOf(first.c_str(), parameters), kMission, 1), nullptr);
  // Same type name, another element id: the log goes by the name alone, so three failed creations
  // leave two lines, one for each name.
  EXPECT_EQ(CreateElement(owner, SpecOf(first.c_str(), parameters), kMission, 2), nullptr);
  EXPECT_EQ(CreateElement(owner, SpecOf(second.c_str(), parameters), kMission, 3), nullptr);
  EXPECT_EQ(log.CountEqual("unknown mission element type '" + first + "'"), 1u);
  EXPECT_EQ(log.CountEqual("unknown mission element type '" + second + "'"), 1u);
  EXPECT_TRUE(registry.calls.empty());
}

// The spec's parameter bits are left as constructed, with nothing written to them. A type that has
// no parameters must still read them successfully, or creation would give null.
TEST_F(ElementRegistryTest, TypesWithoutParametersWorkFromEmptyBits) {
  for (const char* name : {"CapitalShipObjectiveDestroyed", "PlayerDies"}) {
    MissionElementSpec spec;
    spec.text = name;
    spec.kind = 9;
    std::unique_ptr<MissionProgressionElement> element = CreateElement(owner, spec, kMission, 9);
    ASSERT_NE(element, nullptr) << name;
    EXPECT_STREQ(element->GetTypeName(), name);
    EXPECT_EQ(element->ElementId(), 9);
    EXPECT_TRUE(element->IsLive());
    // Deactivated before it was ever activated: nothing to undo.
    element->Deactivate();
  }
}

TEST_F(ElementRegistryTest, AnElementKeepsTheCommonPartOfItsSpecAndTakesAChangedOne) {
  InstantWinElement::Parameters parameters;
  parameters.text = "first";
  auto element = Make<InstantWinElement>(parameters);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->MissionId(), kMission);
  EXPECT_EQ(element->Common().first, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_STREQ(element->Common().name.Text(), "spec text");
  EXPECT_EQ(element->Common().value, 77u);

  MissionSpecCommon changed;
  changed.second = {9};
  changed.name = "changed";
  changed.value = 5;
  parameters.text = "second";
  // Only the parameter bits of this spec are used. The common part that SpecOf fills in is passed
  // by, because UpdateSpec is handed the changed one separately.
  MissionElementSpec next = SpecOf("InstantWin", parameters);
  ParameterReader reader(next.bits);
  element->UpdateSpec(changed, reader);
  // The common part is replaced as a whole and not merged: the changed one leaves its first list
  // empty, so the old 1, 2, 3 are gone.
  EXPECT_TRUE(element->Common().first.empty());
  EXPECT_EQ(element->Common().second, (std::vector<uint8_t>{9}));
  EXPECT_STREQ(element->Common().name.Text(), "changed");
  EXPECT_STREQ(element->Params().text.Text(), "second");
}

class ProgressNoteTest : public MissionWorld {};

// Notes are counted per report, even when mission and element are the same. Two reports queue two
// notes, the answer withdraws one, and destroying the element withdraws the one left, which makes
// two withdrawals for two queued.
TEST_F(ProgressNoteTest, TwoReportsInOneFrameGiveTwoNotesAndAnAnswerRemovesTheOlderOnly) {
  auto element = Make<PlayerDiesElement>({}, 3);
  element->NotifyProgress();
  element->NotifyProgress();
  EXPECT_EQ(element->PendingNoteCount(), 2u);
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"queue 4242 3", "queue 4242 3"}));
  Accept(*element);
  EXPECT_EQ(element->PendingNoteCount(), 1u);
  EXPECT_EQ(registry.Count("withdraw"), 1u);
  element.reset();
  EXPECT_EQ(registry.Count("withdraw"), 2u);
}

// A note withdraws itself when it goes, so a copy left behind by a growing list would show up as
// an extra withdrawal. The count must be 0 after 40 reports, 5 after five erasures and 40 once the
// other 35 are dropped, and the element's end must add none.
TEST_F(ProgressNoteTest, NotesAreMovedNeverCopiedSoEachIsWithdrawnOnce) {
  auto element = Make<PlayerDiesElement>({});
  // Enough reports to make the note list grow and move its notes several
  // times.
  for (int i = 0; i < 40; ++i) element->NotifyProgress();
  EXPECT_EQ(registry.Count("queue"), 40u);
  EXPECT_EQ(registry.Count("withdraw"), 0u);
  for (int i = 0; i < 5; ++i) element->EraseOldestNote();
  EXPECT_EQ(registry.Count("withdraw"), 5u);
  element->DropPendingNotes();
  EXPECT_EQ(element->PendingNoteCount(), 0u);
  EXPECT_EQ(registry.Count("withdraw"), 40u);
  element.reset();
  EXPECT_EQ(registry.Count("withdraw"), 40u);
}

TEST_F(ProgressNoteTest, AnElementThatIsNoLongerLiveReportsNothing) {
  auto element = Make<PlayerDiesElement>({});
  element->SetLive(false);
  element->NotifyProgress();
  EXPECT_EQ(element->PendingNoteCount(), 0u);
  EXPECT_TRUE(registry.calls.empty());
}

// The owner offers no registry, so the note is kept with nowhere to queue it. Both the report and
// the later destruction of the note have to cope with the null registry, and the fixture's own
// registry must see neither.
TEST_F(ProgressNoteTest, WithoutARegistryAReportIsKeptButQueuedNowhere) {
  TestOwner lonely;
  PlayerDiesElement::Parameters none;
  std::unique_ptr<MissionProgressionElement> element = CreateElement(lonely, SpecOf("PlayerDies", none), kMission, 1);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->Registry(), nullptr);
  element->NotifyProgress();
  EXPECT_EQ(element->PendingNoteCount(), 1u);
  element.reset();
  EXPECT_TRUE(registry.calls.empty());
}

TEST_F(ProgressNoteTest, AnElementMadeWhileItsOwnerIsStillBindingFindsTheRegistryOnceItIsBound) {
  // Made with its binding incomplete, so the registry provided above it is not found until both
  // completion calls below are done. It is declared before the element, so the element is
  // destroyed first and its owner outlives it.
  TestOwner binding(false);
  binding.ProvideAbove<IMissionRegistry>(&registry);
  PlayerDiesElement::Parameters none;
  std::unique_ptr<MissionProgressionElement> element =
      CreateElement(binding, SpecOf("PlayerDies", none, 6), kMission, 6);
  ASSERT_NE(element, nullptr);
  // Null here is not final: the element must pick the registry up when the owner is bound, not
  // settle for what it found at creation.
  EXPECT_EQ(element->Registry(), nullptr);
  binding.CompleteOwn();
  binding.CompleteParents();
  EXPECT_EQ(element->Registry(), &registry);
  element->NotifyProgress();
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"queue 4242 6"}));
}

}  // namespace
}  // namespace mission_element_test
