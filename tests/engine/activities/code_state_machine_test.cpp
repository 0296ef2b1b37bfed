/*
 * Runs a code state machine over small definitions made with a builder and checks its run state,
 * current state, hook order and log. The usual path is to build a definition, hand it to the
 * machine with its byte count, Start by state name, then call Update, which readies the state's
 * activities, enters it and later moves to a requested or default next state. Start and GoToState
 * only note the wish; Update does the entering. The last two tests turn to the data itself: what
 * an activity may read from it and which damaged definitions are refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/activities/transition.h"
#include "tests/engine/activities/activity_fixture.h"

namespace activity_test {
namespace {

using Events = std::vector<std::string>;

class CodeStateMachineTest : public ActivityTest {
 protected:
  // A (probe 'a', blocking by script) -> default next B (probe 'b') -> C.
  void SetUpMachine(bool withTransition = false) {
    StateMachineBuilder builder;
    // The second name is the default next state, taken once A no longer blocks; B and C have none,
    // so they are kept until another state is requested.
    builder.AddState("A", "B");
    AddProbe(builder, 'a');
    builder.AddState("B");
    AddProbe(builder, 'b');
    builder.AddState("C");
    AddProbe(builder, 'c');
    if (withTransition) {
      // The one parameter is the length: the transition takes three updates.
      const uint32_t frames[] = {3};
      builder.AddTransition("A", "B", LinearTransition::kKey, frames, 1);
    }
    definition_ = Build(builder, &bytes_);
    // The machine goes on using the records in definition_ after this call, so TearDown resets the
    // machine before the fixture frees the definition.
    ASSERT_TRUE(machine_->SetDefinition(definition_, bytes_));
  }
  const StateRecord* State(const char* name) { return definition_->FindState(name); }
  void TearDown() override {
    machine_.reset();  // its activities go before their type and the arena
    ActivityTest::TearDown();
  }

  BareOwner owner_;
  std::unique_ptr<CodeStateMachine> machine_ = std::make_unique<CodeStateMachine>(&owner_, "Flow");
  StateMachineDefinition* definition_ = nullptr;
  uint32_t bytes_ = 0;
};

struct Listener final : IStateMachineListener {
  void OnTargetState(uint32_t index, uint32_t key) override { seen.push_back({index, key}); }
  std::vector<std::pair<uint32_t, uint32_t>> seen;
};

TEST_F(CodeStateMachineTest, StartsReadiesAndEntersWithHooksAndLog) {
  SetUpMachine();
  world_.scripts['a'] = {3, true, 0};  // two updates and one report refuse
  EXPECT_EQ(machine_->Status(), 0);
  EXPECT_EQ(machine_->GetCurrentStateName(), nullptr);
  EXPECT_FALSE(machine_->Start("nope"));
  world_.logLines.clear();
  ASSERT_TRUE(machine_->Start("a"));  // names ignore case
  EXPECT_EQ(machine_->Status(), 1);
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kReadying);

  machine_->Update(0.1f);
  machine_->Update(0.1f);
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kReadying);  // 'a' not ready twice
  ReadinessReporter reporter(true);
  // False means still waiting. The question polls 'a' too and uses up its third refusal, so the
  // next update gets through and enters the state in the same call.
  EXPECT_FALSE(machine_->AppendWaitReason(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "a not ready");
  EXPECT_EQ(machine_->GetCurrentStateName(), nullptr);
  EXPECT_TRUE(Take().empty());

  machine_->Update(0.1f);
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kRunning);
  EXPECT_EQ(machine_->Status(), 2);
  EXPECT_STREQ(machine_->GetCurrentStateName(), "A");
  EXPECT_EQ(Take(), (Events{"a:Start", "a:4", "a:5"}));
  EXPECT_EQ(world_.logLines, (Events{"1 State machine 'Flow' entering 'A'"}));

  // Blocking keeps A however long.
  for (int i = 0; i < 5; ++i) machine_->Update(0.1f);
  EXPECT_STREQ(machine_->GetCurrentStateName(), "A");
  // Unblocked: the default next is taken, without a transition record in
  // one step.
  world_.scripts['a'].blocking = false;
  machine_->Update(0.1f);
  EXPECT_STREQ(machine_->GetCurrentStateName(), "B");
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kRunning);
  // The states overlap: B starts while A is leaving, and A's activity is stopped only after B's
  // has begun and is destroyed last.
  EXPECT_EQ(Take(), (Events{"a:9", "b:Start", "b:4", "a:10", "a:Stop", "b:5", "a:destroy"}));
}

TEST_F(CodeStateMachineTest, RequestsLeaveABlockingStateAndMissesChangeNothing) {
  SetUpMachine();
  Listener listener;
  machine_->SetListener(&listener);
  world_.scripts['a'].blocking = true;
  ASSERT_TRUE(machine_->Start("A"));
  machine_->Update(0.0f);
  Take();

  EXPECT_FALSE(machine_->GoToStateByName("nope"));
  EXPECT_EQ(machine_->GetTargetState(), nullptr);
  // A record that is not an entry of the table is refused silently.
  StateRecord copy = *State("C");
  // Equal content is not enough: a state is identified by its address in the definition's table.
  EXPECT_FALSE(machine_->GoToState(&copy));
  EXPECT_FALSE(
      machine_->GoToState(reinterpret_cast<const StateRecord*>(reinterpret_cast<const char*>(State("C")) + 4)));
  EXPECT_TRUE(listener.seen.empty());

  EXPECT_TRUE(machine_->GoToStateByName("c"));
  ASSERT_EQ(listener.seen.size(), 1u);
  // States are counted from 0 in the order they were added, so C has index 2. The listener hears
  // of the target at the request, before the update enters it.
  EXPECT_EQ(listener.seen[0], std::make_pair(2u, ClassKeyOf("C")));
  machine_->Update(0.0f);
  EXPECT_STREQ(machine_->GetCurrentStateName(), "C");
  // Entering clears the target, unless a hold was asked for.
  EXPECT_EQ(machine_->GetTargetState(), nullptr);
  // 'a' still blocks here; blocking holds back only the default next, not a request.
  EXPECT_EQ(Take(), (Events{"a:9", "c:Start", "c:4", "a:10", "a:Stop", "c:5", "a:destroy"}));
}

// A state has settled once each of its blocking activities has reported a
// completion: the unit's "…_Complete" states count as reached only after
// their flight has arrived.
TEST_F(CodeStateMachineTest, AStateSettlesOnceEachBlockingActivityReportsItsCompletion) {
  StateMachineBuilder builder;
  builder.AddState("Fly");
  AddProbe(builder, 'f');
  AddProbe(builder, 'g');
  definition_ = Build(builder, &bytes_);
  ASSERT_TRUE(machine_->SetDefinition(definition_, bytes_));
  EXPECT_FALSE(machine_->HasSettled());  // no state yet
  ASSERT_TRUE(machine_->Start("Fly"));
  EXPECT_FALSE(machine_->HasSettled());  // still readying
  machine_->Update(0.0f);
  ASSERT_STREQ(machine_->GetCurrentStateName(), "Fly");

  // Both probes are in one state, so the rows show how their answers combine: a probe that does
  // not block is ignored, and a blocking one must answer GetInt with something other than 0. In
  // the row with f at 3 and g at 0, g alone keeps the state unsettled.
  struct Row {
    bool fBlocking;
    int fCompletions;
    bool gBlocking;
    int gCompletions;
    bool settled;
  };
  const Row rows[] = {
      {false, 0, false, 0, true},                              // nothing blocks: settled once entered
      {true, 0, false, 0, false},                              // the flight has not arrived
      {true, 1, false, 0, true},                               // it has
      {true, 3, true, 0, false},                               // every blocking one must have
      {true, 2, true, 1, true},   {false, 0, true, -1, true},  // any completion other than 0 counts
  };
  for (const Row& row : rows) {
    // No update is needed between rows, because HasSettled asks the activities at the moment of
    // the call.
    world_.scripts['f'].blocking = row.fBlocking;
    world_.scripts['f'].completions = row.fCompletions;
    world_.scripts['g'].blocking = row.gBlocking;
    world_.scripts['g'].completions = row.gCompletions;
    EXPECT_EQ(machine_->HasSettled(), row.settled)
        << row.fBlocking << " " << row.fCompletions << " " << row.gBlocking << " " << row.gCompletions;
  }
  machine_->Stop();
  EXPECT_FALSE(machine_->HasSettled());
}

TEST_F(CodeStateMachineTest, LinearTransitionWritesProgressAndHoldKeepsTheState) {
  SetUpMachine(true);
  ASSERT_TRUE(machine_->Start("A"));
  machine_->Update(0.0f);  // A entered; not blocking: B next frame
  Take();
  // The update that starts the transition already counts: progress is 1/3 after it, 2/3 after the
  // next and 1 after the third. It goes by updates and not by time, as the time passed in is 0.
  machine_->Update(0.0f);
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kMidTransition);
  // B is the current state from the start of the transition, while A's activity is still alive and
  // B's has not had its last start hook.
  EXPECT_STREQ(machine_->GetCurrentStateName(), "B");
  EXPECT_EQ(Take(), (Events{"a:9", "b:Start", "b:4"}));
  ASSERT_EQ(machine_->CurrentActivities().size(), 1u);
  const Activity* b = machine_->CurrentActivities()[0];
  EXPECT_FLOAT_EQ(b->GetFloat(), 1.0f / 3.0f);
  // Held in the transition: B stays the target after it ends.
  machine_->Hold();
  machine_->Update(0.0f);
  EXPECT_FLOAT_EQ(b->GetFloat(), 2.0f / 3.0f);
  EXPECT_TRUE(Take().empty());
  machine_->Update(0.0f);
  EXPECT_FLOAT_EQ(b->GetFloat(), 1.0f);
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kRunning);
  // The hooks held back at the start of the transition run in the update that brings progress to
  // 1.
  EXPECT_EQ(Take(), (Events{"a:10", "a:Stop", "b:5", "a:destroy"}));
  EXPECT_EQ(machine_->GetTargetState(), State("B"));
  for (int i = 0; i < 3; ++i) machine_->Update(0.0f);
  EXPECT_STREQ(machine_->GetCurrentStateName(), "B");
}

TEST_F(CodeStateMachineTest, HoldInRunningAndUnknownTransitionKey) {
  StateMachineBuilder builder;
  builder.AddState("A", "B");
  AddProbe(builder, 'a');
  builder.AddState("B");
  AddProbe(builder, 'b');
  // No end is named, yet the record is picked for the move from A to B; its key is one the machine
  // does not know.
  builder.AddTransition(nullptr, nullptr, 0x1234u);
  definition_ = Build(builder, &bytes_);
  ASSERT_TRUE(machine_->SetDefinition(definition_, bytes_));
  world_.scripts['a'].blocking = true;
  ASSERT_TRUE(machine_->Start("A"));
  machine_->Update(0.0f);
  machine_->Hold();  // Running: A is the target now
  world_.scripts['a'].blocking = false;
  machine_->Update(0.0f);
  EXPECT_STREQ(machine_->GetCurrentStateName(), "A");  // no default next while held
  // A request still moves the machine while it is held; only the default next is suppressed.
  EXPECT_TRUE(machine_->GoToStateByName("B"));
  machine_->Update(0.0f);  // unknown key: logged, done in one step
  EXPECT_STREQ(machine_->GetCurrentStateName(), "B");
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kRunning);
  EXPECT_TRUE(Logged("unknown transition 0x00001234 from 'A' to 'B'"));
}

TEST_F(CodeStateMachineTest, StopWaitsForActivitiesReadyToDestroy) {
  SetUpMachine();
  // Two refusals to be destroyed: the first is used up inside Stop, the second by the next update,
  // and the update after that destroys the activity.
  world_.scripts['a'] = {0, true, 2};
  ASSERT_TRUE(machine_->Start("A"));
  machine_->Update(0.0f);
  Take();
  machine_->Stop();
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kClearing);
  EXPECT_EQ(Take(), (Events{"a:9", "a:10", "a:Stop"}));
  // The state has no name to report at once, although its activity still exists and keeps the
  // machine clearing.
  EXPECT_EQ(machine_->GetCurrentStateName(), nullptr);
  machine_->Update(0.0f);  // second refusal
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kClearing);
  machine_->Update(0.0f);
  EXPECT_EQ(Take(), (Events{"a:destroy"}));
  EXPECT_EQ(machine_->GetRunState(), ICodeStateMachine::kQuiescent);
  EXPECT_EQ(machine_->Status(), 0);
  EXPECT_EQ(type_->Pool()->LiveCount(), 0u);
}

TEST_F(CodeStateMachineTest, KeyBuiltAndCellBuiltDefinitionsRunAlike) {
  ResourceArena* arena = ResourceArena::Get();
  const Ptr32<OutsideCell<ActivityFactory>> cell = arena->NewCell<ActivityFactory>(type_.get());
  const Ptr32<OutsideCell<ActivityFactory>> empty = arena->NewCell<ActivityFactory>(nullptr);
  ASSERT_FALSE(cell.IsNull());
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "cells" : "keys");
    StateMachineBuilder builder;
    builder.AddState("Only");
    const uint32_t params[] = {'x'};
    if (loaded) {
      builder.AddActivityFromCell(cell, params, 1);
      builder.AddActivityFromCell(empty, params, 1);  // unknown class: skipped
    } else {
      builder.AddActivity(ClassKeyOf("Probe"), params, 1);
      builder.AddActivity(ClassKeyOf("NoSuchActivity"), params, 1);
    }
    uint32_t bytes = 0;
    StateMachineDefinition* definition = Build(builder, &bytes);
    EXPECT_EQ(definition->flags, loaded ? StateMachineDefinition::kLoaded : 0u);
    CodeStateMachine machine(&owner_, "M");
    ASSERT_TRUE(machine.SetDefinition(definition, bytes));
    ASSERT_TRUE(machine.Start("Only"));
    machine.Update(0.0f);
    EXPECT_EQ(Take(), (Events{"x:Start", "x:4", "x:5"}));
    EXPECT_TRUE(Logged("state 'Only' names an unknown activity class"));
    // Otherwise the second pass would find the line of the first and prove nothing.
    world_.logLines.clear();
    ASSERT_EQ(machine.CurrentActivities().size(), 1u);
    EXPECT_STREQ(machine.CurrentActivities()[0]->TypeName(), "Probe");
    // The activity finds the machine through its owner.
    EXPECT_EQ(machine.CurrentActivities()[0]->Owner()->LookupInterface<ICodeStateMachine>(),
              static_cast<ICodeStateMachine*>(&machine));
    machine.Stop();
    machine.Update(0.0f);
    EXPECT_EQ(Take(), (Events{"x:9", "x:10", "x:Stop", "x:destroy"}));
  }
}

// An activity of a machine reads records and texts inside the definition's
// validated bytes and nothing past them; one made on an owner that names no
// data reads only its own block.
TEST_F(CodeStateMachineTest, ActivitiesReadOnlyTheDataTheyWereLoadedIn) {
  SetUpMachine();
  ASSERT_TRUE(machine_->Start("B"));
  machine_->Update(0.0f);
  ASSERT_EQ(machine_->CurrentActivities().size(), 1u);
  const Activity* b = machine_->CurrentActivities()[0];
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t start = arena->OffsetOf(definition_);
  const uint32_t stateName = arena->OffsetOf(State("B")->name.Get());
  void* elsewhere = arena->Allocate(16);
  // Zeros would read as an ended, empty text, so a refusal below can come only from where the
  // block lies.
  std::memset(elsewhere, 0, 16);
  const uint32_t blockSlot = arena->OffsetOf(b->Block());
  struct Case {
    const char* name;
    uint32_t slot;
    uint64_t bytes;
    uint32_t alignment;
    bool read;
  };
  // 2 to the 40th is 0 when cut to 32 bits, so the huge row is refused only if sizes are compared
  // in 64 bits.
  const Case cases[] = {
      {"the whole definition", start, bytes_, 4, true},
      {"one byte past its end", start, uint64_t{bytes_} + 1, 1, false},
      {"the last byte", start + bytes_ - 1, 1, 1, true},
      {"just past the end", start + bytes_, 1, 1, false},
      {"off the alignment", start + 2, 4, 4, false},
      {"another arena block", arena->OffsetOf(elsewhere), 16, 1, false},
      {"slot 0", 0, 1, 1, false},
      {"a huge record", start, uint64_t{1} << 40, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(b->DataRecord(c.slot, c.bytes, c.alignment) != nullptr, c.read);
  }
  EXPECT_STREQ(b->DataText(stateName), "B");
  EXPECT_EQ(b->DataText(arena->OffsetOf(elsewhere)), nullptr);

  // Without the owner's data the block is all there is: its words are read,
  // the state name beside it is not, and a text the block does not end is
  // refused.
  BareOwner bare;
  // A second probe on b's block, but with an owner that names no data. The block is two words, so
  // a table of 2 words passes and one of 3 does not.
  Activity* loose = type_->Create(&bare, b->Block(), 2);
  ASSERT_NE(loose, nullptr);
  EXPECT_NE(loose->DataTable<uint32_t>(blockSlot, 2), nullptr);
  EXPECT_EQ(loose->DataTable<uint32_t>(blockSlot, 3), nullptr);
  EXPECT_EQ(loose->DataText(stateName), nullptr);
  const uint32_t noEnd[] = {0x41414141u, 0x41414141u};
  // Eight bytes without a zero fill the two-word block, so a search for the end would run out of
  // it.
  std::memcpy(elsewhere, noEnd, sizeof noEnd);
  Activity* unterminated = type_->Create(&bare, static_cast<const uint32_t*>(elsewhere), 2);
  ASSERT_NE(unterminated, nullptr);
  EXPECT_EQ(unterminated->DataText(arena->OffsetOf(elsewhere)), nullptr);
  static_cast<uint8_t*>(elsewhere)[7] = 0;
  EXPECT_NE(unterminated->DataText(arena->OffsetOf(elsewhere)), nullptr);
  // No machine owns these two, so the test destroys them, before the arena block that one of them
  // reads is freed.
  unterminated->Destroy();
  loose->Destroy();
  arena->Free(elsewhere);
  Take();
}

TEST_F(CodeStateMachineTest, ValidatorRefusesBadSlotsAndCounts) {
  StateMachineBuilder builder;
  builder.AddState("A", "B");
  const uint32_t params[] = {'a', 1};
  builder.AddActivity(ClassKeyOf("Probe"), params, 2);
  // Parameter 1 holds the state index 1, and marking it makes the builder replace the index with
  // the slot of that state's record. In the block it is word 2, because parameters begin at word
  // 1.
  builder.MarkStateParam(1);
  builder.AddState("B");
  builder.AddTransition("A", "B", LinearTransition::kKey);
  uint32_t bytes = 0;
  StateMachineDefinition* d = Build(builder, &bytes);
  oStringA error;
  ASSERT_TRUE(ValidateDefinition(d, bytes, &error)) << error.Text();
  StateRecord* states = d->states.Get();
  // The state parameter was resolved to B's record.
  EXPECT_EQ(Ptr32<StateRecord>::FromOffset(states[0].activities->block.Get()[2]).Get(), &states[1]);

  struct Case {
    const char* what;
    void (*spoil)(StateMachineDefinition*);
    const char* reason;
  };
  // A row damages one field of an otherwise valid definition. Moving the default next by 4 bytes
  // keeps it inside the table but off a record's start, and flipping one bit of the key makes it
  // disagree with the name.
  const Case cases[] = {
      {"state count", [](StateMachineDefinition* x) { x->stateCount = 1000; }, "states"},
      {"default next mid-record",
       [](StateMachineDefinition* x) {
         x->states->defaultNext = Ptr32<StateRecord>::FromOffset(x->states.Offset() + 4);
       },
       "default next"},
      {"activity count", [](StateMachineDefinition* x) { x->states->activityCount = 99; }, "activities"},
      {"word count", [](StateMachineDefinition* x) { x->states->activities->wordCount = 4000; }, "block"},
      {"empty block", [](StateMachineDefinition* x) { x->states->activities->wordCount = 0; }, "block"},
      {"name key", [](StateMachineDefinition* x) { x->states->key ^= 1; }, "key"},
      {"transition end", [](StateMachineDefinition* x) { x->transitions->to = Ptr32<StateRecord>::FromOffset(16); },
       "end"},
      {"loaded without cells", [](StateMachineDefinition* x) { x->flags = StateMachineDefinition::kLoaded; },
       "factory cell"},
  };
  // The bytes are put back after each row, so a row never sees the damage of an earlier one.
  std::vector<uint8_t> saved(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + bytes);
  for (const Case& c : cases) {
    c.spoil(d);
    oStringA reason;
    EXPECT_FALSE(ValidateDefinition(d, bytes, &reason)) << c.what;
    // The reason must name the damaged part, or a row could pass because some other check refused
    // it.
    EXPECT_NE(std::string(reason.Text()).find(c.reason), std::string::npos) << c.what << ": " << reason.Text();
    CodeStateMachine machine(&owner_, "M");
    EXPECT_FALSE(machine.SetDefinition(d, bytes)) << c.what;
    std::memcpy(d, saved.data(), bytes);
  }
  // Too few bytes for the tables.
  EXPECT_FALSE(ValidateDefinition(d, 24, &error));
  // Not in the arena at all.
  StateMachineDefinition outside = *d;
  EXPECT_FALSE(ValidateDefinition(&outside, sizeof(outside), &error));
}

}  // namespace
}  // namespace activity_test
