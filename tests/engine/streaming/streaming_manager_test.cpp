/*
 * Drives streaming managers frame by frame over fake providers and checks which streams load, wait
 * or are given up under a byte budget. The manager tests share a fixture whose frame runs rebuild,
 * notify and update in that order, so a changed priority or budget shows its effect after the next
 * frame. Stream states are often compared as plain numbers: 0 unloaded, 1 load requested, 2 load
 * started, 4 loaded, 5 told to unload. The later tests go through the component that owns the
 * managers, then through memory charges whose releases reach the total with a delay.
 */
#include "engine/streaming/streaming_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/streaming/memory_accounting_component.h"
#include "engine/streaming/memory_charge.h"
#include "engine/streaming/resource_streaming_component.h"
#include "engine/streaming/streaming_module.h"
#include "src/core/o3d/o3d_format.h"
#include "tests/engine/streaming/streaming_fixture.h"

namespace {

using streaming_test::FakeProvider;
using streaming_test::FakeStream;
using streaming_test::StoredStreamingConfig;
using streaming_test::SymbolScope;

constexpr uint64_t kMiB = 1048576;

// The tier with the highest memory threshold not above the adapter's memory gives the GPU budget,
// and the threshold itself counts: 2048 MB gets 600 MiB, 1536 MB still gets 300. Below the first
// threshold, as with 512 or 0 MB, the budget falls back to 512 MiB.
TEST(StreamingBudgetTest, TiersAndSixtyFourBitBudgets) {
  const StreamingGpuTier tiers[] = {{1024, 300}, {2048, 600}};
  const StreamingBudgetEntry entry{"Textures", 6144, 2, tiers};
  struct Case {
    uint64_t videoMB;
    uint64_t gpuBudget;
  };
  const Case cases[] = {
      {1536, 300 * kMiB}, {4096, 600 * kMiB}, {2048, 600 * kMiB},
      {1024, 300 * kMiB}, {512, 512 * kMiB},  {0, 512 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.videoMB);
    EXPECT_EQ(ResourceStreamingComponent::GpuBudgetFor(entry, c.videoMB * kMiB), c.gpuBudget);
  }
  // The tier matches, since its threshold is 0, but a budget of 0 also falls back to 512 MiB.
  const StreamingGpuTier zeroTier[] = {{0, 0}};
  EXPECT_EQ(ResourceStreamingComponent::GpuBudgetFor({"Models", 1, 1, zeroTier}, 8192 * kMiB), 512 * kMiB);

  // Through the component: the CPU budget of 6144 MB stays 6 GiB, and the
  // adapter's memory re-derives the GPU budget.
  SymbolScope symbols;
  // Declared before the component so that the stored record outlives it.
  const StoredStreamingConfig config({&entry, 1, 0.1f, "Textures"});
  ResourceStreamingComponent component(nullptr, config.Get());
  StreamingManager* manager = component.FindManager(oSymbol(oStringA("textures")));
  ASSERT_NE(manager, nullptr);
  // 6144 * 1048576 is above the 32-bit limit; cut to 32 bits it would come out as 2147483648.
  EXPECT_EQ(manager->Budget().cpu, 6442450944ull);
  // No video memory has been applied yet, so this is the fallback rather than a tier.
  EXPECT_EQ(manager->Budget().gpu, 512 * kMiB);
  component.ApplyVideoMemory(4096 * kMiB);
  EXPECT_EQ(manager->Budget().gpu, 600 * kMiB);
}

// One manager over fake providers, with the frame's three steps.
class ManagerTest : public testing::Test {
 protected:
  void Frame(bool unloadIdle = false) {
    manager_->Rebuild(external_);
    manager_->Notify();
    manager_->Update(unloadIdle);
  }
  // Requests are held by pointer so that the returned reference stays valid when the vector grows.
  // Tests also rely on the order: the newest request is at the back.
  StreamRequest& Request(FakeProvider* provider, const char* part, float priority) {
    requests_.push_back(std::make_unique<StreamRequest>());
    EXPECT_TRUE(manager_->GetStreamRequest(*requests_.back(), provider, oStringA(part)));
    requests_.back()->SetPriority(priority);
    return *requests_.back();
  }
  // Takes a reference for the fixture, so a provider stays usable after the manager has let it go.
  // TearDown gives it back.
  FakeProvider* Provider(const char* label, bool instant = true) {
    providers_.push_back(new FakeProvider(label, group_, instant));
    providers_.back()->AddRef();
    return providers_.back();
  }
  std::vector<uint32_t> States(FakeProvider* provider, const std::vector<std::string>& names) {
    std::vector<uint32_t> states;
    for (const std::string& name : names) {
      FakeStream* s = provider->Made(name);
      // 99 marks a part for which no stream was made.
      states.push_back(s != nullptr ? s->State() : 99u);
    }
    return states;
  }
  // Requests go first, then the manager, then the fixture's provider references. Plain member
  // destruction would not release the providers, as the vector holds raw pointers.
  void TearDown() override {
    requests_.clear();
    manager_.reset();
    for (FakeProvider* p : providers_) p->Release();
  }

