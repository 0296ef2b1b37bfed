// The environment map activity over recording services: its two captures
// in order, the volumes it registers and updates, the view mask while a
// capture is accepted, the renderer notification, the enable condition,
// Stop, and the records it refuses.
#include "game/lighting/envmap_activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/renderer/lighting_record.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/capture_progress.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/envmap_instances_component.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/game/lighting/recording_rendering.h"
#include "tests/support/arena_data_block.h"

namespace {

using lighting_test::RecordingRendering;

// Two nodes: "Bay" 5 m up, "Dock" at x = 20.
class EnvmapRig final : public IKinematicRig {
 public:
  EnvmapRig() {
    // Row 3 holds the translation, so the second component is the height that RecordingInstances
    // reads back as transform[3][1].
    bay.local.Row(3) = oVector4(0.0f, 5.0f, 0.0f, 1.0f);
    // partWorld points at this object's own matrix, so a copied rig would still refer to the part
    // of the one it was copied from.
    bay.partWorld = &part;
    dock.local.Row(3) = oVector4(20.0f, 0.0f, 0.0f, 1.0f);
    dock.partWorld = &part;
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    if (std::string(name) == "Bay") return &bay;
    if (std::string(name) == "Dock") return &dock;
    return nullptr;
  }
  KinematicOutput bay, dock;
  oMatrix44 part = oMatrix44::Identity();
};

// Keeps a row for each volume ever added, in order of adding. Removal only clears the live flag,
// so an index stays valid and a test can tell volumes that were updated from volumes that were
// added anew.
class RecordingInstances final : public IEnvmapInstances {
 public:
  struct Instance {
    // y comes before x, and the braced row in AddInstance fills the fields by position, so both
    // have to change together.
    float y = 0.0f, x = 0.0f;
    LightingRecord* record = nullptr;
    uint32_t priority = 0, shape = 0;
    bool live = true;
  };
  uint32_t AddInstance(const float[3], const float[3], const float transform[4][4], LightingRecord* record,
                       uint32_t priority, uint32_t shape) override {
    instances.push_back(Instance{transform[3][1], transform[3][0], record, priority, shape, true});
    return static_cast<uint32_t>(instances.size() - 1);
  }
  // at() throws for an index that was never handed out, so a wrong index fails the test instead of
  // passing unnoticed.
  void RemoveInstance(uint32_t index) override { instances.at(index).live = false; }
  void SetInstanceTransform(uint32_t index, const float transform[4][4]) override {
    // Only the height is refreshed and x keeps its value from AddInstance, so a test that moves a
    // node has to move it in y for the update to show.
    instances.at(index).y = transform[3][1];
  }
  void SetInstanceEnvmap(uint32_t index, LightingRecord* record) override { instances.at(index).record = record; }
  LightingNode* FindInstanceAt(const float[3]) const override { return nullptr; }
  size_t Live() const {
    size_t n = 0;
    for (const Instance& i : instances) n += i.live ? 1 : 0;
    return n;
  }
  std::vector<Instance> instances;
};

class MaskedLighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  // Bits add up until they are cleared: from 0, setting 0x30 gives 0x30, and clearing 0x30 gives 0
  // again while other bits would stay.
  void SetViewMask(uint32_t bits, bool clear) override { mask = clear ? mask & ~bits : mask | bits; }
  uint32_t mask = 0;
};

class Progress final : public ICaptureProgress {
 public:
  // Repeated values are kept too, so comparing the whole list also shows that nothing was told
  // twice.
  void SetCapturePending(uint32_t pending) override { told.push_back(pending); }
  std::vector<uint32_t> told;
};

class NotifyingGraphics final : public graphics_test::NullGraphicsManager {
 public:
  GraphicsValueNotifier* GetValueNotifier() override { return &notifier; }
  GraphicsValueNotifier notifier;
};

