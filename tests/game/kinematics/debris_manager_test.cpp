// The debris manager over a model laid out in the resource arena: the
// limit cleanup's modes, the far cut, types destroyed after their last
// piece, culling into per-view LOD lists (inline and as jobs), the
// instanced submissions, requests that are dropped, size-gated sounds and
// the sound pass's velocity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/modelparts_log.h"
#include "engine/models/model2_records.h"
#include "game/kinematics/debris_manager.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// Bind sets the view that later Begin calls stamp on their submissions. Begin opens an entry with
// a count of 0 and AddInstances adds to the last one, so a Begin has to come before any
// AddInstances.
class DebrisRecordingBatch final : public InstancedModelBatch {
 public:
  void Bind(uint64_t view, int32_t index) override {
    currentView = view;
    bindIndices.push_back(index);
  }
  // The node index is kept as the submission's level, and the pass pointer as an integer, so that
  // a test can compare it with the number given to SubmitPass.
  void Begin(const void* part, uint32_t node, uintptr_t state, const void* pointer) override {
    submissions.push_back({currentView, part, node, 0, state, reinterpret_cast<intptr_t>(pointer)});
  }
  void AddInstances(const ModelInstanceEntry*, uint32_t count) override { submissions.back().count += count; }
  void End() override {}
  // One node, always present, so no submission is skipped for lack of geometry in the zeroed test
  // models.
  uint32_t NodeCount(const void*) const override { return 1; }
  bool NodePresent(const void*, uint32_t) const override { return true; }
  struct Submission {
    uint64_t view;
    const void* part;
    uint32_t level;
    uint32_t count;
    uintptr_t state;
    intptr_t passValue;
  };
  uint64_t currentView = 0;
  std::vector<int32_t> bindIndices;
  std::vector<Submission> submissions;
};

// A sound that enters itself in the live list when built and leaves it when destroyed, so the list
// shows which sounds the pieces still own. The list has to outlive each sound, since the
// destructor writes to it.
class RecordingSound final : public IDebrisSound {
 public:
  explicit RecordingSound(std::vector<RecordingSound*>* live) : live_(live) { live_->push_back(this); }
  ~RecordingSound() override { live_->erase(std::find(live_->begin(), live_->end(), this)); }
  bool IsPlaying() const override { return playing; }
  void SetPlaying(bool on) override { playing = on; }
  void SetTransform(const oVector4*, oVector4 v) override { velocity = v; }
  void SetFlybySpeed(float speed) override { flyby = speed; }
  void Advance(float) override { ++advances; }
  bool playing = false;
  oVector4 velocity = oVector4::Zero();
  // A speed is never negative, so -1 means that SetFlybySpeed has not been called yet.
  float flyby = -1.0f;
  uint32_t advances = 0;

 private:
  std::vector<RecordingSound*>* live_;
};

class RecordingAudio final : public IDebrisAudio {
 public:
  virtual ~RecordingAudio() = default;
  // The event name is noted before the sound is built and stays after it dies: events is a
  // history, live the current state.
  std::unique_ptr<IDebrisSound> CreateSound(const oVector4*, const oStringA& event) override {
    events.push_back(event.Text());
    return std::make_unique<RecordingSound>(&live);
  }
  // The length of (3, 4, 0) is 5, which is the flyby speed expected for a piece at rest.
  bool TargetVelocity(oVector4* v) const override {
    *v = oVector4(3, 4, 0);
    return true;
  }
  std::vector<std::string> events;
  std::vector<RecordingSound*> live;
};