  // Must stay the first member: the symbol table is then acquired before group_ is built and
  // released after it is destroyed.
  SymbolScope symbols_;
  oSymbol group_{oStringA("Textures")};
  std::unique_ptr<StreamingManager> manager_ = std::make_unique<StreamingManager>(group_);
  // Usage from outside the manager, handed to the rebuild in each Frame; tests change it between
  // frames.
  StreamSizes external_;
  std::vector<FakeProvider*> providers_;
  std::vector<std::unique_ptr<StreamRequest>> requests_;
};

TEST_F(ManagerTest, AtMostThreeInFlightAndTheFourthAfterOneLoaded) {
  manager_->SetBudget({1000, 1000});
  FakeProvider* p = Provider("Items", false);
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (size_t i = 0; i < names.size(); ++i) {
    p->AddPart(names[i], {10, 10});
    // Priorities run 4, 3, 2, 1, so "d" is the one left waiting. The budget plays no part: all
    // four need 40 of 1000 bytes.
    Request(p, names[i].c_str(), 4.0f - static_cast<float>(i));
  }
  Frame();
  EXPECT_EQ(States(p, names), (std::vector<uint32_t>{1, 1, 1, 0}));
  Frame();
  EXPECT_EQ(States(p, names), (std::vector<uint32_t>{2, 2, 2, 0}));
  EXPECT_EQ(p->Made("a")->loads, 1);
  Frame();  // nothing finished: the fourth still waits
  EXPECT_EQ(States(p, names), (std::vector<uint32_t>{2, 2, 2, 0}));
  p->Made("b")->loadDone = true;
  Frame();
  // The slot that "b" frees is used in the same frame, so "d" is requested at once.
  EXPECT_EQ(States(p, names), (std::vector<uint32_t>{2, 4, 2, 1}));
}

TEST_F(ManagerTest, PartWithoutOverlayStaysDummyAtZeroBytes) {
  manager_->SetBudget({100, 100});
  FakeProvider* p = Provider("Items");
  StreamRequest& request = Request(p, "Missing_L0", 1.0f);
  // Three frames are enough for an instant stream to load, so after four a dummy would show it if
  // it moved at all.
  for (int i = 0; i < 4; ++i) Frame();
  ResourceStream* stream = request.Stream();
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsDummy());
  EXPECT_EQ(stream->State(), kStreamUnloaded);
  EXPECT_EQ(stream->Priority(), 0.0f);
  EXPECT_EQ(stream->Sizes().cpu, 0u);
  EXPECT_EQ(stream->Sizes().gpu, 0u);
  oStringA name("missing_l0");  // found again ignoring case
  StreamRequest second;
  manager_->GetStreamRequest(second, p, name);
  EXPECT_EQ(second.Stream(), stream);
  EXPECT_STREQ(stream->Describe().Text(), "Missing_L0:\nDummy Stream\n");
}

// A hook that frees a fixed amount and counts its calls.
struct FixedHook final : StreamReleaseHook {
  StreamSizes gives;
  int calls = 0;
  StreamSizes lastNeed;
  StreamSizes Release(const StreamSizes& needed) override {
    ++calls;
    // Keeps the amount asked for, so the test can check the shortfall the manager worked out.
    lastNeed = needed;
    return gives;
  }
};

