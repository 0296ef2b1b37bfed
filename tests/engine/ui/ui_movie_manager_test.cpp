#include "engine/ui/ui_movie_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui/ui_host.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_number_formatter.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/text/symbol.h"
#include "wait_until.h"

namespace {

// Backs the kit with the C heap. Sizes and alignments passed to Free are ignored because std::free
// needs neither.
class ManagerKitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become (20 + 15) & ~15 = 32. The mask works only for power-of-two
    // alignments.
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  // Refuses every resize and leaves the block untouched, so a caller still owns its old block
  // after the null result.
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

// Definitions by name, counting the questions.
struct Definitions final : IUIMovieDefinitionSource {
  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    // Misses are counted as well as hits, so an unchanged count proves that the manager answered
    // from its own cache.
    ++asked;
    auto it = known.find(name);
    // On a miss the output is left as the caller had it.
    if (it == known.end()) return false;
    *out = it->second;
    return true;
  }
  // Adding a name twice replaces the earlier definition. Only name and flags are set here; a test
  // that needs corners or triangles writes to the map directly.
  void Add(const char* name, uint32_t flags = 0) {
    UIMovieDefinition d;
    d.name = name;
    d.flags = flags;
    known[name] = d;
  }
  std::map<std::string, UIMovieDefinition> known;
  int asked = 0;
};

// A bridge that is ready at once and records deliveries (from the workers).
class ReadyBridge final : public UICommunicationBridge {
 public:
  // The three pointers lead into the Loader that made the bridge, so the loader has to outlive
  // every movie it loaded.
  ReadyBridge(std::mutex* lock, std::vector<std::string>* calls, const std::set<std::string>* members)
      : lock_(lock), calls_(calls), members_(members) {}
  bool IsReadyForInvokes() const override { return true; }
  // The set is looked up at each call, so changing the loader's members also changes the answers
  // of bridges that already exist.
  bool HasMember(const oSymbol& name) const override { return members_->count(name.Text()) != 0; }
  // Binds on the third attempt (a movie whose factory appears late).
  bool Bind(sui::Movie*) override { return ++binds >= 3; }
  int binds = 0;
  // Turns a call into one line of text: two texts "a" and "b" give "SetTitle(a,b)", while a null
  // or empty array gives the bare name, such as "Open".
  void Deliver(const oSymbol& name, const UIValueArray* arguments) override {
    std::string call = name.Text();
    for (uint32_t i = 0; arguments != nullptr && i < arguments->Count(); ++i) {
      UIValueRef v = arguments->At(i);
      // The null test has to come first because the other branches dereference the value. Anything
      // that is neither null nor a bool is read as text.
      std::string text = !v                          ? "null"
                         : v->Type() == kUIValueBool ? (v->AsBool() ? "true" : "false")
                                                     : v->AsStringA().Text();
      call += std::string(i ? "," : "(") + text;
    }
    if (arguments != nullptr && arguments->Count() > 0) call += ")";
    // The text is finished before the lock is taken, so workers delivering for different movies
    // wait on each other only for the append.
    std::lock_guard<std::mutex> hold(*lock_);
    calls_->push_back(call);
  }

 private:
  std::mutex* lock_;
  std::vector<std::string>* calls_;
  const std::set<std::string>* members_;
};

// Builds a blank 16 by 16 movie for any definition and gives it a recording bridge. All bridges
// from one loader append to the same call list, so calls to different movies end up in one record.
struct Loader final : IUIMovieLoader {
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    ++loads;
    sui::MovieData data;
    data.width = data.height = 16;
    auto* def = new sui::MovieDef(std::move(data), target->Definition().name + ".suim", sui::LoaderStates{});
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // Gives up the reference that came with new, and only after the view has been created from the
    // definition.
    def->Release();
    *bridge = std::make_unique<ReadyBridge>(&lock, &calls, &members);
    // The bridge is filled in even when no view could be made; the result depends on the view
    // alone.
    return *view != nullptr;
  }
  int loads = 0;
  // Guards the call list, which workers append to while the test thread reads or clears it. The
  // load count and the member set are used without it.
  std::mutex lock;
  std::vector<std::string> calls;
  std::set<std::string> members;
};

// The UI component's side of references: counts per name, released to the
// manager at the frame end.
struct Broker final : IUserInterface {
  explicit Broker(ScaleformManager* m) : manager(m) {}
  ScaleformManager* Manager() override { return manager; }
  // Only a name with a count of zero goes through Acquire; later references use Find. The
  // manager's own count therefore stays at 1 however many references share the name, and the count
  // here rises only when an interface was obtained.
  UIMovieInterface* AcquireInterface(const char* name) override {
    UIMovieInterface* movie = counts[name] == 0 ? manager->Acquire(name) : manager->Find(name);
    if (movie != nullptr) ++counts[name];
    return movie;
  }
  // Lowers the count and nothing more. The manager keeps its reference until EndFrame finds the
  // zero, so the interface stays usable for the rest of the frame.
  void ReleaseInterface(const char* name) override { --counts[name]; }
  void EndFrame() {
    for (auto it = counts.begin(); it != counts.end();) {
      if (it->second == 0) {
        // The key's characters are needed for this call, so the entry is erased only afterwards.
        // erase returns the following entry, which is why the iterator is advanced by hand only in
        // the other branch.
        manager->Release(it->first.c_str());
        it = counts.erase(it);
      } else {
        ++it;
      }
    }
  }
  ScaleformManager* manager;
  std::map<std::string, int> counts;
};

