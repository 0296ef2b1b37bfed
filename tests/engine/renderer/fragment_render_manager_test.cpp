/*
 * Checks how the fragment render manager hands out slots, numbers frames, submits scenes, and
 * prepares and draws a view. A recording host and recording renderers write down the calls they
 * receive, and the tests compare those records with exact sequences, so a changed call order fails
 * just as a missing call does. A renderer that was given keys adds fragments to its layer while
 * preparing; the manager sorts them and calls back through the record stored in each fragment.
 * Where a test submits scenes twice, a BeginFrame and EndFrame pair lies between the two
 * submissions.
 */
#include "engine/renderer/fragment_render_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/platform/thread.h"

namespace {

class TestHost : public FragmentRenderHost {
 public:
  // Notes the size and bits of the batch, then forwards it, so the base class still handles the
  // batch and a test can compare batches with the scenes that arrive in SceneCallback.
  void RunSceneCallbacks(FragmentScene** scenes, uint32_t count, uint32_t sceneBits) override {
    calls.push_back(count);
    bits.push_back(sceneBits);
    FragmentRenderHost::RunSceneCallbacks(scenes, count, sceneBits);
  }
  void SceneCallback(FragmentScene* scene) override { submitted.push_back(scene); }
  std::vector<uint32_t> calls;
  std::vector<uint32_t> bits;
  std::vector<FragmentScene*> submitted;
};

// A renderer that records its calls and, when preparing, puts fragments
// with given keys into a layer.
class TestRenderer : public FragmentRenderer {
 public:
  TestRenderer(oFragmentRenderManager* owner, std::vector<std::string>* log, const char* name)
      : FragmentRenderer(owner), log_(log), name_(name) {
    // All fragments of this renderer share this one record, which holds the renderer's own
    // address. The renderer must therefore stay where it is for as long as its fragments can be
    // drawn; the fixture keeps it behind a unique_ptr.
    record_ = FragmentCallbackRecord{this, &TestRenderer::DrawRun};
  }
  void BeginSubmission() override { Note("begin-submission"); }
  void EndSubmission() override { Note("end-submission"); }
  void ReleaseFrameItems() override { Note("release"); }
  bool Initialise() override { return true; }
  void BeginFrame(o3dDevice*, o3dDeviceContext*) override { Note("begin-frame"); }
  // Adds one fragment per key, in the order of keys, to the single layer set by the test. The
  // returned mask is set separately, so a test can claim a layer without putting fragments into
  // it.
  uint32_t PrepareItems(FragmentScene*, PassKind*) override {
    Note("prepare");
    for (uint32_t key : keys) {
      Fragment* f = manager->NewFragment();
      // NewFragment returns null on a thread that has no index; that key is then left out.
      if (f == nullptr) continue;
      *f->keyPointer = key;
      f->callback = &record_;
      manager->AddFragment(layer, f);
    }
    return mask;
  }
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override { Note("begin-view"); }
  void PrepareFrameDraw(RenderContext*) override { Note("prepare-frame-draw"); }
  void DrawLayer(FragmentScene*, PassKind*, RenderLayer*, uint32_t jobIndex, RenderContext*) override {
    Note("draw-layer " + std::to_string(jobIndex));
  }
  void EndView(FragmentScene*, PassKind*) override { Note("end-view"); }
  bool DrawOnWorkers() override { return false; }
  void OnPassKindAdded(PassKind*) override { Note("pass-kind-added"); }
  void OnLayerAdded(RenderLayer*) override { Note("layer-added"); }
  void OnSceneAdded(FragmentScene*) override { Note("scene-added"); }

  // Consumes a single fragment and returns its successor, so a run is one fragment long here and
  // drawing can pass from one renderer to another after each fragment. It is static because the
  // record stores a plain function and passes the renderer as the user pointer.
  static Fragment* DrawRun(void* user, Fragment* fragment, RenderContext*) {
    TestRenderer* self = static_cast<TestRenderer*>(user);
    self->drawn.push_back(fragment->sortKey);
    // Renderers that share one walk vector show their interleaving: key 64 drawn by "b" is stored
    // as "b64".
    if (self->walk != nullptr) self->walk->push_back(std::string(self->name_) + std::to_string(fragment->sortKey));
    return fragment->next;
  }

