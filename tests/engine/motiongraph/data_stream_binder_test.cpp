/*
 * Binds a DataStreamBinder to a looping animation leaf and checks what it publishes into a
 * DataStreamHub as the phase moves. The fixture builds the leaf, the hub and a memory block in
 * which List lays out stream definitions. A test sets the phase, calls Bind, which registers the
 * streams with their current values, then moves the phase and calls Output, which pushes new
 * values with a weight. Results are read back from the hub through the binder's handles, so the
 * binder and the hub are tested together.
 */
#include "engine/motiongraph/data_stream_binder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/motiongraph/motion_graph_anim_fixture.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

// One looping leaf bound to the fixture's animation, whose phase the tests
// set.
class DataStreamBinderTest : public AnimInstanceTest {
 protected:
  // The leaf is created, attached to the root and set up between BeginChanges and
  // PruneFinishedSources; Play repeats that bracket whenever it changes the animation.
  void SetUp() override {
    AnimInstanceTest::SetUp();
    instance->BeginChanges();
    ASSERT_TRUE(instance->CreateNode(&node, nullptr, oSymbol(oStringA("walk")), kAnimLeafNode));
    instance->Root()->AddChild(node.Node());
    ASSERT_EQ(Leaf()->Setup(anim, LeafParams{}, oSymbol(oStringA("walk"))), 1u);
    instance->PruneFinishedSources(true);
    hub = std::make_unique<DataStreamHub>(nullptr);
    block = std::make_unique<GraphBlock>(1024);
  }
  // Runs in the reverse order of SetUp: the definitions go first, then the hub, then the link to
  // the leaf, all before the base class tears down.
  void TearDown() override {
    block.reset();
    hub.reset();
    node.Unlink();
    AnimInstanceTest::TearDown();
  }
  LeafNode* Leaf() { return static_cast<LeafNode*>(node.Node()); }
  // Sets up the same leaf again with another animation, so an existing binder keeps its link to
  // the node while the data under it changes. A failed ASSERT here leaves only this helper; the
  // calling test carries on.
  void Play(const omAnimation* animation) {
    instance->BeginChanges();
    ASSERT_NE(Leaf()->Setup(animation, LeafParams{}, oSymbol(oStringA("walk"))), 0u);
    instance->PruneFinishedSources(true);
  }
  // A list of streams {name, type, bone, curve from (0, y0) to (1, y1)}.
  const DataStreamDefList* List(const std::vector<std::vector<const char*>>& names, float y0, float y1) {
    const uint32_t list = block->New<DataStreamDefList>();
    const uint32_t records = block->Alloc(static_cast<uint32_t>(names.size() * sizeof(DataStreamDefData)));
    for (size_t i = 0; i < names.size(); ++i) {
      auto* r = block->At<DataStreamDefData>(records) + i;
      const uint32_t points = block->Alloc(2 * sizeof(MotionGraphPackedPoint));
      block->At<MotionGraphPackedPoint>(points)[0] = {0.0f, PackedCode(y0), 1, PackedCode(0), PackedCode(0)};
      block->At<MotionGraphPackedPoint>(points)[1] = {1.0f, PackedCode(y1), 1, PackedCode(0), PackedCode(0)};
      // Looked up again from its offset, so the record pointer does not depend on an address taken
      // before the points were allocated.
      r = block->At<DataStreamDefData>(records) + i;
      r->name = Slot<const char>(block->Text(names[i][0]));
      r->type = Slot<const char>(block->Text(names[i][1]));
      r->boneId = Slot<const char>(block->Text(names[i][2]));
      r->pointCount = 2;
      r->points = Slot<const MotionGraphPackedPoint>(points);
    }
    block->At<DataStreamDefList>(list)->count = static_cast<uint32_t>(names.size());
    block->At<DataStreamDefList>(list)->records = Slot<const DataStreamDefData>(records);
    return block->At<const DataStreamDefList>(list);
  }
  // A stream that is no longer in the hub reads as an empty name.
  std::string StreamName(const DataStreamHandle& handle) {
    const DataStream* stream = hub->Find(handle.key);
    return stream != nullptr ? stream->name.Text() : "";
  }
  // (type, bone id, name) as registered.
  std::vector<std::string> Names(const DataStreamHandle& handle) {
    const DataStream* stream = hub->Find(handle.key);
    if (stream == nullptr) return {};
    return {stream->type.Text(), stream->bone.Text(), stream->name.Text()};
  }
  // Needs a handle whose stream is still registered, because the result of Find is used without a
  // null check. After Release, ask the hub for StreamCount instead.
  const DataStreamProducer& Producer(const DataStreamHandle& handle) {
    return hub->Find(handle.key)->producers.at(handle.producer);
  }