// A proxy class with a two-name list.
struct TitleProxy final : UIMovieProxy {
  using UIMovieProxy::UIMovieProxy;
  // The function-local static draws one id on the first call and returns the same one from then
  // on, which gives the proxy class a stable identity.
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    // The closing nullptr marks the end of the list, since the bare pointer carries no length.
    static const char* const names[] = {"SetTitle", "SetStatus", nullptr};
    return names;
  }
};

// Shared set-up for the tests: four plain definitions, one that follows its owner's pause, and a
// manager without audio. "Missing" is left out on purpose, so tests can use it as an unknown name.
class UIMovieManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder goes in before the kit starts, so it is present for the kit's whole life. The
    // manager comes last because it relies on everything started above it.
    sui::Install(&recorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    ASSERT_TRUE(JobSystem::Init(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    definitions.Add("Alpha");
    definitions.Add("Beta");
    definitions.Add("Gamma");
    definitions.Add("Delta");
    definitions.Add("Paused", UIMovieDefinition::kFollowsOwnerPause);
    manager = std::make_unique<ScaleformManager>(&definitions, &loader, nullptr);
    ASSERT_TRUE(manager->InitScaleformManager(0));
  }
  void TearDown() override {
    // The manager goes first so that its movies let go of their values, then the workers stop.
    // Only then can the live count be expected to be zero, and it has to be read before the pool
    // is destroyed.
    manager.reset();
    JobSystem::Shutdown();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    // Checked after the kit has shut down, so violations during shutdown count too. The recorder
    // is uninstalled last because it is a member that dies with the fixture.
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }
  // One game frame at 60 Hz. Loading, job posting and destruction are seen through this pair of
  // calls, so tests count their expectations in frames.
  void Frame() {
    manager->Update(1 / 60.0f);
    manager->EndFrame();
  }

  sui::Recorder recorder;
  ManagerKitAllocator allocator;
  Definitions definitions;
  Loader loader;
  // Declared last because it holds pointers to the definitions and the loader, and members are
  // destroyed in reverse order.
  std::unique_ptr<ScaleformManager> manager;
};

TEST_F(UIMovieManagerTest, NoInterfaceNoJobAndEveryInterfaceOneAdvanceAFrame) {
  EXPECT_STREQ(manager->Queue() != nullptr ? ScaleformManager::kQueueName : "",
               "Tarnwell::UserInterface::ScaleformManager");
  Frame();
  EXPECT_EQ(manager->AdvanceJobsPosted(), 0u);
  EXPECT_EQ(manager->CollectionJobsPosted(), 0u);
  float drag = 0;
  EXPECT_TRUE(manager->GetParam("DragThreshold", &drag));
  EXPECT_EQ(drag, 4.0f);
  EXPECT_FALSE(manager->GetParam("Other", &drag));
  UIValueRef data;
  EXPECT_TRUE(manager->ProvideData("DragThreshold", nullptr, nullptr, &data));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->AsDouble(), 4.0);
  // Cleared first, so the check after the failing call shows that no value was handed out rather
  // than finding the old one.
  data = nullptr;
  EXPECT_FALSE(manager->ProvideData("Other", nullptr, nullptr, &data));
  EXPECT_FALSE(data);
  // "OptionsFlag": only the GUI effects setting, by any case.
  bool flag = true;
  // The flag starts out true, so reading false proves that the call wrote the setting.
  EXPECT_TRUE(manager->OptionFlag("disableguieffects", &flag));
  EXPECT_FALSE(flag);
  manager->SetGuiEffectsDisabled(true);
  EXPECT_TRUE(manager->OptionFlag("DisableGuiEffects", &flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(manager->OptionFlag("Bloom", &flag));

  ASSERT_NE(manager->Acquire("Alpha"), nullptr);
  ASSERT_NE(manager->Acquire("Beta"), nullptr);
  Frame();
  Frame();
  // Two interfaces over two frames make four advance jobs; the earlier empty frame added none.
  EXPECT_EQ(manager->AdvanceJobsPosted(), 4u);
  EXPECT_TRUE(manager->Find("Alpha")->AdvancedOnce());
  // The bridge is asked to bind every frame until it does.
  EXPECT_FALSE(manager->Find("Alpha")->CompanionsReady());
  // Bind is tried once a frame, counting the loading frame: it fails in the first two and succeeds
  // in this third one. The extra frame below shows that a bound bridge is not asked again.
  Frame();
  EXPECT_TRUE(manager->Find("Alpha")->CompanionsReady());
  Frame();
  // The cast holds because the fixture's loader makes no other kind of bridge.
  EXPECT_EQ(static_cast<ReadyBridge*>(manager->Find("Alpha")->Bridge())->binds, 3);
}

TEST_F(UIMovieManagerTest, IdsStartAtZeroAndAreHandedOutAgainLowestFirst) {
  UIMovieInterface* alpha = manager->Acquire("Alpha");
  UIMovieInterface* beta = manager->Acquire("Beta");
  UIMovieInterface* gamma = manager->Acquire("Gamma");
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(beta, nullptr);
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(alpha->Id(), 0u);
  EXPECT_EQ(beta->Id(), 1u);
  EXPECT_EQ(gamma->Id(), 2u);
  EXPECT_EQ(manager->Acquire("Alpha")->Id(), 0u);  // shared, not renumbered
  // Alpha was acquired twice, so this leaves one reference and id 0 stays taken. Beta had a single
  // reference and gives up id 1.
  manager->Release("Alpha");
  manager->Release("Beta");  // 1 is free again
  Frame();
  UIMovieInterface* delta = manager->Acquire("Delta");
  ASSERT_NE(delta, nullptr);
  EXPECT_EQ(delta->Id(), 1u);
  EXPECT_EQ(manager->FindById(1), delta);
  // Ids 0, 1 and 2 belong to Alpha, Delta and Gamma at this point, so there is no gap to fill and
  // Beta gets 3.
  EXPECT_EQ(manager->Acquire("Beta")->Id(), 3u);  // past the highest in use
  manager->Release("Alpha");                      // 0 and 2 free: the lower first
  manager->Release("Gamma");
  Frame();
  // Gamma held 2 before and Alpha 0; they come back swapped because the order of acquiring
  // decides, not the id a name had earlier.
  EXPECT_EQ(manager->Acquire("Gamma")->Id(), 0u);
  EXPECT_EQ(manager->Acquire("Alpha")->Id(), 2u);
  for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"}) manager->Release(name);
  Frame();
}

// Follows one name through sharing, partial release, closing, destruction and a second life built
// from the cached definition.
TEST_F(UIMovieManagerTest, AcquisitionByNameSharesReleaseDestroysAndTheCacheRebuilds) {
  EXPECT_EQ(manager->Acquire("Missing"), nullptr);
  UIMovieInterface* a = manager->Acquire("Alpha");
  UIMovieInterface* again = manager->Acquire("Alpha");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, again);
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_TRUE(a->LoadRequested());
  EXPECT_EQ(manager->FindById(a->Id()), a);
  const uint32_t id = a->Id();
  Frame();
  EXPECT_TRUE(a->IsLoaded());

  // A release withdraws the load request even while another reference remains; a later Acquire
  // asks again. No frame runs between these steps, so the movie is neither unloaded nor loaded
  // anew here.
  manager->Release("Alpha");  // one reference left: kept, but no longer requested
  EXPECT_EQ(manager->InterfaceCount(), 1u);
  EXPECT_EQ(a->RefCount(), 1);
  manager->Acquire("Alpha");  // requested again
  manager->Release("Alpha");
  manager->Release("Alpha");  // the last: to the closing set
  EXPECT_EQ(manager->InterfaceCount(), 0u);
  // From here the interface is beyond lookup by id or name but not yet destroyed; the next frame
  // does that, and the pointer must not be used afterwards.
  EXPECT_EQ(manager->ClosingCount(), 1u);
  EXPECT_EQ(manager->FindById(id), nullptr);
  Frame();  // unloaded and destroyed
  EXPECT_EQ(manager->ClosingCount(), 0u);

  const int asked = definitions.asked;
  UIMovieInterface* rebuilt = manager->Acquire("Alpha");
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(definitions.asked, asked);  // from the cache
  // One entry, for Alpha: the failed question for "Missing" left nothing in the cache.
  EXPECT_EQ(manager->CachedDefinitions(), 1u);
  EXPECT_EQ(rebuilt->RefCount(), 1);
  Frame();
  EXPECT_TRUE(rebuilt->IsLoaded());
  // One load for the first instance and one for the rebuilt one.
  EXPECT_EQ(loader.loads, 2);
}

TEST_F(UIMovieManagerTest, CallsBeforeReadinessArriveOnTheWorkersAndEventsAtTheFrameEnd) {
  UIMovieInterface* a = manager->Acquire("Alpha");
  ASSERT_TRUE(a->Open());
  // Accepted although nothing is loaded yet: the call waits in the movie's queue behind the "Open"
  // that the line above put there.
  EXPECT_TRUE(a->Invoke("SetTitle", nullptr));
  // Handlers are plain static functions that receive the listener as an untyped owner pointer, so
  // Shown has to cast back to the type that registered it.
  struct Panel final : UIInterfaceListener {
    Panel() { table.Register("TitleShown", &Panel::Shown); }
    const UIHandlerTable* Handlers() const override { return &table; }
    static void Shown(void* owner, const UIValueRef& v) {
      static_cast<Panel*>(owner)->texts.push_back(v->AsStringA().Text());
    }
    UIHandlerTable table;
    std::vector<std::string> texts;
  } panel;
  a->AttachListener(&panel);
  Frame();  // loads and advances once
  Frame();  // delivers
  {
    std::lock_guard<std::mutex> hold(loader.lock);
    EXPECT_EQ(loader.calls, (std::vector<std::string>{"Open", "SetTitle"}));
  }
  a->QueueGameEvent(oSymbol(oStringA("TitleShown")), UIValue::MakeText("Hello"));
  EXPECT_TRUE(panel.texts.empty());
  Frame();
  EXPECT_EQ(panel.texts, (std::vector<std::string>{"Hello"}));
  // The panel is a local while the movie lives on until teardown, so it has to be detached before
  // it goes out of scope.
  a->DetachListener(&panel);
}

// Game threads invoke into two movies while the game thread runs frames,
// so their calls meet the advance jobs that deliver the queues: every call
// arrives once, none is lost or doubled, and the pools are whole after.
TEST_F(UIMovieManagerTest, EightThreadsInvokingWhileTheAdvanceJobsDeliverLoseNothing) {
  UIMovieInterface* movies[2] = {manager->Acquire("Alpha"), manager->Acquire("Beta")};
  for (UIMovieInterface* m : movies) ASSERT_TRUE(m->Open());
  // Both movies must be loaded and advanced before the threads start, so the run exercises
  // delivery rather than loading.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    Frame();
    return movies[0]->AdvancedOnce() && movies[1]->AdvancedOnce();
  }));
  Frame();  // the two "Open" calls
  {
    std::lock_guard<std::mutex> hold(loader.lock);
    // Drops the two "Open" entries, so the size compared at the end counts only the threads'
    // calls.
    loader.calls.clear();
  }
  constexpr int kThreads = 8, kEach = 150;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        UIRef<UIValueArray> args = UIValueArray::Create(1);
        // Each text is unique: thread 0 sends 0 to 149 and thread 7 sends 1050 to 1199. A lost or
        // doubled call therefore shows in the totals.
        args->Append(UIValue::MakeText(std::to_string(t * kEach + i).c_str()));
        // Even and odd turns go to different movies, so every thread feeds both queues, 75 calls
        // each.
        movies[i % 2]->Invoke("SetTitle", std::move(args));
      }
      finished.fetch_add(1);
    });
  }
  // Frames while they invoke, then until both queues are empty.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    Frame();
    return finished.load() == kThreads;
  }));
  for (std::thread& t : threads) t.join();
  // The threads are done but their last calls may still be queued, so frames go on until both
  // lists of both movies are empty.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    Frame();
    return movies[0]->RunListLength() + movies[0]->PendingLength() + movies[1]->RunListLength() +
               movies[1]->PendingLength() ==
           0;
  }));
  std::lock_guard<std::mutex> hold(loader.lock);
  std::set<std::string> seen(loader.calls.begin(), loader.calls.end());
  EXPECT_EQ(loader.calls.size(), static_cast<size_t>(kThreads * kEach));
  // The set drops duplicates, so equal sizes mean that no text arrived twice. Together with the
  // total of 1200 and the two end values this accounts for the whole range.
  EXPECT_EQ(seen.size(), loader.calls.size());  // none twice
  EXPECT_EQ(seen.count("SetTitle(0)") + seen.count("SetTitle(1199)"), 2u);
  // Exactly the prebuilt number of requests must be free again: fewer would mean one was never
  // returned, more that one was returned twice or added.
  for (UIMovieInterface* m : movies) EXPECT_EQ(m->Pool().FreeCount(), UIRequestPool::kPrebuilt);
}