class DebrisManagerTest : public ::testing::Test {
 protected:
  // The order matters: Model() allocates from the arena, so the arena has to be running before the
  // three models are laid out.
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    MaterialBinding::RunRebuildList(nullptr);
    // Three levels fit the two switch distances in Request(). The radii 4.9 and 5.0 lie on either
    // side of the sound size gate.
    crate_ = Model(1.0f, 3);
    small_ = Model(4.9f, 1);
    big_ = Model(5.0f, 1);
    manager_.SetBindingProvider(&provider_);
    manager_.SetAudio(&audio_);
    // Any other name gives a null model, which the dropped-request test relies on. The models are
    // read through this at call time.
    manager_.SetModelResolver([this](const oSymbol& name, const ItemDataRef&) {
      DebrisManager::ResolvedModel r;
      const std::string n = name.Text();
      r.model = n == "Crate" ? crate_ : n == "Small" ? small_ : n == "Big" ? big_ : nullptr;
      return r;
    });
    manager_.OnActivated();
  }
  // The manager is a member, so its destructor runs only after TearDown. Its pieces and types are
  // therefore let go here, while the arena holding the models and the symbol table holding the
  // names still exist.
  void TearDown() override {
    manager_.OnDeactivated();
    ReadinessReporter reporter;
    manager_.ReadinessPhase3(reporter);
    manager_.ReadinessPhase4(reporter);
    MaterialBinding::RunRebuildList(nullptr);
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  omModel2Model* Model(float radius, uint16_t levels) {
    void* p = ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16);
    // All fields but the radius and the level count stay zero or null.
    std::memset(p, 0, sizeof(omModel2Model));
    auto* m = static_cast<omModel2Model*>(p);
    m->sphere[3] = radius;
    m->levelCount = levels;
    return m;
  }
  // The piece sits on the z axis with no rotation or motion. With the eye at the origin its
  // distance is simply z, so tests choose distances through this one argument.
  DebrisSpawnRequest Request(const char* type, float z, const char* sound = "", uint32_t gate = 0) {
    DebrisSpawnRequest r;
    r.kind = oSymbol(oStringA(type));
    r.orientation[0] = oVector4(1, 0, 0), r.orientation[1] = oVector4(0, 1, 0), r.orientation[2] = oVector4(0, 0, 1);
    r.position = oVector4(0, 0, z, 1);
    r.velocity = r.angularVelocity = r.outwardVelocity = r.spin = oVector4::Zero();
    r.name = oStringA(sound);
    r.soundGate = gate;
    // Each part carries the bits of a float in its value field, hence the memcpy rather than a
    // conversion. They come back as the type's LOD distances, 100 and 400.
    for (float d : {100.0f, 400.0f}) {
      DebrisChunkPart part;
      std::memcpy(&part.value, &d, 4);
      r.parts.push_back(part);
    }
    return r;
  }
  // Two views without planes, eye at the origin.
  GreebleViewSet Views() {
    GreebleViewSet v;
    v.views.resize(2);
    v.views[0].identity = 10;
    v.views[1].identity = 20;
    return v;
  }
  std::vector<uint64_t> Serials() const {
    std::vector<uint64_t> s;
    for (const DebrisManager::Piece* p : manager_.Pieces()) s.push_back(p->serial);
    std::sort(s.begin(), s.end());
    return s;
  }

  // Members are destroyed in reverse order, so the manager, declared last, goes before the
  // provider and the audio it points to.
  MaterialBindingProvider provider_;
  RecordingAudio audio_;
  DebrisManager manager_{nullptr, nullptr};
  omModel2Model* crate_ = nullptr;
  omModel2Model* small_ = nullptr;
  omModel2Model* big_ = nullptr;
};

