// The progression record over a probe element type whose readiness the test
// sets: slots only for elements that were made, ids taken once, activation
// when ready, spec changes that keep, update or retire elements, shutdown
// and end, and the wait for unanswered reports before deletion.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/missions/mission_progression_record.h"
#include "game/missions/objective_elements.h"
#include "tests/game/missions/mission_fixture.h"

namespace progression_record_test {
namespace {

using namespace mission_test;

// What the probes did, per element id, and what they answer.
struct ProbeBoard {
  // One list for all probes, each line "id what", so the tests can check the order of calls
  // between elements as well as within one.
  std::vector<std::string> events;
  // Phrased in the negative because operator[] inserts false for an id not yet seen: a probe is
  // ready unless the test says otherwise.
  std::map<uint16_t, bool> notReadyToActivate;
  std::map<uint16_t, bool> notReadyToDestroy;
};
// The probes are made by the creator from the spec, which leaves no argument for the board, so
// they reach it through this pointer. It has to be set before the first probe acts and stay set
// until the last one is destroyed, as the destructor writes to it too.
ProbeBoard* gProbeBoard = nullptr;

class ProbeElement final : public MissionProgressionElement {
 public:
  static constexpr const char* kTypeName = "RecordProbe";
  struct Parameters {
    uint32_t mark = 0;
    // Checks the length before reading, so a spec with fewer than 32 bits is refused and no
    // element comes of it.
    static bool Read(oBitStream& s, Parameters& p) {
      if (s.BitsLeft() < 32) return false;
      p.mark = s.ReadUInt32();
      return true;
    }
    static void Write(oBitStream& s, const Parameters& p) { s.WriteUInt32(p.mark); }
  };
  ProbeElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common, uint16_t elementId,
               Parameters parameters)
      : MissionProgressionElement(owner, missionId, common, elementId), parameters_(parameters) {}
  // The base part is still intact while this body runs, so the id can still be read for the note.
  ~ProbeElement() override { Note("destroyed"); }
  bool IsReadyToActivate(ReadinessReporter&) override { return !gProbeBoard->notReadyToActivate[ElementId()]; }
  // A busy probe gives a reason and passes on what AddReasonText returns; the tests count on that
  // being false.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override {
    if (!gProbeBoard->notReadyToDestroy[ElementId()]) return true;
    return reporter.AddReasonText("probe busy");
  }
  void Activate() override { Note("activate"); }
  void Deactivate() override { Note("deactivate"); }
  bool ReadParameters(oBitStream& reader) override { return ReadParametersInto(reader, parameters_); }
  // Writes down the mark and the name as they are at the time of the call, which proves that both
  // were updated before it: "3 spec 30 three".
  void OnSpecChanged() override { Note("spec " + std::to_string(parameters_.mark) + " " + Common().name.Text()); }
  const char* GetTypeName() const override { return kTypeName; }

 private:
  void Note(const std::string& what) { gProbeBoard->events.push_back(std::to_string(ElementId()) + " " + what); }
  Parameters parameters_;
};

class ProgressionRecordTest : public MissionWorld {
 protected:
  ProgressionRecordTest() { gProbeBoard = &board; }
  ~ProgressionRecordTest() override {
    // Records are locals of the tests and are gone by now, so no probe needs the board after it is
    // unset.
    gFrameUpdateHub.ReleaseLists();
    gProbeBoard = nullptr;
  }
  // Builds a spec whose bits hold the mark and whose type name is that of the probe. The name is
  // the part that tells an old spec from a changed one.
  static MissionElementSpec Probe(uint16_t id, uint32_t mark = 0, const char* text = "spec text") {
    MissionElementSpec spec = SpecOf(ProbeElement::kTypeName, ProbeElement::Parameters{mark}, id);
    spec.name = text;
    return spec;
  }
  static std::vector<uint16_t> Ids(const std::vector<MissionProgressionRecord::ElementSlot>& slots) {
    std::vector<uint16_t> ids;
    for (const auto& slot : slots) ids.push_back(slot.element->ElementId());
    return ids;
  }
  static void Frame() {
    float dt = 0.1f;
    gFrameUpdateHub.Run(&dt);
  }
  // Looks for the id in all three lists, since an element may report in whichever state it is, and
  // does nothing if the id is not found.
  void Report(MissionProgressionRecord& record, uint16_t id, int times) {
    for (const auto* list : {&record.Pending(), &record.Active(), &record.Finished()}) {
      for (const auto& slot : *list) {
        if (slot.element->ElementId() == id) {
          for (int i = 0; i < times; ++i) slot.element->NotifyProgress();
        }
      }
    }
  }