// Each movie counts frames since its last collection and becomes due at 30, but a frame posts at
// most one job. When several are due, the later in name order goes first and the other waits a
// frame.
TEST_F(UIMovieManagerTest, OneCollectionAFrameForTheLastEligibleMovie) {
  UIMovieInterface* a = manager->Acquire("Alpha");
  UIMovieInterface* b = manager->Acquire("Beta");
  // Name order is the order the names were interned in: Alpha, then Beta.
  for (int frame = 0; frame < 29; ++frame) Frame();
  EXPECT_EQ(manager->CollectionJobsPosted(), 0u);
  Frame();  // both counts reach 30: only the later (Beta) is collected
  EXPECT_EQ(manager->CollectionJobsPosted(), 1u);
  Frame();  // Beta's job waited for (count back to 0, then 1); Alpha's turn
  EXPECT_EQ(manager->CollectionJobsPosted(), 2u);
  EXPECT_EQ(b->framesSinceCollection, 1u);
  Frame();
  EXPECT_EQ(a->framesSinceCollection, 1u);
  EXPECT_EQ(b->framesSinceCollection, 2u);
  // Ten more frames bring Alpha to 11 and Beta to 12, both short of 30, so no job is posted.
  for (int frame = 0; frame < 10; ++frame) Frame();
  EXPECT_EQ(manager->CollectionJobsPosted(), 2u);

  // A movie still held but no longer requested is unloaded and not collected.
  manager->Acquire("Alpha");
  manager->Release("Alpha");  // one reference left, load no longer requested
  for (int frame = 0; frame < 40; ++frame) Frame();
  EXPECT_FALSE(a->IsLoaded());
  EXPECT_EQ(manager->CollectionJobsPosted(), 3u);  // Beta only, once more
  EXPECT_EQ(b->framesSinceCollection, 22u);        // 12 + 18 frames reached 30, then 22 more

  // Definition flag bit 21: the pause request follows the owner's state.
  manager->Acquire("Paused");
  manager->Release("Paused");  // held still by nobody: closing
  // The earlier interface of this name is in the closing set, so this one starts afresh and has to
  // pick up the owner's pause by itself.
  manager->Acquire("Paused");
  manager->SetOwnerPaused(true);
  Frame();
  EXPECT_TRUE(manager->Find("Paused")->IsPauseRequested());
  manager->SetOwnerPaused(false);
  Frame();
  EXPECT_FALSE(manager->Find("Paused")->IsPauseRequested());
}