  std::vector<uint32_t> keys;
  RenderLayer* layer = nullptr;
  uint32_t mask = 0;
  std::vector<uint32_t> drawn;
  std::vector<std::string>* walk = nullptr;

 private:
  void Note(const std::string& what) {
    if (log_ != nullptr) log_->push_back(std::string(name_) + " " + what);
  }
  std::vector<std::string>* log_;
  const char* name_;
  FragmentCallbackRecord record_;
};

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test thread needs its registration before it asks the manager for contexts or fragments;
    // an unregistered thread gets null for both.
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    manager = std::make_unique<oFragmentRenderManager>(&host, nullptr, nullptr, "Win32\\EffectsBinary\\Effects.arc", 7,
                                                       24, 0x8000);
  }
  // Scenes, renderers and pass kinds were built with the manager's raw pointer, so they go before
  // it. Clearing them here also matters for log and camera: both are declared later and would be
  // destroyed first, while renderers and scenes still point to them.
  void TearDown() override {
    scenes.clear();
    renderers.clear();
    kinds.clear();
    manager.reset();
  }
  TestRenderer* Renderer(const char* name = "r") {
    renderers.push_back(std::make_unique<TestRenderer>(manager.get(), &log, name));
    return renderers.back().get();
  }
  // Without a pipeline the scene goes to the manager's first one. The fixture owns the scene, and
  // all scenes made here share one camera.
  FragmentScene* Scene(RenderPipeline* pipeline = nullptr) {
    scenes.push_back(std::make_unique<FragmentScene>(
        manager.get(), pipeline != nullptr ? pipeline : manager->Pipelines()[0], &camera));
    return scenes.back().get();
  }

  TestHost host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::vector<std::unique_ptr<FragmentScene>> scenes;
  std::vector<std::unique_ptr<TestRenderer>> renderers;
  std::vector<std::unique_ptr<PassKind>> kinds;
  std::vector<std::string> log;
  RenderCamera camera;
};

// A renderer takes the lowest free slot when it is constructed. After c moves from 2 to 5, slot 2
// is free again and d gets it, not 3.
TEST_F(ManagerTest, RendererSlots) {
  TestRenderer* a = Renderer();
  TestRenderer* b = Renderer();
  EXPECT_EQ(a->slot, 0);
  EXPECT_EQ(b->slot, 1);
  TestRenderer* c = Renderer();
  EXPECT_EQ(c->slot, 2);
  manager->UnregisterRenderer(c);
  // The test itself marks c as having no slot before registering it at a chosen one.
  c->slot = -1;
  EXPECT_TRUE(manager->RegisterRenderer(c, 5));
  EXPECT_EQ(c->slot, 5);
  TestRenderer* d = Renderer();
  EXPECT_EQ(d->slot, 2);
  // Slot 5 belongs to c, and 24 is one past the last index of a table with 24 entries. Both
  // refusals must leave c in place.
  EXPECT_FALSE(manager->RegisterRenderer(d, 5));
  EXPECT_FALSE(manager->RegisterRenderer(d, 24));
  EXPECT_EQ(manager->Renderer(5), c);
  while (renderers.size() < 24) Renderer();
  // All 24 slots are taken by now, so construction still succeeds but the renderer is left with
  // slot -1.
  TestRenderer* extra = Renderer();
  EXPECT_EQ(extra->slot, -1);
  renderers.pop_back();  // its destructor leaves the table alone
  for (uint32_t i = 0; i < 24; ++i) EXPECT_NE(manager->Renderer(i), nullptr);
}

// Adding one to 0xFFFFFFFF wraps to 0, which is not used as a frame number, so the frame becomes 1
// and the following one 2.
TEST_F(ManagerTest, FrameNumberSkipsZero) {
  manager->frameNumber = 0xFFFFFFFFu;
  manager->BeginFrame();
  EXPECT_EQ(manager->frameNumber, 1u);
  manager->EndFrame();
  manager->BeginFrame();
  EXPECT_EQ(manager->frameNumber, 2u);
  manager->EndFrame();
}