TEST_F(ManagerTest, MakingRoomFromTheLowestPriorityUpward) {
  // Budget 100 CPU bytes; A (0.5), B (0.3), C (0.2) of 30 each are loaded,
  // maybe Z (priority 0, 30 bytes) too; N (1.0, 40 bytes) then wants in.
  struct Case {
    const char* what;
    bool withZ;
    uint64_t hookGives;                 // ~0: no hook
    std::vector<uint32_t> statesAfter;  // A, B, C, Z
    int hookCalls;
  };
  // Without Z, 90 bytes are loaded and N needs 40, so 130 against 100 leaves 30 to find. A hook
  // giving 10 leaves 20, which still costs the whole of C. With Z the budget is 130 and 120 are
  // loaded, so the shortfall is again 30 and Z alone covers it.
  const Case cases[] = {
      {"no hook: C goes", false, ~0ull, {4, 4, 5, 99}, 0},
      {"hook frees nothing: asked once, C goes", false, 0, {4, 4, 5, 99}, 1},
      {"hook covers the need: nothing goes", false, 30, {4, 4, 4, 99}, 1},
      {"hook frees part: C goes after it", false, 10, {4, 4, 5, 99}, 1},
      {"priority 0 goes first, hook not asked", true, 0, {4, 4, 4, 5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Same order as in TearDown: the old requests go before the manager they were made with.
    requests_.clear();
    manager_ = std::make_unique<StreamingManager>(group_);
    manager_->SetBudget({c.withZ ? 130u : 100u, 1000});
    FakeProvider* p = Provider("Items");
    for (const char* name : {"A", "B", "C", "Z"}) p->AddPart(name, {30, 0});
    p->AddPart("N", {40, 0});
    Request(p, "A", 0.5f);
    Request(p, "B", 0.3f);
    Request(p, "C", 0.2f);
    if (c.withZ) Request(p, "Z", 0.0f).SetPriority(0.5f);  // loads at 0.5, then falls to 0
    // Three loads run at once and finish in frame 3, where a fourth stream is requested; it is
    // loaded in frame 5. Six frames cover both kinds of case.
    for (int i = 0; i < 6; ++i) Frame();
    ASSERT_EQ(States(p, {"A", "B", "C"}), (std::vector<uint32_t>{4, 4, 4}));
    if (c.withZ) {
      ASSERT_EQ(p->Made("Z")->State(), 4u);
      // Z was requested last, so its request is at the back. This must happen before N is
      // requested below.
      requests_.back()->SetPriority(0.0f);
    }
    FixedHook hook;
    hook.gives = {c.hookGives, 0};
    if (c.hookGives != ~0ull) manager_->AddReleaseHook(&hook);
    Request(p, "N", 1.0f);
    Frame();
    EXPECT_EQ(States(p, {"A", "B", "C", "Z"}), c.statesAfter);
    // Room made in this frame is not used in it: N waits even when the hook reports the full 30
    // bytes.
    EXPECT_EQ(p->Made("N")->State(), kStreamUnloaded);
    EXPECT_EQ(hook.calls, c.hookCalls);
    if (c.hookCalls != 0) {
      EXPECT_EQ(hook.lastNeed.cpu, 30u);
    }
    // Also true when the hook covered the need and no stream was touched.
    EXPECT_EQ(manager_->Evicted(), true);
    // No stream is on its way out here, so the wait below, which checks for a departed one, does
    // not apply.
    if (c.hookGives == 30) {
      manager_->RemoveReleaseHook(&hook);
      continue;
    }
    // N starts only once the freed stream has gone.
    int frames = 0;
    // The frame limit turns a stream that never starts into a failed check below instead of an
    // endless loop.
    while (p->Made("N")->State() == kStreamUnloaded && frames < 10) {
      Frame();
      ++frames;
      if (p->Made("N")->State() != kStreamUnloaded) {
        EXPECT_EQ(p->Made(c.withZ ? "Z" : "C")->State(), kStreamUnloaded);
      }
    }
    EXPECT_EQ(p->Made("N")->State(), kStreamReqLoad);
    EXPECT_EQ(States(p, {"A", "B"}), (std::vector<uint32_t>{4, 4}));
    // The hook is local to this case, so the manager must forget it before it goes out of scope.
    manager_->RemoveReleaseHook(&hook);
  }
}

TEST_F(ManagerTest, IdleStreamsStayUntilUnloadIdleAndUnrequestedOnesGo) {
  manager_->SetBudget({1000, 1000});
  FakeProvider* p = Provider("Items");
  p->AddPart("idle", {10, 10});
  p->AddPart("dropped", {10, 10});
  StreamRequest& idle = Request(p, "idle", 1.0f);
  Request(p, "dropped", 1.0f);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(States(p, {"idle", "dropped"}), (std::vector<uint32_t>{4, 4}));
  // The request is still held, just at priority 0. That sets this stream apart from "dropped",
  // which loses its request altogether.
  idle.SetPriority(0.0f);
  FakeStream* dropped = p->Made("dropped");
  dropped->AddRef();  // watch it after the manager lets it go
  requests_.pop_back();
  Frame();
  EXPECT_EQ(dropped->State(), kStreamNtfyUnload);
  // Enough frames for the dropped stream to finish unloading and leave the manager, while the idle
  // one stays because nothing needs its room.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(p->Made("idle")->State(), kStreamLoadedState);
  EXPECT_EQ(dropped->State(), kStreamUnloaded);
  // The one reference left is the test's own.
  EXPECT_EQ(dropped->RefCount(), 1);  // the manager dropped it
  dropped->Release();
  // Same priorities and budget as before; the flag alone makes the idle stream go.
  Frame(true);
  EXPECT_EQ(p->Made("idle")->State(), kStreamNtfyUnload);
}

TEST_F(ManagerTest, NotReadyProviderStopsNewLoads) {
  manager_->SetBudget({1000, 1000});
  FakeProvider* p = Provider("Items");
  p->AddPart("x", {1, 1});
  Request(p, "x", 1.0f);
  p->ready = false;
  Frame();
  EXPECT_EQ(p->Made("x")->State(), kStreamUnloaded);
  // The blocked request is still reported as pending, although no load was started for it.
  EXPECT_EQ(manager_->TopPendingPriority(), 1.0f);
  p->ready = true;
  p->Made("x")->overlaysLoaded = false;  // asked again next frame
  Frame();
  EXPECT_EQ(p->Made("x")->State(), kStreamUnloaded);
  EXPECT_EQ(manager_->TopPendingPriority(), 1.0f);  // the stream's own priority
  p->Made("x")->overlaysLoaded = true;
  Frame();
  EXPECT_EQ(p->Made("x")->State(), kStreamReqLoad);
}

TEST_F(ManagerTest, ProviderMemoryAndExternalUsageComeOffTheBudget) {
  manager_->SetBudget({100, 100});
  FakeProvider* p = Provider("Items");
  // The provider's own 60 bytes count against the CPU budget. With x that makes 90 of 100, so x
  // fits.
  p->memory = {60, 0};
  p->AddPart("x", {30, 10});
  Request(p, "x", 1.0f);
  external_ = {0, 0};
  Frame();
  EXPECT_EQ(p->Made("x")->State(), kStreamReqLoad);
  // Only the provider's memory so far: x has been requested but is not loaded, so its 30 bytes are
  // not in this figure.
  EXPECT_EQ(manager_->Loaded().cpu, 60u);

  p->AddPart("y", {30, 10});
  Request(p, "y", 0.5f);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(p->Made("y")->State(), kStreamUnloaded);  // 60 + 30 + 30 > 100
  external_ = {0, 50};
  // CPU is raised well clear of the 120 bytes needed, so that the GPU side alone decides.
  manager_->SetBudget({1000, 40});
  Frame();
  EXPECT_EQ(p->Made("y")->State(), kStreamUnloaded);     // external GPU 50 > 40: nothing fits
  EXPECT_EQ(p->Made("x")->State(), kStreamLoadedState);  // and the stream being looked at is never given up
  EXPECT_EQ(manager_->External().gpu, 50u);
}

TEST_F(ManagerTest, PriorityListIsRebuiltInOrderEveryFrame) {
  manager_->SetBudget({1000, 1000});
  // Not instant and never marked done, so the loads don't complete during the ordering checks. The
  // list must hold all five streams whatever their state.
  FakeProvider* p = Provider("Items", false);
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (const char* name : names) {
    p->AddPart(name, {1, 1});
    Request(p, name, 0.5f);
  }
  // Rows of priorities per frame; equal priorities in a fixed order by
  // stream identity, whatever the order the streams were made in.
  const std::vector<std::vector<float>> frames = {
      {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0.9f, 0.1f, 0.5f, 0.7f, 0.5f}, {0.1f, 0.9f, 0.5f, 0.5f, 0.2f},
      {0.1f, 0.9f, 0.5f, 0.5f, 0.2f}, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f},
  };
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    // requests_[i] belongs to names[i], because the requests were made in that order.
    for (size_t i = 0; i < 5; ++i) requests_[i]->SetPriority(frames[f][i]);
    Frame();
    const oArray<StreamingManager::PriorityEntry>& list = manager_->PriorityList();
    ASSERT_EQ(list.Count(), 5u);
    for (uint32_t i = 1; i < list.Count(); ++i) {
      const auto& a = list[i - 1];
      const auto& b = list[i];
      EXPECT_TRUE(a.priority > b.priority || (a.priority == b.priority && a.stream < b.stream));
      // The entry carries its own copy of the priority, which must match the stream's after the
      // rebuild.
      EXPECT_EQ(a.priority, a.stream->Priority());
    }
  }
  // A dropped stream leaves the list at the next rebuild, a new one joins.
  FakeStream* c = p->Made("c");
  // If "c" is already in flight it has to finish loading and then unloading before it can leave,
  // so both flags are set.
  c->loadDone = true;
  c->unloadDone = true;
  // Resets the slot instead of erasing it, so the other requests keep their index.
  requests_[2].reset();
  p->AddPart("f", {1, 1});
  Request(p, "f", 0.4f);
  for (int i = 0; i < 6; ++i) Frame();
  std::vector<std::string> listed;
  for (const auto& entry : manager_->PriorityList()) listed.push_back(entry.stream->Name().Text());
  // Sorted by name because the list itself is ordered by priority and then by address, which
  // varies from run to run.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"a", "b", "d", "e", "f"}));
}