// Covers the path from a reference through the broker to the manager and back, and the rule that a
// proxy exists only once the bridge offers every name in its list.
TEST_F(UIMovieManagerTest, ReferencesShareAnInterfaceAndProxiesWaitForEveryMember) {
  Broker broker(manager.get());
  // References made with new are given up through Release(), not delete, and must not be touched
  // after it.
  auto* first = new UIInterfaceRef(&broker, "Alpha");
  auto* second = new UIInterfaceRef(&broker, "Alpha");
  ASSERT_NE(first->Interface(), nullptr);
  EXPECT_EQ(first->Interface(), second->Interface());
  EXPECT_EQ(first->Interface()->RefCount(), 1);  // the component holds the name once
  UIInterfaceRef missing(&broker, "Missing");
  EXPECT_EQ(missing.Interface(), nullptr);
  EXPECT_EQ(missing.GetProxy<TitleProxy>(), nullptr);
  // With no list there is no name to wait for, so even a reference without an interface reports
  // its members as ready.
  EXPECT_TRUE(missing.AreMembersReady(nullptr));

  first->Close();  // not open: passed through and ignored
  EXPECT_FALSE(first->Interface()->IsOpen());
  first->Open();
  EXPECT_TRUE(first->OpenedOnce());
  EXPECT_EQ(first->GetProxy<TitleProxy>(), nullptr);  // not loaded yet: no members
  Frame();
  EXPECT_FALSE(first->IsReady() && first->AreMembersReady(TitleProxy::Methods()));
  // The failed attempt must leave nothing behind, or the next call, made when both names exist,
  // could not succeed.
  loader.members = {"SetTitle"};
  EXPECT_EQ(first->GetProxy<TitleProxy>(), nullptr);  // one name missing: nothing cached
  loader.members = {"SetTitle", "SetStatus"};
  TitleProxy* proxy = first->GetProxy<TitleProxy>();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(first->GetProxy<TitleProxy>(), proxy);
  EXPECT_TRUE(first->IsReady());

  // One, two and three values; a null value still makes a one-element array.
  proxy->Invoke("SetTitle", UIValue::MakeText("Hello"));
  proxy->Invoke("SetStatus", nullptr);
  proxy->Invoke2("SetTitle", UIValue::MakeText("a"), UIValue::MakeText("b"));
  proxy->Invoke3("SetTitle", UIValue::MakeText("1"), UIValue::MakeText("two"), UIValue::MakeBool(true));
  Frame();
  {
    std::lock_guard<std::mutex> hold(loader.lock);
    EXPECT_EQ(loader.calls, (std::vector<std::string>{"Open", "SetTitle(Hello)", "SetStatus(null)", "SetTitle(a,b)",
                                                      "SetTitle(1,two,true)"}));
  }

  // Releasing one reference leaves the other working; the last one lets the
  // component release the name at the frame end.
  first->Release();
  broker.EndFrame();
  EXPECT_NE(manager->Find("Alpha"), nullptr);
  EXPECT_TRUE(second->Interface()->IsOpen());
  second->Release();
  broker.EndFrame();
  EXPECT_EQ(manager->Find("Alpha"), nullptr);
  EXPECT_EQ(manager->ClosingCount(), 1u);
  Frame();
  EXPECT_EQ(manager->ClosingCount(), 0u);
}