// Stands in for the component that owns the activity and hands out the recording services by
// interface id. The services are public members so that a test can change them and read them
// between frames.
class EnvmapOwner final : public IActivityOwner {
 public:
  explicit EnvmapOwner(ActivityDataSpan span) : span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<EnvmapOwner*>(this);
    // The result travels as void*, so each service is first cast to the exact interface asked for;
    // the caller casts back to that type, and another base's address would be wrong for it.
    if (id == InterfaceIdFor<IRenderingService>()) return static_cast<IRenderingService*>(&self->rendering);
    if (id == InterfaceIdFor<IEnvmapInstances>()) return static_cast<IEnvmapInstances*>(&self->instances);
    if (id == InterfaceIdFor<ILocationLighting>()) return static_cast<ILocationLighting*>(&self->lighting);
    if (id == InterfaceIdFor<IKinematicRig>()) return static_cast<IKinematicRig*>(&self->rig);
    if (id == InterfaceIdFor<ICaptureProgress>()) return static_cast<ICaptureProgress*>(&self->progress);
    if (id == InterfaceIdFor<GenericParamTable>()) return &self->generic;
    if (id == InterfaceIdFor<IGraphicsManager>()) return static_cast<IGraphicsManager*>(&self->graphics);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span_; }

  RecordingRendering rendering;
  RecordingInstances instances;
  MaskedLighting lighting;
  EnvmapRig rig;
  Progress progress;
  GenericParamTable generic;
  NotifyingGraphics graphics;

 private:
  ActivityDataSpan span_;
};

class EnvmapActivityTest : public testing::Test {
 protected:
  void SetUp() override {
    // The arena comes first because the data block's words are addressed as arena offsets, and the
    // owner comes last because it takes the block's span.
    ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    block_ = std::make_unique<ArenaDataBlock>();
    owner_ = std::make_unique<EnvmapOwner>(block_->Span());
  }
  void TearDown() override {
    // The activity goes first, since it was built on the owner and on record words in the block.
    // The block goes before the arena its words lie in.
    activity_.reset();
    owner_.reset();
    oSymbolTable::ReleaseGlobal();
    block_.reset();
    ResourceArena::Stop();
  }
  // Volumes on "Bay" and "Dock" (priority 3, a cylinder); change() edits
  // the record first.
  template <typename Change>
  EnvmapActivity* Make(Change change, uint32_t words = sizeof(EnvmapActivityParams) / 4) {
    // The new activity is built before the assignment destroys the previous one, and a pointer
    // from an earlier Make dangles afterwards. The length counts 32-bit words, not bytes.
    activity_ = std::make_unique<EnvmapActivity>(owner_.get(), Place(change), words);
    return activity_.get();
  }
  template <typename Change>
  const uint32_t* Place(Change change) {
    // Zeroed, so a field that neither the defaults nor change() sets, such as capture or
    // enableCondition, reaches the activity as 0.
    EnvmapActivityParams p{};
    p.classKey = EnvmapActivity::kClassKey;
    p.size[0] = p.size[1] = p.size[2] = 10.0f;
    // Two steps of indirection: Text gives the offset of a string, Words stores those offsets as
    // an array, and nodeNames is the offset of that array.
    const uint32_t* names = block_->Words({block_->Text("Bay"), block_->Text("Dock")});
    p.nodeNames = ResourceArena::Get()->OffsetOf(names);
    p.nodeCount = 2;
    p.priority = 3;
    p.shape = 1;
    // Runs after the defaults, so a test can overwrite the node list and count as well.
    change(p);
    std::vector<uint32_t> record(sizeof p / 4);
    std::memcpy(record.data(), &p, sizeof p);
    // The full record is placed whatever length Make passes on, so a case that claims 15 words
    // still has the whole layout behind it.
    return block_->Words(record);
  }
  static void Frame() {
    float dt = 0.016f;
    gFrameUpdateHub.Run(&dt);
  }

  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<EnvmapOwner> owner_;
  std::unique_ptr<EnvmapActivity> activity_;
};