  AnimListenerLink node;
  std::unique_ptr<DataStreamHub> hub;
  std::unique_ptr<GraphBlock> block;
};

TEST_F(DataStreamBinderTest, StreamsRegisterWithThePriorityAndFollowTheirCurveOverThePhase) {
  Leaf()->playback.phase = 0.25f;
  DataStreamBinder binder;
  // The priority argument, 3, replaces the #PRIORITY# marker in a name; a name without the marker
  // is registered unchanged.
  binder.Bind(node, hub.get(), 3, List({{"Blocking_#PRIORITY#", "Float", ""}, {"FootContact", "Float", ""}}, 0, 1),
              List({{"Extra", "Float", ""}}, 2, 4));
  ASSERT_EQ(binder.StreamCount(), 3u);
  EXPECT_EQ(binder.TrackCount(), 0u);  // the animation has no tracks of its own
  EXPECT_EQ(StreamName(binder.Handle(0)), "Blocking_3");
  EXPECT_EQ(StreamName(binder.Handle(1)), "FootContact");
  EXPECT_EQ(StreamName(binder.Handle(2)), "Extra");  // the extra list after the definition's
  // Registered with the value now and weight 0.
  EXPECT_FLOAT_EQ(Producer(binder.Handle(0)).value, 0.25f);
  EXPECT_EQ(Producer(binder.Handle(0)).weight, 0.0f);
  EXPECT_FLOAT_EQ(binder.StreamValue(2), 2.5f);
  // The cycle delta is the curve's end minus its start, 4 - 2, and does not depend on the phase.
  EXPECT_FLOAT_EQ(binder.StreamCycleDelta(2), 2.0f);
  // An index past the three streams reads as 0.
  EXPECT_EQ(binder.StreamValue(7), 0.0f);

  Leaf()->playback.phase = 0.75f;
  // Output returns whether the phase wrapped; 0.25 to 0.75 is plain forward movement.
  EXPECT_FALSE(binder.Output(0.5f));
  EXPECT_FLOAT_EQ(Producer(binder.Handle(2)).value, 3.5f);
  EXPECT_EQ(Producer(binder.Handle(2)).weight, 0.5f);
  EXPECT_FLOAT_EQ(Producer(binder.Handle(2)).previous, 2.5f);  // no delta without a wrap

  binder.Release();
  // The binder was the only producer of these streams, so releasing it empties the hub.
  EXPECT_EQ(hub->StreamCount(), 0u);
  EXPECT_EQ(binder.StreamCount(), 0u);
}

TEST_F(DataStreamBinderTest, TheAnimationsTracksComeFirstUnderTheirStoredNamesThenTheDefinedStreams) {
  Play(TrackedAnimation());
  Leaf()->playback.phase = 0.25f;  // half way from the first key to the second
  DataStreamBinder binder;
  binder.Bind(node, hub.get(), 3, List({{"Blocking_#PRIORITY#", "Float", ""}}, 0, 1),
              List({{"Extra_#PRIORITY#", "Flag", "root"}}, 2, 4));
  struct Row {
    std::vector<std::string> names;  // type, bone id, name
    float quarter;                   // the value at phase 0.25
    float threeQuarters;
    float cycleDelta;
  };
  // In each row the value at 0.75 is the value at 0.25 plus half the cycle delta, for example 0.5
  // + 4 / 2 = 2.5 for Bulge. The row order is the expected handle order: the animation's tracks,
  // the definition's list, then the extra list.
  const Row rows[] = {
      {{"Morph", "root", "Bulge"}, 0.5f, 2.5f, 4.0f},  // second name and bone slot
      {{"", "", "Glow"}, 15.0f, 30.0f, 30.0f},         // its name twice, no bone
      {{"", "", "Thrust"}, 2.5f, 4.5f, 4.0f},          // a curve after the event curve
      {{"Float", "", "Blocking_3"}, 0.25f, 0.75f, 1.0f},
      {{"Flag", "root", "Extra_3"}, 2.5f, 3.5f, 2.0f},
  };
  ASSERT_EQ(binder.StreamCount(), std::size(rows));
  // Counts just the streams that come from the animation, so indices 0 to 2 are tracks and 3 and 4
  // are defined curves.
  EXPECT_EQ(binder.TrackCount(), 3u);
  for (uint32_t i = 0; i < binder.StreamCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Names(binder.Handle(i)), rows[i].names);
    EXPECT_FLOAT_EQ(Producer(binder.Handle(i)).value, rows[i].quarter);  // registered with the value now
    EXPECT_EQ(Producer(binder.Handle(i)).weight, 0.0f);
    EXPECT_FLOAT_EQ(binder.StreamValue(i), rows[i].quarter);
    EXPECT_FLOAT_EQ(binder.StreamCycleDelta(i), rows[i].cycleDelta);
  }

  Leaf()->playback.phase = 0.75f;
  EXPECT_FALSE(binder.Output(0.5f));
  for (uint32_t i = 0; i < binder.StreamCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(Producer(binder.Handle(i)).value, rows[i].threeQuarters);
    EXPECT_EQ(Producer(binder.Handle(i)).weight, 0.5f);
    EXPECT_FLOAT_EQ(Producer(binder.Handle(i)).previous, rows[i].quarter);
  }

  // Once the node plays another animation its keys are not read for the
  // tracks.
  Play(anim);
  EXPECT_EQ(binder.StreamValue(0), 0.0f);
  EXPECT_EQ(binder.StreamCycleDelta(2), 0.0f);
  binder.Release();
  EXPECT_EQ(hub->StreamCount(), 0u);
}