// The host does the broker's job itself and adds a rule: a movie that was closed but is still
// shown is kept past its last reference.
TEST_F(UIMovieManagerTest, TheHostCountsNamesAndReleasesThemAtTheFrameEnd) {
  // This host has its own manager, so nothing here passes through the fixture's, although both use
  // the same definitions and loader.
  UIHost host(&definitions, nullptr, 1280, 720, &loader);
  ASSERT_TRUE(host.InitScaleformManager(0));
  auto hostFrame = [&] {
    host.Update(1 / 60.0f);
    host.EndFrame();
  };
  auto* first = new UIInterfaceRef(&host, "Alpha");
  auto* second = new UIInterfaceRef(&host, "Alpha");
  EXPECT_EQ(host.HeldCount("Alpha"), 2);
  EXPECT_EQ(first->Interface()->RefCount(), 1);
  UIMovieInterface* movie = first->Interface();
  first->Open();
  hostFrame();
  hostFrame();
  first->Release();
  second->Release();
  EXPECT_EQ(host.HeldCount("Alpha"), 0);
  EXPECT_NE(host.Manager()->Find("Alpha"), nullptr);  // until the frame end

  // Closed while still shown: held until the movie reports "UIClosed".
  movie->SetShown(true);
  movie->Close();
  hostFrame();
  hostFrame();
  EXPECT_EQ(host.Manager()->Find("Alpha"), movie);
  // Once it is hidden, one frame moves the movie to the closing set and the next destroys it.
  movie->SetShown(false);
  hostFrame();
  EXPECT_EQ(host.Manager()->Find("Alpha"), nullptr);
  hostFrame();
  EXPECT_EQ(host.Manager()->ClosingCount(), 0u);

  // Unknown names are never held.
  UIInterfaceRef missing(&host, "Missing");
  EXPECT_EQ(host.HeldCount("Missing"), 0);
  // Releasing a name that was never held has to be harmless and must not push a count below zero.
  host.ReleaseInterface("Missing");
  hostFrame();
}