TEST_F(EnvmapActivityTest, ACaptureGoesSmallThenFinalAndItsVolumesFollowEachResult) {
  EnvmapActivity* activity = Make([](EnvmapActivityParams& p) { p.capture = 1; });
  ASSERT_FALSE(activity->Refused());
  // A mask other than 0, set before the capture is submitted, so that its arrival in the
  // location's lighting can be seen.
  owner_->rendering.captureViewMask = 0x30u;
  ReadinessReporter reporter;
  ASSERT_TRUE(activity->IsReadyToStart(reporter)) << reporter.Text().Text();
  activity->Start();
  RecordingRendering& rendering = owner_->rendering;
  // The first frame only starts to listen and reports the capture as pending; the submission waits
  // for the next one.
  Frame();
  EXPECT_TRUE(rendering.submissions.empty());
  EXPECT_EQ(owner_->progress.told, std::vector<uint32_t>{1});
  EXPECT_EQ(rendering.listeners.size(), 1u);
  Frame();
  ASSERT_EQ(rendering.submissions.size(), 1u) << "the first capture on the second frame";
  EXPECT_EQ(rendering.submissions[0].size, 16u);
  EXPECT_EQ(rendering.submissions[0].flags, 0x32);
  EXPECT_EQ(rendering.submissions[0].source, nullptr);
  EXPECT_EQ(rendering.submissions[0].value, 1.0f);
  EXPECT_EQ(activity->GetCaptureState(), EnvmapActivity::kFirstSubmitted);
  EXPECT_EQ(owner_->lighting.mask, 0x30u) << "the location's lights leave the accepted capture";
  // The capture is taken at the first node.
  float at[4];
  activity->Request()->GetTransform().translation.Store(at);
  EXPECT_EQ(at[1], 5.0f);

  auto* first = new LightingRecord();
  // No frame runs between the delivery and the checks below, so the mask is cleared and the
  // volumes are made within the delivery itself.
  RecordingRendering::Deliver(activity->Request(), first);
  EXPECT_EQ(owner_->lighting.mask, 0u);
  EXPECT_EQ(activity->GetCaptureState(), EnvmapActivity::kFirstDelivered);
  ASSERT_EQ(owner_->instances.instances.size(), 2u) << "one volume a node";
  EXPECT_EQ(owner_->instances.instances[0].y, 5.0f);
  EXPECT_EQ(owner_->instances.instances[1].x, 20.0f);
  EXPECT_EQ(owner_->instances.instances[1].record, first);
  EXPECT_EQ(owner_->instances.instances[1].priority, 3u);
  EXPECT_EQ(owner_->instances.instances[1].shape, 1u);

  // One frame is enough for the second capture, while the first needed two. Its flags differ from
  // the first's in one bit: 0x36 is 0x32 with 0x04 added.
  Frame();
  ASSERT_EQ(rendering.submissions.size(), 2u);
  EXPECT_EQ(rendering.submissions[1].size, 256u);
  EXPECT_EQ(rendering.submissions[1].flags, 0x36);
  EXPECT_EQ(activity->GetCaptureState(), EnvmapActivity::kFinalSubmitted);
  // Moved between submission and delivery: volume 0 goes from 5 to 7 below, which shows that the
  // nodes are read again when a result arrives.
  owner_->rig.bay.local.Row(3) = oVector4(0.0f, 7.0f, 0.0f, 1.0f);
  auto* final = new LightingRecord();
  RecordingRendering::Deliver(activity->Request(), final);
  EXPECT_EQ(activity->GetCaptureState(), EnvmapActivity::kFinalDelivered);
  EXPECT_EQ((std::vector<uint32_t>{1, 0}), owner_->progress.told) << "done once";
  ASSERT_EQ(owner_->instances.instances.size(), 2u) << "later results update the same volumes";
  EXPECT_EQ(owner_->instances.instances[0].record, final);
  EXPECT_EQ(owner_->instances.instances[0].y, 7.0f);
  // With the final result delivered the activity rests, so further frames submit nothing.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(rendering.submissions.size(), 2u);

  // A renderer notification starts again: pending, two frames, small first.
  owner_->graphics.notifier.SetValue(5);
  EXPECT_EQ((std::vector<uint32_t>{1, 0, 1}), owner_->progress.told);
  Frame();
  EXPECT_EQ(rendering.submissions.size(), 2u);
  Frame();
  ASSERT_EQ(rendering.submissions.size(), 3u);
  EXPECT_EQ(rendering.submissions[2].size, 16u);

  // Stop: the volumes go, the accepted capture is cancelled, nobody listens.
  activity->Stop();
  EXPECT_EQ(owner_->instances.Live(), 0u);
  // Only the third submission is still undelivered. The first two ended with their results, so
  // there is one cancel and not three.
  ASSERT_EQ(rendering.cancels.size(), 1u);
  EXPECT_TRUE(rendering.listeners.empty());
  EXPECT_EQ(owner_->progress.told.back(), 0u);
  EXPECT_EQ(activity->Record(), nullptr);
  EXPECT_TRUE(activity->IsReadyToDestroy(reporter));
}