// --- The component: service, drain and the shutdown report ------------------

TEST(StreamingComponentTest, DrainReportAndAllUnloaded) {
  SymbolScope symbols;
  StreamingModule::StartUp();
  {
    // No entries are configured; the budget is set by hand below.
    const StoredStreamingConfig config({nullptr, 0, 0.25f, "Textures"});
    ResourceStreamingComponent component(nullptr, config.Get());
    const oSymbol textures(oStringA("Textures"));
    component.SetBudget(textures, {1000, 1000});
    FakeProvider* p = new FakeProvider("ItemDb", textures);
    p->AddRef();
    p->AddPart("Tex_L0", {10, 10});
    auto request = std::make_unique<StreamRequest>();
    ASSERT_TRUE(component.GetStreamRequest(*request, textures, p, oStringA("Tex_L0")));
    request->SetPriority(1.0f);
    // A wanted stream that is not loaded yet keeps the component from being idle.
    EXPECT_FALSE(component.IsIdle());
    for (int i = 0; i < 3; ++i) component.FrameUpdate();
    ASSERT_EQ(p->Made("Tex_L0")->State(), kStreamLoadedState);
    EXPECT_TRUE(component.IsIdle());

    ReadinessReporter reporter(true);
    EXPECT_FALSE(component.ReadinessPhase3(reporter));
    // The report gives the provider's label once, then the text from the stream's Describe.
    EXPECT_STREQ(reporter.Text().Text(), "Overlays/Streams still loaded:\nProvider: ItemDb\nTex_L0:\nfake\n");

    FixedHook hook;
    component.AddReleaseHook(textures, &hook);
    // Dropping the last request is what starts the unload; the frames after it carry it through.
    request.reset();
    int frames = 0;
    while (p->Made("Tex_L0") != nullptr && p->Made("Tex_L0")->State() != kStreamUnloaded && frames++ < 10)
      component.FrameUpdate();
    // Unloaded, but the provider record lives until the next rebuild and the
    // hook until it is removed.
    EXPECT_FALSE(component.IsAllUnloaded());
    component.FrameUpdate();
    EXPECT_EQ(component.FindManager(textures)->ProviderCount(), 0u);
    // The provider is gone now, so the hook alone holds this back.
    EXPECT_FALSE(component.IsAllUnloaded());
    component.RemoveReleaseHook(textures, &hook);
    EXPECT_TRUE(component.IsAllUnloaded());
    ReadinessReporter done(true);
    // A successful pass also removes the managers and their debug lines, as the next two checks
    // show.
    EXPECT_TRUE(component.ReadinessPhase3(done));
    EXPECT_EQ(component.ManagerCount(), 0u);
    EXPECT_EQ(component.LineGroup().ChildCount(), 0u);
    p->Release();
  }
  StreamingModule::ShutDown();
}