// Shutdown is done in steps: the host refuses while a name is held or a closing movie is still
// shown, and frames have to run in between so that the movie can finish.
TEST_F(UIMovieManagerTest, TheHostShutsTheManagerDownOnceNoInterfaceIsHeld) {
  UIHost host(&definitions, nullptr, 1280, 720, &loader);
  ASSERT_TRUE(host.InitScaleformManager(0));
  auto hostFrame = [&] {
    host.Update(1 / 60.0f);
    host.EndFrame();
  };
  auto* ref = new UIInterfaceRef(&host, "Alpha");
  ref->Open();
  hostFrame();
  EXPECT_FALSE(host.ShutdownStep());  // named
  // Fetched now because the reference cannot be asked for it after its Release below.
  UIMovieInterface* movie = ref->Interface();
  movie->SetShown(true);
  ref->Close();
  ref->Release();
  hostFrame();
  hostFrame();
  EXPECT_FALSE(host.ShutdownStep());  // closing: still shown
  movie->SetShown(false);
  // Counts the frames run between refused steps. The limit of 10 keeps a stuck shutdown from
  // hanging the test; reaching it leaves the counter at 11, which fails the check for at most 3.
  int steps = 0;
  while (!host.ShutdownStep() && steps++ < 10) hostFrame();
  EXPECT_LE(steps, 3);
  EXPECT_EQ(host.Manager(), nullptr);
  EXPECT_TRUE(host.ShutdownStep());
  // A stopped host acquires nothing and its frame does nothing.
  EXPECT_EQ(host.AcquireInterface("Beta"), nullptr);
  hostFrame();
  host.ReleaseInterface("Beta");
}

// The start-up hands the manager the formatter it installed; the UI
// component's removals of an image resolver and of a named text formatter
// reach that formatter, and nothing without one.
TEST_F(UIMovieManagerTest, FormatterRemovalsReachTheFormatterTheStartUpHandedOver) {
  // Resolves nothing: the test only compares addresses to see which resolver is registered.
  struct Resolver final : IUIImageResolver {
    o3dTexture* ResolveImage(std::string_view) override { return nullptr; }
  } streamed, other;
  UINumberFormatter formatter;
  formatter.RegisterImageResolver(&streamed, oStringA("streamed"));
  formatter.RegisterImageResolver(&other, oStringA("res"));
  {
    UIHost bare(&definitions, nullptr, 1280, 720, &loader);
    ASSERT_TRUE(bare.InitScaleformManager(0));
    EXPECT_EQ(bare.Manager()->Formatter(), nullptr);
    // Without a formatter these calls change nothing, which the outside formatter confirms by
    // keeping both entries.
    bare.RemoveImageResolver(&streamed);
    bare.RemoveTextFormatter(oStringW(u"binding"));
    EXPECT_EQ(formatter.FindImageResolver(oStringA("streamed")), &streamed);
    EXPECT_NE(formatter.FindTextFormatter(u"binding"), nullptr);
  }
  UIHost host(&definitions, nullptr, 1280, 720, &loader);
  ASSERT_TRUE(host.InitScaleformManager(0, &formatter));
  EXPECT_EQ(host.Manager()->Formatter(), &formatter);
  host.RemoveImageResolver(&streamed);
  // A null resolver matches nothing, so "res" has to survive it.
  host.RemoveImageResolver(nullptr);
  EXPECT_EQ(formatter.FindImageResolver(oStringA("streamed")), nullptr);
  EXPECT_EQ(formatter.FindImageResolver(oStringA("res")), &other);
  host.RemoveTextFormatter(oStringW(u"BINDING"));  // any case
  EXPECT_EQ(formatter.FindTextFormatter(u"binding"), nullptr);
  EXPECT_NE(formatter.FindTextFormatter(u"currency"), nullptr);
  host.RemoveTextFormatter(oStringW(u"nobody"));

  // Settings and the text map: a later value replaces, erasing by value
  // takes the first holder only, a reset forgets them all.
  const oSymbol scale{oStringA("scale")}, units{oStringA("units")};
  host.SetFormatterValue(3, scale);
  host.SetFormatterValue(4, scale);
  host.SetFormatterValue(4, units);
  host.SetFormatterValue(9, oSymbol());  // no name: refused
  int32_t value = 0;
  ASSERT_TRUE(formatter.GetSetting(scale, &value));
  EXPECT_EQ(value, 4);
  formatter.EraseSettingsByValue(4);
  // Both names held 4 and one was erased, so exactly one lookup succeeds. Comparing the two
  // results avoids relying on which name came first.
  EXPECT_NE(formatter.GetSetting(scale, &value), formatter.GetSetting(units, &value));
  host.ResetFormatter();
  EXPECT_FALSE(formatter.GetSetting(scale, &value));
  EXPECT_FALSE(formatter.GetSetting(units, &value));
  host.SetTextMapEntry(oStringA("Cr"), 1);
  host.SetTextMapEntry(oStringA("Cr"), 2);
  ASSERT_TRUE(formatter.FindTextMapEntry(oStringA("Cr"), &value));
  EXPECT_EQ(value, 2);
  host.RemoveTextMapEntry(oStringA("Cr"));
  EXPECT_FALSE(formatter.FindTextMapEntry(oStringA("Cr"), &value));
  EXPECT_EQ(host.GetNumberFormatter(), &formatter);
}