TEST_F(EnvmapActivityTest, TheRenderersTexturesLightTheVolumesWithoutACapture) {
  EnvmapActivity* activity = Make([](EnvmapActivityParams& p) { p.useRendererTextures = 1; });
  activity->Start();
  Frame();
  ASSERT_NE(activity->Record(), nullptr);
  EXPECT_EQ(owner_->instances.Live(), 2u);
  EXPECT_EQ(owner_->instances.instances[0].record, activity->Record());
  // Four more frames go well past the two that a first capture needs, so one started by mistake
  // would show up here.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_TRUE(owner_->rendering.submissions.empty()) << "nothing is captured";
  EXPECT_TRUE(owner_->progress.told.empty());
  // Counts additions, not live volumes: an activity that added its volumes again in each frame
  // would go over 2.
  EXPECT_EQ(owner_->instances.instances.size(), 2u);
}

TEST_F(EnvmapActivityTest, AClearedEnableConditionTakesTheVolumesAwayUntilItIsSetAgain) {
  const uint32_t condition = block_->Text("HangarLit");
  EnvmapActivity* activity = Make([condition](EnvmapActivityParams& p) {
    p.useRendererTextures = 1;
    p.enableCondition = Ptr32<const char>::FromOffset(condition);
  });
  activity->Start();
  Frame();
  EXPECT_FALSE(activity->Initialised()) << "the condition is not set";
  EXPECT_EQ(owner_->instances.Live(), 0u);
  // The test keeps this pointer and flips the value through it; the activity notices at its next
  // frame, not at the write.
  bool* lit = owner_->generic.GetOrInsertBool("HangarLit");
  ASSERT_NE(lit, nullptr);
  *lit = true;
  Frame();
  EXPECT_TRUE(activity->Initialised());
  EXPECT_EQ(owner_->instances.Live(), 2u);
  EXPECT_EQ(owner_->rendering.listeners.size(), 1u);
  *lit = false;
  Frame();
  EXPECT_FALSE(activity->Initialised());
  EXPECT_EQ(owner_->instances.Live(), 0u);
  EXPECT_TRUE(owner_->rendering.listeners.empty());
  EXPECT_EQ(activity->Record(), nullptr);
  *lit = true;
  Frame();
  EXPECT_EQ(owner_->instances.Live(), 2u) << "the first frame runs again";
  // Volumes that were taken away are not revived: the two removed rows stay in the list and two
  // new ones follow, which makes 4 rows with 2 live.
  EXPECT_EQ(owner_->instances.instances.size(), 4u);
}

TEST_F(EnvmapActivityTest, BadRecordsAreRefused) {
  // The 16-word cases pass the length check, so each reaches its own reason. The node name case
  // keeps the count at the permitted maximum over a list of two names, so the check runs on past
  // the real entries and refuses a name, not the count.
  struct Case {
    const char* reason;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(EnvmapActivityParams&);
    uint32_t words;
  } cases[] = {
      {"the record is shorter than its layout", [](EnvmapActivityParams&) {}, 15},
      {"too many nodes", [](EnvmapActivityParams& p) { p.nodeCount = EnvmapActivity::kMaxNodes + 1; }, 16},
      {"the node list leaves the data", [](EnvmapActivityParams& p) { p.nodeNames = 0xFFFFFF00u; }, 16},
      {"a node name leaves the data", [](EnvmapActivityParams& p) { p.nodeCount = EnvmapActivity::kMaxNodes; }, 16},
      {"a name leaves the data", [](EnvmapActivityParams& p) { p.item = Ptr32<const char>::FromOffset(0xFFFFFF00u); },
       16},
      {"the size or offset is not finite",
       [](EnvmapActivityParams& p) { p.offset[1] = std::numeric_limits<float>::quiet_NaN(); }, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const uint32_t* words = Place(c.change);
    // The check is called directly for its reason text, then the same change goes through an
    // activity, which is asked only whether it refused.
    const CheckedLightDefinition<EnvmapActivityParams> checked =
        CheckEnvmapActivityParams(words, c.words, block_->Span());
    EXPECT_EQ(checked.record, nullptr);
    EXPECT_STREQ(checked.reason, c.reason);
    EnvmapActivity* activity = Make(c.change, c.words);
    EXPECT_TRUE(activity->Refused());
    // Start and a frame still run after the refusal, so a refused activity has to get through both
    // without adding a volume. The owner is shared by the cases, so a volume added in one would
    // fail the later ones too.
    activity->Start();
    Frame();
    EXPECT_TRUE(owner_->instances.instances.empty()) << "a refused record makes nothing";
  }
}

}  // namespace