TEST(StreamingComponentTest, ManagersJoinTheDebugLineGroup) {
  SymbolScope symbols;
  ResourceStreamingComponent component(nullptr, nullptr);
  component.SetBudget(oSymbol(oStringA("Models")), {1, 1});
  component.SetBudget(oSymbol(oStringA("Textures")), {1, 1});
  // Differs from "Models" only in case, so it updates that manager instead of adding a third.
  component.SetBudget(oSymbol(oStringA("models")), {2, 2});
  EXPECT_EQ(component.ManagerCount(), 2u);
  DebugLineGroup& group = component.LineGroup();
  EXPECT_STREQ(group.GetFirstString().Text(), "Resource");
  EXPECT_STREQ(group.GetLabel().Text(), "Streaming");
  // Three lines for each of the two managers.
  EXPECT_EQ(group.GetLineCount(), 6u);
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < 6; ++i) {
    oStringA text;
    group.GetLineText(text, i);
    lines.push_back(text.Text());
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"Models : Overlays", "Models : Priorities", "Models : Streams",
                                             "Textures : Overlays", "Textures : Priorities", "Textures : Streams"}));
}

// --- Memory accounting ---------------------------------------------------------

TEST(MemoryAccountingTest, ReleasesLeaveTheTotalAtTheNextFramesAdvance) {
  MemoryCharge early;
  early.Set(100);  // no scope: the word changes, nothing counted
  EXPECT_EQ(early.Amount(), 100u);
  {
    MemoryAccountingComponent accounting(nullptr, nullptr);
    ASSERT_EQ(MemoryAccountingScope::Current(), &accounting.Scope());
    MemoryCharge big;
    // 5 GiB is 5368709120 bytes, more than 32 bits can hold.
    big.Set(5ull << 30);  // 5 GiB stays 64-bit
    MemoryCharge small;
    small.SetPerItem(24, 1000);
    EXPECT_EQ(accounting.Total(), (5ull << 30) + 24000);

    // Frame n: the big charge is released (and re-set smaller).
    big.Set(1000);
    EXPECT_EQ(accounting.Total(), (5ull << 30) + 25000);
    accounting.ScopePass({});  // end of frame n: still counted
    EXPECT_EQ(accounting.Total(), (5ull << 30) + 25000);
    accounting.ScopePass({});  // end of frame n + 1: gone
    EXPECT_EQ(accounting.Total(), 25000u);
    small.Clear();
    EXPECT_EQ(small.Amount(), 0u);
    // The 24000 bytes also take two passes to leave, after which the 1000 of "big" remain.
    accounting.ScopePass({});
    accounting.ScopePass({});
    EXPECT_EQ(accounting.Total(), 1000u);
  }
  EXPECT_EQ(MemoryAccountingScope::Current(), nullptr);
  // Set without a scope and cleared without one, so it never touches a total.
  early.Clear();
}

TEST(MemoryAccountingTest, ChargesFromObjectsAndFormats) {
  MemoryAccountingComponent accounting(nullptr, nullptr);
  struct Sized final : MemorySized {
    uint64_t bytes;
    explicit Sized(uint64_t b) : bytes(b) {}
    uint64_t MemorySize() const override { return bytes; }
  };
  const Sized a(300), b(700);
  MemoryCharge charge;
  // The sizes are added up: 300 + 700.
  charge.SetFromObjects(&a, &b);
  EXPECT_EQ(charge.Amount(), 1000u);
  // A null object counts as 0 bytes and replaces the earlier amount.
  charge.SetFromObject(nullptr);
  EXPECT_EQ(charge.Amount(), 0u);
  // Four 32-bit channels make 16 bytes per element, so 16 elements take 256.
  charge.SetPerFormat(o3dFormat_R32G32B32A32f_In32, 16);
  EXPECT_EQ(charge.Amount(), 256u);
  charge.Clear();
}

}  // namespace