// A movie whose script never offers its companions is asked again every
// frame, on the game thread: never while its collection job may still run
// on a worker.
TEST_F(UIMovieManagerTest, CompanionsAreNeverAskedForWhileACollectionIsPending) {
  // Refuses every Bind so that the manager keeps asking, and notes at each attempt whether the
  // movie has a collection fence outstanding.
  struct Unbound final : UICommunicationBridge {
    explicit Unbound(UIMovieInterface* t) : target(t) {}
    bool IsReadyForInvokes() const override { return false; }
    bool HasMember(const oSymbol&) const override { return false; }
    void Deliver(const oSymbol&, const UIValueArray*) override {}
    bool Bind(sui::Movie*) override {
      ++asked;
      if (target->pendingCollectionFence != 0) ++askedWhilePending;
      return false;
    }
    UIMovieInterface* target;
    int asked = 0, askedWhilePending = 0;
  };
  struct UnboundLoader final : IUIMovieLoader {
    bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                   std::unique_ptr<UICommunicationBridge>* bridge) override {
      sui::MovieData data;
      data.width = data.height = 16;
      auto* def = new sui::MovieDef(std::move(data), "unbound.suim", sui::LoaderStates{});
      view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
      def->Release();
      auto owned = std::make_unique<Unbound>(target);
      // The raw pointer is taken before ownership moves on, and it is usable only while the
      // interface keeps the bridge.
      made = owned.get();
      *bridge = std::move(owned);
      return *view != nullptr;
    }
    Unbound* made = nullptr;
  } unboundLoader;
  ScaleformManager own(&definitions, &unboundLoader, nullptr);
  ASSERT_TRUE(own.InitScaleformManager(0));
  ASSERT_NE(own.Acquire("Alpha"), nullptr);
  // The lone movie is due at frame 30, starts over at 1 in frame 31 and is due again at frame 60,
  // so 70 frames include two collections with frames to spare after each.
  for (int frame = 0; frame < 70; ++frame) {
    own.Update(1 / 60.0f);
    own.EndFrame();
  }
  EXPECT_GE(own.CollectionJobsPosted(), 2u);
  ASSERT_NE(unboundLoader.made, nullptr);
  // One attempt for every frame, including the one that loads the movie. The frames right after a
  // posted collection are not skipped, so the wait for the job has to come before the attempt.
  EXPECT_EQ(unboundLoader.made->asked, 70);
  EXPECT_EQ(unboundLoader.made->askedWhilePending, 0);
  // The bridge may go with the movie, so its counters are read before this. Waiting for the jobs
  // leaves none running when the manager is destroyed.
  own.Release("Alpha");
  own.Update(0);
  own.WaitForJobs();
}

TEST_F(UIMovieManagerTest, ActionsRunByNameWithTheirValuesAndCanBeReplacedOrRemoved) {
  std::vector<std::string> runs;
  // The action keeps a reference to the local vector. Registering null under the same name further
  // down removes it before the vector goes away.
  manager->RegisterAction("Jump", [&runs](UIMovieInterface* movie, const UIValueArray* values) {
    std::string run = std::string("jump ") + (movie != nullptr ? movie->Name().Text() : "-");
    for (uint32_t i = 0; values != nullptr && i < values->Count(); ++i)
      run += " " + std::to_string(values->At(i)->AsInt());
    runs.push_back(run);
  });
  UIMovieInterface* alpha = manager->Acquire("Alpha");
  ASSERT_NE(alpha, nullptr);
  UIRef<UIValueArray> values = UIValueArray::Create(2);
  values->Append(UIValue::MakeInt(3));
  values->Append(UIValue::MakeInt(4));
  EXPECT_TRUE(manager->RunAction("Jump", alpha, values.Get()));
  // Action names are matched by exact case, unlike the option flag names.
  EXPECT_FALSE(manager->RunAction("jump", alpha, values.Get()));  // names as registered
  EXPECT_FALSE(manager->RunAction(nullptr, alpha, nullptr));
  manager->RegisterAction("Jump", [&runs](UIMovieInterface*, const UIValueArray*) { runs.push_back("replaced"); });
  EXPECT_TRUE(manager->RunAction("Jump", nullptr, nullptr));
  manager->RegisterAction("Jump", nullptr);
  EXPECT_FALSE(manager->RunAction("Jump", alpha, nullptr));
  EXPECT_EQ(runs, (std::vector<std::string>{"jump Alpha 3 4", "replaced"}));
  values = nullptr;
  manager->Release("Alpha");
  Frame();
}