TEST_F(ManagerTest, PassKindsReachEveryRendererAndTheTableRefusesOverflow) {
  TestRenderer* early = Renderer("early");
  PassKind* depth = manager->CreateDepthPassKind();
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->slot, 0u);
  EXPECT_EQ(depth->kindValue, 2u);
  EXPECT_EQ(depth->techniqueNames.Count(), 4u);
  EXPECT_STREQ(depth->techniqueNames[3].Text(), "DepthWriteMask");
  EXPECT_EQ(depth->defaultLayer, 0);
  ASSERT_NE(manager->depthLayer, nullptr);
  EXPECT_EQ(depth->layerCount, 1u);
  // The kind is announced before its layer, so a renderer already knows the kind when the layer
  // arrives.
  EXPECT_EQ(log, (std::vector<std::string>{"early pass-kind-added", "early layer-added"}));
  PassKind* shadow = manager->CreateShadowPassKind();
  EXPECT_EQ(shadow->slot, 1u);
  EXPECT_EQ(shadow->techniqueNames.Count(), 7u);
  // A renderer that comes later hears of both when it attaches.
  log.clear();
  TestRenderer* late = Renderer("late");
  manager->AttachRendererToViews(late);
  // The replay goes kind by kind, each followed by its own layer, and not all kinds first.
  EXPECT_EQ(log, (std::vector<std::string>{"late pass-kind-added", "late layer-added", "late pass-kind-added",
                                           "late layer-added"}));
  (void)early;
  // Slots 2..6 fill the table; an eighth pass kind and a taken slot are refused.
  for (uint32_t s = 2; s < 7; ++s) {
    // The current count is passed as the wanted slot, so each new kind asks for the first free
    // one: 2, then 3, up to 6.
    kinds.push_back(std::make_unique<PassKind>(manager.get(), "k", manager->passKindCount, 2, 1, nullptr, 0));
    EXPECT_TRUE(kinds.back()->IsRegistered());
  }
  EXPECT_EQ(manager->passKindCount, 7u);
  const uint32_t lines = o3dLogLineCount();
  // The count is 7 here, which is one past the last slot, 6.
  kinds.push_back(std::make_unique<PassKind>(manager.get(), "eighth", manager->passKindCount, 2, 1, nullptr, 0));
  EXPECT_FALSE(kinds.back()->IsRegistered());
  kinds.push_back(std::make_unique<PassKind>(manager.get(), "taken", 3, 2, 1, nullptr, 0));
  EXPECT_FALSE(kinds.back()->IsRegistered());
  // Each refusal writes one log line, and the two refused kinds together make two.
  EXPECT_EQ(o3dLogLineCount(), lines + 2);
  kinds.pop_back();
  kinds.pop_back();
  EXPECT_EQ(manager->passKindCount, 7u);
  // Destroying the refused kind that had asked for slot 3 must not remove the kind registered
  // there, nor lower the count.
  EXPECT_NE(manager->PassKindAt(3), nullptr);
}

// Each scene gets one bit: 1, 2, then 4. Bit 1 of the destroyed scene is given out again only
// after a submission, so a new scene cannot be mistaken for the old one in the same set of bits.
TEST_F(ManagerTest, SceneBitsStayInUseUntilTheNextSubmissionEnds) {
  FragmentScene* a = Scene();
  FragmentScene* b = Scene();
  EXPECT_EQ(a->sceneBit, 1u);
  EXPECT_EQ(b->sceneBit, 2u);
  scenes.erase(scenes.begin());  // a goes
  FragmentScene* c = Scene();
  EXPECT_EQ(c->sceneBit, 4u);  // a's bit is still taken
  manager->SubmitScenes(false);
  FragmentScene* d = Scene();
  EXPECT_EQ(d->sceneBit, 1u);
  manager->BeginFrame();
  manager->EndFrame();
}

// With 33 scenes the first call carries 32 and the second carries the one left over; the scenes
// keep their creation order across the two calls.
TEST_F(ManagerTest, PendingScenesGoToTheHostInCallsOfAtMost32) {
  for (int i = 0; i < 33; ++i) Scene();
  // The scene without a bit is still submitted, as the size of host.submitted shows below.
  EXPECT_EQ(scenes.back()->sceneBit, 0u);  // all 32 bits were taken
  manager->SubmitScenes(false);
  EXPECT_EQ(host.calls, (std::vector<uint32_t>{32, 1}));
  EXPECT_EQ(host.bits[0], 0xFFFFFFFFu);
  ASSERT_EQ(host.submitted.size(), 33u);
  EXPECT_EQ(host.submitted[0], scenes[0].get());
  EXPECT_EQ(host.submitted[32], scenes[32].get());
  // An inactive view is not submitted.
  host.calls.clear();
  // With 32 of the 33 scenes disabled, the next submission makes a single call with a count of 1.
  for (auto& s : scenes) s->enabled = 0;
  scenes[4]->enabled = 1;
  manager->BeginFrame();
  manager->EndFrame();
  manager->SubmitScenes(false);
  EXPECT_EQ(host.calls, (std::vector<uint32_t>{1}));
  manager->BeginFrame();
  manager->EndFrame();
}