TEST_F(DataStreamBinderTest, AWrapPassesTheFullCycleDeltaOnceInThePlayingDirection) {
  struct Case {
    const char* what;
    float rate;
    // One entry longer than wrapped: phases[0] is used for the bind, and wrapped[i - 1] belongs to
    // the step that arrives at phases[i].
    std::vector<float> phases;  // after the bind at the first
    std::vector<bool> wrapped;
    float sign;  // of the cycle delta the previous value moves by on the wrap
  };
  const Case cases[] = {
      {"forwards over the end", 1.0f, {0.5f, 0.9f, 0.1f, 0.3f}, {false, true, false}, 1.0f},
      {"backwards over the start", -1.0f, {0.5f, 0.1f, 0.9f, 0.7f}, {false, true, false}, -1.0f},
  };
  // Bulge, Glow and Thrust from the animation, then the defined stream.
  const float cycleDeltas[] = {4.0f, 30.0f, 4.0f, 2.0f};
  Play(TrackedAnimation());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rate has to agree with the direction of the phases, since a move from 0.1 to 0.9 is a
    // wrap only when playing backwards.
    Leaf()->Channel()->rate = c.rate;
    Leaf()->playback.phase = c.phases[0];
    DataStreamBinder binder;
    // A null extra list is allowed and adds no streams.
    binder.Bind(node, hub.get(), 0, List({{"Step", "Float", ""}}, 0, 2), nullptr);
    ASSERT_EQ(binder.StreamCount(), std::size(cycleDeltas));
    for (size_t i = 1; i < c.phases.size(); ++i) {
      std::vector<float> before;
      // The values are copied before Output, which overwrites both value and previous in the
      // producer.
      for (uint32_t s = 0; s < binder.StreamCount(); ++s) before.push_back(Producer(binder.Handle(s)).value);
      Leaf()->playback.phase = c.phases[i];
      EXPECT_EQ(binder.Output(1.0f), c.wrapped[i - 1]) << i;
      for (uint32_t s = 0; s < binder.StreamCount(); ++s) {
        // Forwards over the end, Step goes from 1.8 to 0.2, and previous must be 1.8 - 2 = -0.2,
        // leaving a true change of 0.4. On the steps without a wrap previous is simply the last
        // value, which shows that the delta is applied once and not carried on.
        const float delta = c.wrapped[i - 1] ? c.sign * cycleDeltas[s] : 0.0f;
        EXPECT_FLOAT_EQ(Producer(binder.Handle(s)).previous, before[s] - delta) << i << " stream " << s;
      }
    }
  }
}

TEST_F(DataStreamBinderTest, WithoutABoundAnimationNothingIsPublished) {
  DataStreamBinder binder;
  // A link that points to no node: Bind must register nothing and Output must report no wrap.
  AnimListenerLink empty;
  binder.Bind(empty, hub.get(), 0, List({{"Step", "Float", ""}}, 0, 1), nullptr);
  EXPECT_EQ(binder.StreamCount(), 0u);
  EXPECT_FALSE(binder.Output(1.0f));
  // The second way to have nothing to play: the node is still linked, but its animation has been
  // unbound. The same binder is used again, so a Bind that found nothing must not hinder the next
  // one.
  Leaf()->Unbind(false);
  binder.Bind(node, hub.get(), 0, List({{"Step", "Float", ""}}, 0, 1), nullptr);
  EXPECT_EQ(binder.StreamCount(), 0u);
  EXPECT_EQ(hub->StreamCount(), 0u);
}

}  // namespace