// With twelve pieces and a limit of 10, each SpawnPass tries one mode, and the mode returns to 0
// once the count is within the limit. By the cases, mode 0 takes invisible pieces from 1000 on,
// mode 2 nearer invisible ones, mode 3 visible ones at 1200 and mode 4 those at 600. Mode 5 takes
// the three oldest, even if near and visible.
TEST_F(DebrisManagerTest, TheLimitCleanupWalksItsModesFrameByFrame) {
  struct Piece {
    float distance;
    bool visible;
  };
  struct Case {
    const char* name;
    // The first of each pair is the serial, which counts from 0 in spawn order.
    std::vector<std::pair<size_t, Piece>> special;  // others: visible at 100
    // Its length also sets how many frames the case runs. In the second case one removal leaves 11
    // pieces, still over the limit, so the mode goes on to 3 instead of back to 0.
    std::vector<uint32_t> removed;                  // per frame
    std::vector<uint32_t> modes;                    // after each frame
    std::vector<uint64_t> gone;                     // serials removed at the end
  } cases[] = {
      {"all visible and near", {}, {0, 0, 0, 0, 0, 3}, {1, 2, 3, 4, 5, 0}, {0, 1, 2}},
      {"one invisible and near", {{0, {100, false}}}, {0, 0, 1}, {1, 2, 3}, {0}},
      {"invisible exactly at 1000, visible beyond",
       {{3, {1000.0f, false}}, {7, {1200, true}}},
       {1, 0, 0, 1},
       {1, 2, 3, 0},
       {3, 7}},
      {"two visible at 600", {{4, {600, true}}, {9, {600, true}}}, {0, 0, 0, 0, 2}, {1, 2, 3, 4, 0}, {4, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new manager for each case, so that serials and the cleanup mode start from 0.
    DebrisManager manager(nullptr, nullptr);
    manager.SetBindingProvider(&provider_);
    manager.SetModelResolver([this](const oSymbol&, const ItemDataRef&) {
      return DebrisManager::ResolvedModel{crate_, nullptr};
    });
    manager.OnActivated();
    manager.SetLimit(10);
    for (int i = 0; i < 12; ++i) manager.SpawnDebris(Request("Crate", 100));
    // This pass builds all twelve and removes none, although the limit is already 10; the cleanup
    // starts with the next pass.
    manager.SpawnPass();
    ASSERT_EQ(manager.Pieces().size(), 12u);
    for (DebrisManager::Piece* p : manager.Pieces()) {
      Piece look{100, true};
      for (const auto& s : c.special) {
        if (s.first == p->serial) look = s.second;
      }
      // Distance and visibility are set by hand. No cull pass runs in this test, so they hold for
      // all frames.
      DebrisManager::SetSeen(*p, look.distance, look.visible);
    }
    size_t before = 12;
    for (size_t frame = 0; frame < c.removed.size(); ++frame) {
      manager.SpawnPass();
      EXPECT_EQ(before - manager.Pieces().size(), c.removed[frame]) << "frame " << frame;
      EXPECT_EQ(manager.CleanupMode(), c.modes[frame]) << "frame " << frame;
      before = manager.Pieces().size();
    }
    std::vector<uint64_t> left;
    for (const DebrisManager::Piece* p : manager.Pieces()) left.push_back(p->serial);
    // The removal counts add up to the size of this list, so finding these serials gone also shows
    // that no other piece was taken.
    for (uint64_t g : c.gone) EXPECT_EQ(std::count(left.begin(), left.end(), g), 0) << "serial " << g;
    manager.OnDeactivated();
  }
}

// The piece at 11500 sets off the alarm and the one at 10500 does not, hence a far count of 1. Yet
// both are beyond the cut, so the next SpawnPass removes both and keeps the piece at 50.
TEST_F(DebrisManagerTest, APieceBeyondTheFarAlarmRemovesEveryPieceBeyondTheFarCutAndItsTypeGoesInTheNextCull) {
  manager_.SpawnDebris(Request("Crate", 50));
  manager_.SpawnDebris(Request("Big", 10500));
  manager_.SpawnDebris(Request("Big", 11500));
  manager_.SpawnPass();
  ASSERT_EQ(manager_.Pieces().size(), 3u);
  ASSERT_EQ(manager_.TypeCount(), 2u);
  const GreebleViewSet views = Views();
  manager_.CullPass(views);  // binds both types, culls nothing yet
  manager_.CullPass(views);
  EXPECT_EQ(manager_.FarCount(), 1u);
  manager_.SpawnPass();
  ASSERT_EQ(manager_.Pieces().size(), 1u);
  EXPECT_STREQ(manager_.Pieces()[0]->type->name.Text(), "Crate");
  EXPECT_EQ(manager_.FarCount(), 0u);
  EXPECT_TRUE(manager_.Changed());
  // "Big" has no pieces left: it stays until the next cull pass.
  EXPECT_EQ(manager_.FindType(oSymbol(oStringA("Big")))->uses, 0u);
  EXPECT_EQ(manager_.TypeCount(), 2u);
  manager_.CullPass(views);
  EXPECT_EQ(manager_.TypeCount(), 1u);
  EXPECT_EQ(manager_.FindType(oSymbol(oStringA("Big"))), nullptr);
  EXPECT_EQ(manager_.PendingDeletion(), 2u);
  // The pending objects are held over until the next spawn pass, which empties the list.
  manager_.SpawnPass();
  EXPECT_EQ(manager_.PendingDeletion(), 0u);
}

// Shared by the inline and the job test, which spawn the same four pieces. A failing ASSERT here
// returns from this helper only; the calling test goes on.
void ExpectSubmissions(DebrisManager& manager, const omModel2Model* crate) {
  DebrisRecordingBatch batch;
  ASSERT_EQ(manager.SubmitPass(&batch, 7), 3u);
  // The view is bound to its own set (a pass mask of 7 or 0 would hide
  // the pieces from passes); the pass value goes with every submission.
  EXPECT_EQ(batch.bindIndices, std::vector<int32_t>{-1});
  const DebrisManager::Type* type = manager.FindType(oSymbol(oStringA("Crate")));
  ASSERT_NE(type, nullptr);
  ASSERT_NE(type->binding, nullptr);
  // View 10 sees the three pieces at levels 0, 1 and 2 (no maximum
  // distance); view 20's minimum size hides every piece.
  uint32_t levels[3] = {0, 0, 0};
  for (const auto& s : batch.submissions) {
    EXPECT_EQ(s.view, 10u);
    EXPECT_EQ(s.part, crate);
    EXPECT_EQ(s.state, reinterpret_cast<uintptr_t>(type->binding->RenderState()));
    EXPECT_EQ(s.passValue, 7);
    ASSERT_LT(s.level, 3u);
    // Counts are summed per level, so the check holds however the instances are split into
    // submissions.
    levels[s.level] += s.count;
  }
  // With switch distances 100 and 400, the piece at 50 takes level 0, those at 200 and 201 level
  // 1, and the one at 5000 level 2.
  EXPECT_EQ(levels[0], 1u);
  EXPECT_EQ(levels[1], 2u);
  EXPECT_EQ(levels[2], 1u);
}

TEST_F(DebrisManagerTest, CulledPiecesAreSubmittedPerViewAndLevelOnceTheTypeIsBound) {
  for (float z : {50.0f, 200.0f, 201.0f, 5000.0f}) manager_.SpawnDebris(Request("Crate", z));
  manager_.SpawnPass();
  GreebleViewSet views = Views();
  views.views[1].projectionKind = 1;  // size = radius (1), below the minimum
  views.views[1].minimumSize = 2.0f;
  manager_.CullPass(views);
  DebrisRecordingBatch none;
  EXPECT_EQ(manager_.SubmitPass(&none, 0), 0u);  // bound this frame, drawn from the next
  manager_.CullPass(views);
  ExpectSubmissions(manager_, crate_);
  // Being seen by view 10 is enough: a piece counts as visible although view 20 rejects it.
  for (const DebrisManager::Piece* p : manager_.Pieces()) EXPECT_TRUE(p->visible);
}

// Same scene and same expected result as the inline test, so both ways of culling have to agree.
TEST_F(DebrisManagerTest, CullJobsRunOnTheQueueAndTheSubmissionWaitsForThem) {
  ASSERT_TRUE(JobSystem::Init(2));
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("DebrisManagerTest", 1u << 16, 0xFFFFFFFFu, 0);
  ASSERT_NE(queue, nullptr);
  manager_.SetJobQueue(queue);
  for (float z : {50.0f, 200.0f, 201.0f, 5000.0f}) manager_.SpawnDebris(Request("Crate", z));
  manager_.SpawnPass();
  GreebleViewSet views = Views();
  views.views[1].projectionKind = 1;
  views.views[1].minimumSize = 2.0f;
  manager_.CullPass(views);
  manager_.CullPass(views);
  EXPECT_NE(queue->LastClosedFence(), 0u);  // the cull went to the queue
  ExpectSubmissions(manager_, crate_);
  // Order matters: wait for the cull jobs, take the queue away from the manager, then shut the job
  // system down. TearDown runs phase 4 again, by then with no queue set.
  ReadinessReporter reporter;
  manager_.ReadinessPhase4(reporter);  // waits for the last fence
  manager_.SetJobQueue(nullptr);
  JobSystem::Shutdown();
}

// Requests fail at two points. A NaN or infinite value is refused in SpawnDebris and never queued;
// a model that does not resolve is found out only in SpawnPass. Both add to the same counter.
TEST_F(DebrisManagerTest, RequestsThatCannotBeBuiltAreDroppedAndCounted) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    // A plain function pointer cannot capture, so NaN and infinity are handed in as arguments.
    void (*spoil)(DebrisSpawnRequest&, float, float);
  } cases[] = {
      {"position", [](DebrisSpawnRequest& r, float n, float) { r.position = oVector4(0, n, 0, 1); }},
      {"orientation", [](DebrisSpawnRequest& r, float, float i) { r.orientation[2] = oVector4(0, 0, i); }},
      {"velocity", [](DebrisSpawnRequest& r, float, float i) { r.velocity = oVector4(i, 0, 0); }},
      {"angular velocity", [](DebrisSpawnRequest& r, float n, float) { r.angularVelocity = oVector4(0, 0, n); }},
      {"impulse", [](DebrisSpawnRequest& r, float n, float) { r.spin = oVector4(n, 0, 0); }},
  };
  uint32_t dropped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebrisSpawnRequest r = Request("Crate", 10);
    c.spoil(r, nan, inf);
    manager_.SpawnDebris(r);
    // The counter runs on across the cases: 1 after the first, 5 after the last, and 7 once the
    // two missing models are added.
    EXPECT_EQ(manager_.DroppedRequests(), ++dropped);
    EXPECT_EQ(manager_.QueuedRequests(), 0u);
  }
  // A model that does not resolve: logged once, every request dropped.
  TakeModelPartsLogLines();
  manager_.SpawnDebris(Request("Missing", 10));
  manager_.SpawnDebris(Request("Missing", 20));
  manager_.SpawnPass();
  EXPECT_EQ(manager_.DroppedRequests(), dropped + 2);
  EXPECT_TRUE(manager_.Pieces().empty());
  const std::vector<std::string> lines = TakeModelPartsLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Debris 'Missing'"), std::string::npos) << lines[0];
}