TEST_F(ManagerTest, AViewPreparesEveryRendererAndDrawsTheSortedFragmentsOfALayer) {
  manager->CreateDepthPassKind();
  PassKind* kind = manager->depthPassKind;
  RenderLayer* sorted = new RenderLayer(kind, "Sorted", 0, 2, true);  // slot 0 is taken
  EXPECT_FALSE(sorted->IsRegistered());
  delete sorted;
  kinds.push_back(std::make_unique<PassKind>(manager.get(), "Main", manager->passKindCount, 3, 1, nullptr, 0));
  PassKind* main = kinds.back().get();
  // The layers are locals, so they are destroyed before their pass kind, which the fixture holds
  // until TearDown.
  auto opaque = std::make_unique<RenderLayer>(main, "Opaque", 0, 1, false);
  auto alpha = std::make_unique<RenderLayer>(main, "AlphaSort", 1, 2, true);
  auto idle = std::make_unique<RenderLayer>(main, "Idle", 2, 1, false);
  TestRenderer* a = Renderer("a");
  TestRenderer* b = Renderer("b");
  // A job count of 2 makes the manager call DrawLayer twice for b, with job indices 0 and 1.
  b->jobCount = 2;
  a->layer = alpha.get();
  a->mask = alpha->mask;
  a->keys = {4095, 7, 64, 7, 0};
  b->layer = alpha.get();
  // b also claims the opaque layer although its fragments all go to alpha, so DrawLayer reaches it
  // there without any fragment to walk.
  b->mask = alpha->mask | opaque->mask;
  b->keys = {64, 1};
  std::vector<std::string> walk;
  a->walk = &walk;
  b->walk = &walk;
  FragmentScene* scene = Scene();
  manager->SubmitScenes(false);
  manager->BeginFrame();
  // Depth-sorted layers are numbered first.
  EXPECT_EQ(alpha->ordinal, 0);
  EXPECT_EQ(opaque->ordinal, 1);
  EXPECT_EQ(idle->ordinal, 2);
  EXPECT_EQ(main->sortedLayerCount, 1u);
  oFragmentPipelineThreadManager* recorder = manager->Pipelines()[0]->ThreadManager();
  log.clear();
  manager->BeginView(scene, main, recorder);
  // Preparation finishes for all renderers before the first one begins its view.
  EXPECT_EQ(log, (std::vector<std::string>{"a prepare", "b prepare", "a begin-view", "b begin-view"}));
  // The flags are the union of the masks returned by PrepareItems; idle is in neither mask, which
  // is why drawing it below does nothing.
  EXPECT_EQ(manager->activeRendererFlags, alpha->mask | opaque->mask);
  log.clear();
  manager->DrawLayer(idle.get(), recorder);  // nobody draws here: skipped
  EXPECT_TRUE(log.empty());
  manager->DrawLayer(alpha.get(), recorder);
  EXPECT_EQ(log, (std::vector<std::string>{"a prepare-frame-draw", "b prepare-frame-draw", "a draw-layer 0",
                                           "b draw-layer 0", "b draw-layer 1"}));
  // One walk over the merged, stably sorted list: for equal keys a's
  // fragments come before b's (thread 0's list holds them in preparation
  // order).
  EXPECT_EQ(walk, (std::vector<std::string>{"a0", "b1", "a7", "a7", "a64", "b64", "a4095"}));
  log.clear();
  manager->DrawLayer(opaque.get(), recorder);
  // a is passed over because its mask lacks this layer, and prepare-frame-draw is not repeated for
  // a second layer of the same view.
  EXPECT_EQ(log, (std::vector<std::string>{"b draw-layer 0", "b draw-layer 1"}));
  manager->EndView();
  EXPECT_EQ(manager->currentScene, nullptr);
  manager->EndFrame();
  EXPECT_EQ(manager->frameFinished, 1);
}