  ProbeBoard board;
  // Makes the probe type known to the record by its type name for the length of each test.
  MissionElementCreatorFor<ProbeElement> probeCreator;
};

TEST_F(ProgressionRecordTest, ASpecThatMakesNoElementTakesNoSlot) {
  MissionElementSpec unknown = Probe(2);
  unknown.text = "RecordProbeNobodyRegistered";
  MissionElementSpec unreadable = Probe(3);
  unreadable.bits.Resize(8);  // too short for the probe's 32-bit mark
  MissionProgressionRecord record(owner, kMission, {Probe(1), unknown, unreadable, Probe(4)});
  EXPECT_EQ(Ids(record.Pending()), (std::vector<uint16_t>{1, 4}));

  // Every slot has an element, so starting, shutting down and deleting run
  // over them all.
  record.Start();
  EXPECT_EQ(Ids(record.Active()), (std::vector<uint16_t>{1, 4}));
  // End deactivates both elements but has not destroyed them at this point, so the expected events
  // contain no "destroyed".
  record.End();
  EXPECT_EQ(board.events, (std::vector<std::string>{"1 activate", "4 activate", "1 deactivate", "4 deactivate"}));
  ReadinessReporter reporter;
  EXPECT_TRUE(record.IsReadyToDelete(reporter));
}

TEST_F(ProgressionRecordTest, AnIdAlreadyHeldIsIgnoredAndAStartedRecordActivatesWhatIsReady) {
  // Has to be set before Start, which asks each pending element for its readiness.
  board.notReadyToActivate[2] = true;
  MissionProgressionRecord record(owner, kMission, {Probe(1, 10), Probe(2)});
  EXPECT_TRUE(board.events.empty()) << "nothing activates before the record starts";
  record.Start();
  EXPECT_EQ(Ids(record.Active()), (std::vector<uint16_t>{1}));
  EXPECT_EQ(Ids(record.Pending()), (std::vector<uint16_t>{2}));

  // Id 1 is active and id 2 pending: both new specs for them are ignored;
  // id 3 is new and ready at once.
  record.AddElements({Probe(1, 99, "changed"), Probe(2, 99), Probe(3)});
  EXPECT_EQ(Ids(record.Active()), (std::vector<uint16_t>{1, 3}));
  // The name is still the first one, not "changed": AddElements does not update an element whose
  // id is held, unlike ApplySpecs.
  EXPECT_EQ(record.Active()[0].spec.name, oStringA("spec text"));
  EXPECT_EQ(Ids(record.Pending()), (std::vector<uint16_t>{2}));

  board.notReadyToActivate[2] = false;
  // Nobody tells the record that the probe has become ready; it asks again in each frame. The
  // element joins the end of the active list, so the order is 1, 3, 2 by activation and not by id.
  Frame();
  EXPECT_EQ(Ids(record.Active()), (std::vector<uint16_t>{1, 3, 2}));
  EXPECT_TRUE(record.Pending().empty());
  EXPECT_EQ(board.events, (std::vector<std::string>{"1 activate", "3 activate", "2 activate"}));
}

TEST_F(ProgressionRecordTest, NewSpecsUpdateTheElementsTheyNameAndRetireTheOthers) {
  board.notReadyToActivate[3] = true;
  MissionProgressionRecord record(owner, kMission, {Probe(1), Probe(2), Probe(3)});
  record.Start();
  Report(record, 2, 1);
  // Start and the report have left their own entries; clearing both lists leaves only what
  // ApplySpecs does.
  board.events.clear();
  registry.calls.clear();

  record.ApplySpecs({Probe(3, 30, "three"), Probe(1, 10, "one")});
  // An update does not move an element between lists: 3 is still not ready and stays pending, 1
  // stays active without being activated again.
  EXPECT_EQ(Ids(record.Pending()), (std::vector<uint16_t>{3}));
  EXPECT_EQ(Ids(record.Active()), (std::vector<uint16_t>{1}));
  EXPECT_EQ(record.Active()[0].spec.name, oStringA("one"));
  EXPECT_EQ(record.Pending()[0].spec.name, oStringA("three"));
  // Id 2 left the mission: deactivated, its unanswered report withdrawn,
  // and destroyed as it is ready.
  EXPECT_EQ(board.events,
            (std::vector<std::string>{"3 spec 30 three", "1 spec 10 one", "2 deactivate", "2 destroyed"}));
  // One withdrawal for the one report that element 2 had left unanswered.
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"withdraw 4242 2"}));
  EXPECT_TRUE(record.Finished().empty());
}