// The caller's request is changed after SpawnDebris but before SpawnPass, so the original sound
// name and distances can only come from a copy made when it was queued.
TEST_F(DebrisManagerTest, TheQueueKeepsItsOwnCopyAndDeactivationDropsItAndEveryPiece) {
  EXPECT_TRUE(manager_.IsActive());
  {
    DebrisSpawnRequest r = Request("Crate", 10, "debris_clang");
    manager_.SpawnDebris(r);
    r.name = oStringA("changed");
    r.parts.clear();
  }
  manager_.SpawnPass();
  ASSERT_EQ(audio_.events, (std::vector<std::string>{"debris_clang"}));
  EXPECT_EQ(manager_.FindType(oSymbol(oStringA("Crate")))->lodDistances, (std::vector<float>{100.0f, 400.0f}));
  // Queued but never spawned: deactivation has to drop this request as well as the piece already
  // built.
  manager_.SpawnDebris(Request("Crate", 20));
  manager_.OnDeactivated();
  EXPECT_FALSE(manager_.IsActive());
  EXPECT_EQ(manager_.QueuedRequests(), 0u);
  EXPECT_TRUE(manager_.Pieces().empty());
  EXPECT_EQ(manager_.PendingDeletion(), 1u);
  EXPECT_TRUE(audio_.live.empty());  // the piece's sound went with it
  manager_.OnActivated();
  EXPECT_TRUE(manager_.IsActive());
}