// Sorts the same 300 fragments twice, once by relinking the list and once through the scratch
// array; both ways must give ascending keys and keep the input order among equal ones.
TEST_F(ManagerTest, TheRadixSortIsStableOverTheListAndOverTheScratchArray) {
  for (bool withScratch : {false, true}) {
    SCOPED_TRACE(withScratch ? "scratch array" : "list");
    std::vector<Fragment> storage(300);
    Fragment* head = nullptr;
    // Building from the last fragment to the first puts fragment 0 at the head, so list order
    // equals index order. The test-then-decrement form stops after 0 without wrapping the unsigned
    // index.
    for (size_t i = storage.size(); i-- > 0;) {
      // The mask leaves six bits, so at most 64 different keys are spread over 300 fragments. For
      // i = 1 the low twelve bits are 0x9B1 and the key becomes 0x980.
      storage[i].sortKey = static_cast<uint32_t>((i * 2654435761u) % 4096) & 0xFC0;  // many equal keys
      // Fragment 1 ends up as 0x1980; a sort that looked at bits 12 and 13 would break the order
      // checked below.
      storage[i].sortKey |= static_cast<uint32_t>(i % 3) << 12;                      // bits above the key: ignored
      // Remembers the input position, which the stability check compares for neighbours with equal
      // keys.
      storage[i].keyRecord[0] = static_cast<uint32_t>(i);
      storage[i].next = head;
      head = &storage[i];
    }
    oArray<oFragmentRenderManager::SortRecord> scratch;
    head = oFragmentRenderManager::SortFragments(head, withScratch ? &scratch : nullptr);
    EXPECT_EQ(scratch.IsEmpty(), !withScratch);
    size_t n = 0;
    // Counts links, not fragments, hence n + 1 below. A fragment lost while relinking would make
    // that count too small.
    for (Fragment* f = head; f != nullptr && f->next != nullptr; f = f->next, ++n) {
      ASSERT_LE(f->sortKey & 0xFFF, f->next->sortKey & 0xFFF);
      if ((f->sortKey & 0xFFF) == (f->next->sortKey & 0xFFF)) {
        ASSERT_LT(f->keyRecord[0], f->next->keyRecord[0]);
      }
    }
    EXPECT_EQ(n + 1, storage.size());
  }
}

TEST_F(ManagerTest, AThreadWithoutAnIndexGetsNoContextAndNoFragment) {
  const uint32_t lines = o3dLogLineCount();
  std::thread outsider([&] {
    EXPECT_EQ(manager->GetRenderContext(false), nullptr);
    EXPECT_EQ(manager->NewFragment(), nullptr);
  });
  outsider.join();
  // Both calls fail on the outside thread, yet they write just one log line between them.
  EXPECT_EQ(o3dLogLineCount(), lines + 1);
  // The same calls succeed on the registered thread, so the refusal depends on the calling thread
  // and not on the manager's state.
  EXPECT_NE(manager->GetRenderContext(false), nullptr);
  EXPECT_NE(manager->NewFragment(), nullptr);
}

}  // namespace

namespace {

// The counter is atomic because scenes submitted as jobs may reach the callback from several
// threads at once.
class CountingHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override { calls.fetch_add(1); }
  std::atomic<int> calls{0};
};

TEST(ManagerJobsTest, ParallelSubmissionRunsEverySceneAsAJob) {
  ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
  // The job system is acquired before the manager exists and released after the inner block has
  // destroyed it, so the manager's queue never outlives the system.
  ASSERT_TRUE(JobSystem::Acquire(2));
  {
    CountingHost host;
    oFragmentRenderManager manager(&host, nullptr, nullptr, nullptr, 7, 24, 0x8000);
    ASSERT_NE(manager.Queue(), nullptr);
    RenderCamera camera;
    std::vector<std::unique_ptr<FragmentScene>> scenes;
    for (int i = 0; i < 5; ++i) {
      scenes.push_back(std::make_unique<FragmentScene>(&manager, manager.Pipelines()[0], &camera));
    }
    manager.SubmitScenes(true);
    // The count is read straight after the call, so SubmitScenes must not return before all five
    // jobs have finished.
    EXPECT_EQ(host.calls.load(), 5);
    manager.BeginFrame();
    manager.EndFrame();
    scenes.clear();
  }
  JobSystem::Release();
}

}  // namespace