// The delay is run down once per frame in which the movie advances, so pausing the movie freezes
// the remaining time instead of dropping the sound.
TEST_F(UIMovieManagerTest, ADelayedSoundIsSteppedOnlyWhileItsMovieAdvances) {
  struct Audio final : IUIMovieAudio {
    void PostEvent(const oStringA& sound, const oStringA& data) override {
      posted.push_back(std::string(sound.Text()) + "|" + data.Text());
    }
    std::vector<std::string> posted;
  } audio;
  ScaleformManager withAudio(&definitions, &loader, &audio);
  ASSERT_TRUE(withAudio.InitScaleformManager(0));
  UIMovieInterface* alpha = withAudio.Acquire("Alpha");
  ASSERT_NE(alpha, nullptr);
  auto frame = [&withAudio] {
    withAudio.Update(1 / 60.0f);
    withAudio.EndFrame();
  };
  // 2.0 runs down by (1/60) / 0.055 a frame: gone at the seventh.
  alpha->DelayedSound().Arm("ui_late", 2.0f);
  int frames = 0;
  // The limit of 20 frames ends the loop if the sound never comes, and the count check then fails.
  while (audio.posted.empty() && frames < 20) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(audio.posted, std::vector<std::string>{"ui_late|"});
  // A paused movie's sound waits.
  alpha->SetPauseRequested(true);
  frame();
  ASSERT_TRUE(alpha->IsPaused());
  // 0.1 is less than one frame's step of about 0.303, so an unpaused movie would post this in a
  // single frame; three silent frames show that it is being held.
  alpha->DelayedSound().Arm("ui_paused", 0.1f);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(audio.posted.size(), 1u);
  alpha->SetPauseRequested(false);
  for (int i = 0; i < 3 && audio.posted.size() == 1; ++i) frame();
  EXPECT_EQ(audio.posted.back(), "ui_paused|");
  withAudio.Release("Alpha");
  frame();
}

TEST_F(UIMovieManagerTest, MappingMeshesLieOnTheDisplayTheManagerHandsEveryInterface) {
  // The left half of the movie is mapped.
  UIMovieDefinition half;
  // Corners are fractions of the display, here x from 0 to 0.5 over the full height. The two
  // triangles index into them and share the edge between corners 1 and 2, which makes one
  // rectangle.
  half.corners = {{0, 0}, {0.5f, 0}, {0, 1}, {0.5f, 1}};
  half.triangles = {{{0, 1, 2}}, {{1, 3, 2}}};
  for (const char* name : {"Before", "After"}) {
    half.name = name;
    definitions.known[name] = half;
  }
  UIMovieInterface* before = manager->Acquire("Before");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->MappingMesh().Triangles().size(), 2u);
  EXPECT_FALSE(before->HitTest(50, 50));  // no display yet
  UISizedDisplay display(200, 100);
  // Has to reach the interface that already exists as well as those acquired later, which is why
  // one movie is made on either side of this call.
  manager->SetDisplay(&display);
  UIMovieInterface* after = manager->Acquire("After");
  for (UIMovieInterface* movie : {before, after}) {
    SCOPED_TRACE(movie->Name().Text());
    float u = 0, v = 0;
    // On the 200 by 100 display, 50 / 200 = 0.25 and 25 / 100 = 0.25. The miss below has 150 / 200
    // = 0.75, to the right of the mapped half.
    ASSERT_TRUE(movie->MapPoint(50, 25, &u, &v));
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_FALSE(movie->HitTest(150, 25));
  }
  // A movie without a corner table maps nothing.
  EXPECT_FALSE(manager->Acquire("Alpha")->HitTest(50, 25));
  manager->Release("Before");
  manager->Release("After");
  manager->Release("Alpha");
  Frame();

  // The host's manager lies on the host's display.
  UIHost host(&definitions, nullptr, 1280, 720, &loader);
  // The host has its manager and display connected from construction; InitScaleformManager is not
  // called here.
  ASSERT_EQ(host.Manager()->Display(), &host.Display());
  UIMovieInterface* hosted = host.AcquireInterface("After");
  float u = 0, v = 0;
  // 320 / 1280 = 0.25 and 360 / 720 = 0.5, while x = 960 gives 0.75 and falls outside.
  ASSERT_TRUE(hosted->MapPoint(320, 360, &u, &v));
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_FALSE(hosted->HitTest(960, 360));
  host.ReleaseInterface("After");
  // Two frames: the first hands the name back to the manager, the second destroys the closed
  // interface.
  host.Update(1 / 60.0f);
  host.EndFrame();
  host.Update(1 / 60.0f);
  host.EndFrame();
}

// The pointer's place in the window (pixels from the top left) turned into
// the screen space of projected points (pixels from the bottom left) on the
// host's display; a display without a size places nothing.
TEST_F(UIMovieManagerTest, TheHostPutsThePointerInTheScreenSpaceOfItsDisplay) {
  // x passes through and y is flipped as height minus y: at 800 by 600 the point (10, 590) becomes
  // (10, 600 - 590) = (10, 10).
  struct Case {
    int32_t width, height, x, y;
    bool placed;
    float sx, sy;
  } cases[] = {
      {1280, 720, 0, 0, true, 0.0f, 720.0f},       {1280, 720, 640, 360, true, 640.0f, 360.0f},
      {1280, 720, 1280, 720, true, 1280.0f, 0.0f}, {800, 600, 10, 590, true, 10.0f, 10.0f},
      {0, 720, 10, 10, false, -1.0f, -1.0f},       {1280, 0, 10, 10, false, -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);
    UIHost host(&definitions, nullptr, c.width, c.height, &loader);
    // Preset to the values expected in the refused cases, so those rows also check that a failed
    // call leaves its outputs alone.
    float sx = -1.0f, sy = -1.0f;
    EXPECT_EQ(host.TranslatePointer(c.x, c.y, &sx, &sy), c.placed);
    EXPECT_FLOAT_EQ(sx, c.sx);
    EXPECT_FLOAT_EQ(sy, c.sy);
  }
}

}  // namespace