// With gate 1 the radius decides: 4.9 gets no sound, 5.0 does. With gate 0 the small piece gets
// one too.
TEST_F(DebrisManagerTest, SoundsFollowTheSizeGateAndNeverTakeAnInfiniteVelocity) {
  struct Case {
    const char* type;
    const char* sound;
    uint32_t gate;
    bool hasSound;
  } cases[] = {
      {"Small", "debris_clang", 1, false},
      {"Big", "debris_clang", 1, true},
      {"Small", "debris_clang", 0, true},
      {"Big", "", 0, false},
  };
  for (const Case& c : cases) manager_.SpawnDebris(Request(c.type, 10, c.sound, c.gate));
  manager_.SpawnPass();
  ASSERT_EQ(manager_.Pieces().size(), 4u);
  EXPECT_EQ(manager_.AudioPieces(), 2u);
  EXPECT_EQ(audio_.live.size(), 2u);
  // Pieces are looked up by serial, which equals the case index, so the test does not depend on
  // the order of Pieces().
  for (size_t i = 0; i < 4; ++i) {
    DebrisManager::Piece* p = nullptr;
    for (DebrisManager::Piece* q : manager_.Pieces()) {
      if (q->serial == i) p = q;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sound != nullptr, cases[i].hasSound) << i;
  }
  // Near pieces play; a step of zero time gives no velocity, half a second
  // after a metre gives 2 m/s.
  for (DebrisManager::Piece* p : manager_.Pieces()) {
    DebrisManager::SetSeen(*p, 10, true);
    // The piece moves before the zero step on purpose: one metre divided by zero seconds would be
    // infinite.
    p->world.translation = p->world.translation + oVector4(1, 0, 0);
  }
  manager_.SoundPass(0.0f);
  for (RecordingSound* s : audio_.live) {
    EXPECT_TRUE(s->playing);
    EXPECT_EQ(s->velocity.x(), 0.0f);
    EXPECT_EQ(s->flyby, 5.0f);  // |(3, 4, 0) - 0|
  }
  // The pieces are now two metres from where they spawned, yet 2 m/s is expected and not 4. The
  // zero step must therefore still have stored the position it saw.
  for (DebrisManager::Piece* p : manager_.Pieces()) p->world.translation = p->world.translation + oVector4(1, 0, 0);
  manager_.SoundPass(0.5f);
  for (RecordingSound* s : audio_.live) EXPECT_EQ(s->velocity.x(), 2.0f);
  // Far pieces switch off.
  for (DebrisManager::Piece* p : manager_.Pieces()) DebrisManager::SetSeen(*p, 500, true);
  manager_.SoundPass(0.5f);
  for (RecordingSound* s : audio_.live) EXPECT_FALSE(s->playing);
}