TEST_F(ProgressionRecordTest, AnEmptySpecListRetiresEveryElementAndKeepsTheOnesNotReadyToGo) {
  board.notReadyToActivate[1] = true;
  // Element 2 has to outlive its retirement: it moves to the finished list, already deactivated,
  // and waits there.
  board.notReadyToDestroy[2] = true;
  MissionProgressionRecord record(owner, kMission, {Probe(1), Probe(2)});
  record.Start();
  board.events.clear();

  record.ApplySpecs({});
  EXPECT_TRUE(record.Pending().empty());
  EXPECT_TRUE(record.Active().empty());
  // The pending element never ran but was live, so it is deactivated too.
  EXPECT_EQ(board.events, (std::vector<std::string>{"1 deactivate", "2 deactivate", "1 destroyed"}));
  EXPECT_EQ(Ids(record.Finished()), (std::vector<uint16_t>{2}));
  EXPECT_FALSE(record.Finished()[0].element->IsLive());

  board.notReadyToDestroy[2] = false;
  // The record asks its finished elements again in each frame and destroys those that have become
  // ready.
  Frame();
  EXPECT_TRUE(record.Finished().empty());
}

TEST_F(ProgressionRecordTest, AShutDownRecordWaitsForItsUnansweredReportsAndNamesTheirNumber) {
  MissionProgressionRecord record(owner, kMission, {Probe(1)});
  record.Start();
  Report(record, 1, 3);
  record.Shutdown();
  // The second call must not deactivate the element again; the events below show a single "1
  // deactivate".
  record.Shutdown();  // once only
  EXPECT_EQ(board.events, (std::vector<std::string>{"1 activate", "1 deactivate"}));
  ASSERT_EQ(Ids(record.Finished()), (std::vector<uint16_t>{1}));
  EXPECT_EQ(record.Finished()[0].element->PendingNoteCount(), 3u) << "a shutdown keeps the reports";

  ReadinessReporter reporter(true);
  EXPECT_FALSE(record.IsReadyToDelete(reporter));
  // Copied into a string of its own, because the reporter is cleared and used again further down.
  const std::string reason = reporter.Text().Text();
  EXPECT_NE(reason.find("completed 3 times"), std::string::npos) << reason;
  EXPECT_EQ(record.Finished().size(), 1u);

  // The server answers one report; two are left.
  record.Finished()[0].element->EraseOldestNote();
  // Without this the reason from the first question would still be in the text, next to the new
  // one.
  reporter.Clear();
  EXPECT_FALSE(record.IsReadyToDelete(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("completed 2 times"), std::string::npos);

  // End drops what is left: nothing waits for the server any more.
  registry.calls.clear();
  record.End();
  // One withdrawal for each of the two reports still unanswered; the third was already erased as
  // answered. After that the record has nothing to wait for.
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"withdraw 4242 1", "withdraw 4242 1"}));
  reporter.Clear();
  EXPECT_TRUE(record.IsReadyToDelete(reporter));
}

TEST_F(ProgressionRecordTest, EveryNotReadyReasonIsCollected) {
  // The two elements are held back for different reasons: 1 says it is busy, 2 has a report
  // without an answer. Both must be named, so the first reason found may not end the examination.
  board.notReadyToDestroy[1] = true;
  MissionProgressionRecord record(owner, kMission, {Probe(1), Probe(2)});
  record.Start();
  Report(record, 2, 1);
  record.Shutdown();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(record.IsReadyToDelete(reporter));
  const std::string text = reporter.Text().Text();
  // Examined from the last slot to the first.
  EXPECT_EQ(text.find("Waiting for the network"), 0u) << text;
  // Element 2 comes first as the last slot, then the separator line, then the reason of element 1.
  EXPECT_NE(text.find("completed 1 times.\n---\nprobe busy"), std::string::npos) << text;
}

}  // namespace
}  // namespace progression_record_test