// Hands out the handle with a reference added for the caller, or null while there is no queue, and
// notes the name asked for.
class DebrisQueueProvider final : public IJobQueueProvider {
 public:
  TrackedObject* GetQueue(const oStringA& name) override {
    asked = name.Text();
    if (handle != nullptr) handle->AddRef();
    return handle;
  }
  TrackedObject* AcquirePooledQueue(const oStringA&) override { return nullptr; }
  TrackedObject* handle = nullptr;
  std::string asked;
};

// Three states in turn: no provider is ready, a provider without a queue is not ready and gives
// the reason, and the same provider with a queue is ready with an empty text.
TEST_F(DebrisManagerTest, ReadinessWaitsWhileTheProviderHasNoQueueAndCullsInlineWithoutOne) {
  // No provider at all: ready, the culls on the update thread.
  {
    DebrisManager alone(nullptr, nullptr);
    ReadinessReporter reporter(true);
    EXPECT_TRUE(alone.ReadinessPhase2(reporter));
  }
  DebrisQueueProvider provider;
  manager_.SetQueueProvider(&provider);
  ReadinessReporter waiting(true);
  EXPECT_FALSE(manager_.ReadinessPhase2(waiting));
  EXPECT_STREQ(waiting.Text().Text(), "Waiting for a job queue from interface IJobQueueProvider");
  EXPECT_EQ(provider.asked, "DebrisManager");
  ASSERT_TRUE(JobSystem::Init(1));
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("DebrisReadiness", 1u << 12, 0xFFFFFFFFu, 0);
  ASSERT_NE(queue, nullptr);
  // The test keeps its own reference to this handle and releases it at the end, after the manager
  // has given up its own and before the job system shuts down.
  provider.handle = new TrackedObject(queue, nullptr);
  ReadinessReporter ready(true);
  EXPECT_TRUE(manager_.ReadinessPhase2(ready));
  EXPECT_TRUE(ready.Text().IsEmpty());
  manager_.ReadinessPhase4(ready);  // releases the manager's reference
  provider.handle->Release();
  JobSystem::Shutdown();
}

// The shift is applied to the piece's transform: x goes from 0 to -100, while z stays at 10.
TEST_F(DebrisManagerTest, AnOriginShiftMovesEveryPiece) {
  manager_.SpawnDebris(Request("Crate", 10));
  manager_.SpawnPass();
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(-100, 0, 0, 1);
  manager_.ShiftOrigin(shift);
  const oVector4 t = manager_.Pieces()[0]->world.translation;
  EXPECT_EQ(t.x(), -100.0f);
  EXPECT_EQ(t.z(), 10.0f);
}

}  // namespace
