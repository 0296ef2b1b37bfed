/*
 * Tests how a UI movie is tied to the materials and models that show it, from loading to release.
 * A fixture builds a host over stub movie definitions and a stub loader, and Frame runs one host
 * update and frame end. The update loads movies and publishes their textures, the frame end builds
 * the handles that make bindings ready and lets go of released movies, so most checks depend on
 * how many frames have passed. Further tests check material parameter blocks alone and, with a
 * recording device, how materials follow real textures.
 */
#include "engine/ui/ui_movie_binding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_host.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_named_resources.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/ui/recording_model_instances.h"

namespace {

class BindingKitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
    // up: 20 bytes at alignment 16 give (20 + 15) & ~15 = 32. The mask is right only for
    // power-of-two alignments.
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  // Resizing is refused: null comes back and the old block is left as it was.
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

struct BindingDefinitions final : IUIMovieDefinitionSource {
  // The comparison is case-sensitive, and `out` is written only for a known name. The own-size
  // flag decides whether a movie can get a render texture, which the Gamma case relies on.
  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    // Alpha and Beta are drawn at their own size (into views), Gamma on
    // the screen.
    const bool own = std::strcmp(name, "Alpha") == 0 || std::strcmp(name, "Beta") == 0;
    if (!own && std::strcmp(name, "Gamma") != 0) return false;
    out->name = name;
    out->flags = own ? uint32_t{UIMovieDefinition::kOwnSize} : 0u;
    return true;
  }
};

// A bridge ready at once, with every member.
class OpenBridge final : public UICommunicationBridge {
 public:
  bool IsReadyForInvokes() const override { return true; }
  bool HasMember(const oSymbol&) const override { return true; }
  void Deliver(const oSymbol&, const UIValueArray*) override {}
};

// Draws the movies into `texture` (null: the blank texture).
struct BindingLoader final : IUIMovieLoader {
  // While `loadable` is false it fails before touching either output. Otherwise it makes an empty
  // 16 by 16 movie and reports success only if the view could be created.
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    if (!loadable) return false;
    sui::MovieData data;
    data.width = data.height = 16;
    auto* def = new sui::MovieDef(std::move(data), target->Definition().name + ".suim", sui::LoaderStates{});
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // The loader's own reference is given up only after the view has been made from the
    // definition.
    def->Release();
    *bridge = std::make_unique<OpenBridge>();
    return *view != nullptr;
  }
  // Every movie gets the same texture, read afresh at each call, so a test can change `texture`
  // between frames and see the next Frame pick it up.
  o3dTexture* RenderTextureOf(UIMovieInterface*) override { return texture; }
  bool loadable = true;
  o3dTexture* texture = nullptr;
};

// Records what the registry hands it.
struct TextureListener final : UIInterfaceListener {
  void OnTexture(o3dTexture* texture) override { handed.push_back(texture); }
  // Null is recorded too, so the size counts notifications and not textures.
  std::vector<o3dTexture*> handed;
};

// A host over the test movies, on the fixture `Base`.
template <class Base>
class BindingFixture : public Base {
 protected:
  // The host comes last because it works on everything set up before it: the kit, the symbols, the
  // value pool and the job workers. The kit recorder is installed before the kit starts, so that
  // it sees the start as well.
  void SetUp() override {
    Base::SetUp();
    sui::Install(&kitRecorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(64));
    ASSERT_TRUE(JobSystem::Init(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 2, nullptr), 0u);
    host = std::make_unique<UIHost>(&definitions, nullptr, 64, 64, &loader);
    ASSERT_TRUE(host->InitScaleformManager(0));
  }
  void TearDown() override {
    // The host goes first, while the services it uses still run, and only then can the live value
    // count be expected to be 0. Violations are read after the kit's shutdown to include those of
    // the shutdown itself, and the recorder is uninstalled before this fixture destroys it.
    host.reset();
    JobSystem::Shutdown();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    EXPECT_TRUE(kitRecorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
    Base::TearDown();
  }
  // The order matters: the update loads a movie and publishes its texture, and the frame end then
  // builds the handle from it. One Frame is therefore enough to make a loadable binding ready.
  void Frame() {
    host->Update(1 / 60.0f);
    host->EndFrame();
  }
  UINamedResourceRegistry& Registry() { return host->Manager()->NamedResources(); }

  sui::Recorder kitRecorder;
  BindingKitAllocator allocator;
  BindingDefinitions definitions;
  BindingLoader loader;
  // Declared after the definitions and the loader it points to, since members are destroyed in
  // reverse order.
  std::unique_ptr<UIHost> host;
};

using UIMovieBindingTest = BindingFixture<::testing::Test>;

TEST_F(UIMovieBindingTest, ANamedResourceNodeLivesWhileItsNameHasListeners) {
  // A registry of its own, apart from the host's, so the node counts start at 0.
  UINamedResourceRegistry registry;
  const oSymbol name{oStringA("Alpha")};
  TextureListener first, second;
  // Nothing published: the first listener gets the blank texture and the
  // node it makes is not ready.
  UINamedResourceNode* node = registry.Register(name, &first);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->IsReady());
  // The braces make a list with one null element, so this expects exactly one notification,
  // carrying null.
  EXPECT_EQ(first.handed, std::vector<o3dTexture*>{nullptr});
  EXPECT_EQ(registry.Register(name, &second), node);
  EXPECT_EQ(node->ListenerCount(), 2);
  // Publishing null still makes the name ready: readiness means that something was published, not
  // that there is a texture.
  registry.Publish(name, nullptr);
  EXPECT_TRUE(node->IsReady());
  EXPECT_TRUE(registry.IsReady(name));
  // Both listeners were told twice, once on registering and once on publishing, so the second one
  // also got the current state when it joined the existing node. Withdrawing adds a third call.
  EXPECT_EQ(first.handed.size(), 2u);
  EXPECT_EQ(second.handed.size(), 2u);
  registry.Withdraw(name);
  EXPECT_FALSE(node->IsReady());
  EXPECT_EQ(second.handed.size(), 3u);
  // The last listener takes the node with it; a published name resolves
  // ready in a new node.
  registry.Unregister(name, &first);
  EXPECT_EQ(registry.NodeCount(), 1u);
  registry.Unregister(name, &second);
  // The node is destroyed here, so `node` must not be used any more.
  EXPECT_EQ(registry.NodeCount(), 0u);
  EXPECT_EQ(registry.Find(name), nullptr);
  // No node exists at this point. The registry remembers the publication by name, which is why the
  // node made next starts out ready.
  registry.Publish(name, nullptr);
  UINamedResourceNode* again = registry.Register(name, &first);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->IsReady());
  // Refused: no listener, an empty name; leaving a name never held.
  EXPECT_EQ(registry.Register(name, nullptr), nullptr);
  EXPECT_EQ(registry.Register(oSymbol(oStringA("")), &second), nullptr);
  registry.Unregister(oSymbol(oStringA("Other")), &second);
  // `second` no longer listens to this name, so the call must leave the count of `first` alone.
  registry.Unregister(name, &second);
  EXPECT_EQ(again->ListenerCount(), 1);
  registry.Unregister(name, &first);
  EXPECT_EQ(registry.NodeCount(), 0u);
}

TEST_F(UIMovieBindingTest, ABindingIsReadyOnceItsMovieHasAHandleAndDrawsWhileOpenOrClosing) {
  // The fourth argument is what gives the binding a Movie(); the Beta test leaves it out and gets
  // null. Bindings are made with new and given up with Release.
  auto* binding = new UIMovieBinding(host.get(), "Alpha", "CockpitView", "AlphaBinding");
  ASSERT_NE(binding->Movie(), nullptr);
  EXPECT_EQ(host->MaterialCount(), 1u);
  EXPECT_TRUE(binding->Material()->IsRegistered());
  EXPECT_STREQ(binding->Material()->ViewName().Text(), "CockpitView");
  // The listener and the registry node exist from construction on, before the movie has loaded.
  EXPECT_EQ(host->BindingListenerCount(), 1u);
  EXPECT_EQ(Registry().NodeCount(), 1u);
  EXPECT_FALSE(binding->IsReady());
  EXPECT_FALSE(binding->Draw());

  // The movie loads at the first update, publishes its (blank) texture, and
  // the frame end builds the handle.
  Frame();
  ASSERT_NE(binding->Movie()->Handle(), nullptr);
  EXPECT_STREQ(binding->Movie()->Handle()->DebugName().Text(), "MeshAndTextureHandle for movie 'Alpha'");
  EXPECT_TRUE(binding->IsReady());
  EXPECT_EQ(host->DrawBindings(), 0u);  // never opened
  EXPECT_TRUE(binding->Open());
  EXPECT_FALSE(binding->Open());  // open already: the movie is not opened again
  EXPECT_EQ(host->DrawBindings(), 1u);
  // Switching drawing off suspends the draws without closing the binding, so switching it on again
  // needs no new Open.
  binding->SetDrawingEnabled(false);
  EXPECT_EQ(host->DrawBindings(), 0u);
  binding->SetDrawingEnabled(true);
  // Closed while its movie still shows (its closing animation): drawn on;
  // closed and hidden: not drawn.
  binding->Interface()->SetShown(true);
  binding->Close();
  EXPECT_EQ(host->DrawBindings(), 1u);
  binding->Interface()->SetShown(false);
  EXPECT_EQ(host->DrawBindings(), 0u);
  // Only real draws count: one while open and one while closing. The passes that returned 0 left
  // the counter unchanged.
  EXPECT_EQ(binding->Movie()->Handle()->Draws(), 2u);

  // Destroyed with a handle: its movie waits in the deferred list until
  // the next frame end, then leaves the registry.
  binding->Release();
  // The material and the listener leave at once on Release, while the movie and its registry node
  // stay until the frame end. `binding` is not used after this.
  EXPECT_EQ(host->MaterialCount(), 0u);
  EXPECT_EQ(host->BindingListenerCount(), 0u);
  EXPECT_EQ(host->DeferredCount(), 1u);
  EXPECT_EQ(Registry().NodeCount(), 1u);
  Frame();
  EXPECT_EQ(host->DeferredCount(), 0u);
  EXPECT_EQ(Registry().NodeCount(), 0u);
  // The interface is expected to be gone only after this second frame, one later than the deferred
  // entry.
  Frame();
  EXPECT_EQ(host->Manager()->InterfaceCount(), 0u);
}

// The panel showing a movie on its model, as the scene sees it.
struct ScreenOwner final : IUIScreenOwner {
  bool IsScreenVisible() const override { return visible; }
  bool visible = false;
};

TEST_F(UIMovieBindingTest, AScreenModelIsSubmittedWhileVisibleOpenAndItsMovieOpenOrClosing) {
  auto* binding = new UIMovieBinding(host.get(), "Alpha", "CockpitView", "AlphaBinding");
  Frame();
  ASSERT_NE(binding->Interface(), nullptr);
  UIMovieInterface* movie = binding->Interface();
  RecordedInstance screen;
  ScreenOwner owner;
  // A made-up address that serves only as a recognisable value to compare, so nothing may
  // dereference it.
  auto* context = reinterpret_cast<ModelRenderContext*>(uintptr_t{0x40});
  struct Step {
    const char* what;
    std::function<void()> change;
    bool submitted;
  };
  // The steps build on each other: each changes the state left by the one before, so their order
  // can't be changed freely.
  const Step steps[] = {
      {"no screen model", [] {}, false},
      {"a model, its owner not showing it", [&] { binding->SetScreenModel(&screen, &owner); }, false},
      {"shown, the binding not open", [&] { owner.visible = true; }, false},
      {"the binding and its movie open", [&] { binding->Open(); }, true},
      {"hidden again", [&] { owner.visible = false; }, false},
      {"its movie closed elsewhere while it still shows",
       [&] {
         owner.visible = true;
         movie->SetShown(true);
         // Closes the movie through its interface and leaves the binding open. Submission goes on
         // while the movie still shows and stops in the next step, when it is reported hidden.
         movie->Close();
       },
       true},
      {"the movie reported closed", [&] { movie->SetShown(false); }, false},
      {"open again, then the binding closed while the movie shows",
       [&] {
         binding->Open();
         movie->SetShown(true);
         // Here the binding itself is closed, which stops the submission at once even though the
         // movie still shows. DrawBindings differs: it goes on drawing a closed binding until its
         // movie is hidden.
         binding->Close();
       },
       false},
      {"no owner",
       [&] {
         // Reopens what the previous step closed, so that the missing owner is the only reason
         // left for not submitting.
         binding->Open();
         binding->SetScreenModel(&screen, nullptr);
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const size_t before = screen.submitted.size();
    EXPECT_EQ(binding->RenderScreen(context), step.submitted);
    EXPECT_EQ(screen.submitted.size(), before + (step.submitted ? 1u : 0u));
  }
  // Two of the steps submit, and each passes the given context on unchanged.
  EXPECT_EQ(screen.submitted, (std::vector<ModelRenderContext*>{context, context}));
  binding->Close();
  binding->Release();
  // The first frame empties the deferred list and the second lets the interface go, as in the test
  // before.
  Frame();
  Frame();
}

TEST_F(UIMovieBindingTest, BindingsOfOneMovieShareItsInterfaceAndAMovieNeverLoadedIsReleasedAtOnce) {
  loader.loadable = false;
  auto* a = new UIMovieBinding(host.get(), "Alpha", nullptr, "A");
  auto* b = new UIMovieBinding(host.get(), "Alpha", nullptr, "B");
  ASSERT_NE(a->Interface(), nullptr);
  EXPECT_EQ(a->Interface(), b->Interface());
  // Each binding holds the shared movie by itself, so releasing `a` leaves it alive for `b`.
  EXPECT_EQ(host->HeldCount("Alpha"), 2);
  Frame();
  EXPECT_FALSE(a->IsReady());
  EXPECT_EQ(a->Movie()->Handle(), nullptr);
  // No handle: nothing deferred.
  a->Release();
  EXPECT_EQ(host->DeferredCount(), 0u);
  Frame();
  loader.loadable = true;
  // A failed load is tried again on later updates: `b` becomes ready in the first frame after
  // loading is allowed, without any new request.
  Frame();
  EXPECT_TRUE(b->IsReady());
  // The movie unloaded (its load no longer requested) takes the handle.
  b->Interface()->SetLoadRequested(false);
  Frame();
  EXPECT_FALSE(b->Interface()->IsLoaded());
  EXPECT_EQ(b->Movie()->Handle(), nullptr);
  EXPECT_FALSE(b->IsReady());
  b->Release();
  // The handle went with the unloading, so this release has nothing to defer either.
  EXPECT_EQ(host->DeferredCount(), 0u);

  // A movie shown on the screen has no render texture of its name: its
  // binding never builds a handle.
  auto* screen = new UIMovieBinding(host.get(), "Gamma", nullptr, "G");
  Frame();
  Frame();
  EXPECT_TRUE(screen->Interface()->IsLoaded());
  // Loading alone does not make a handle. Two frames have passed, so it is not merely late:
  // without a published texture none is built.
  EXPECT_FALSE(screen->Interface()->RenderTexturePublished());
  EXPECT_EQ(screen->Movie()->Handle(), nullptr);
  screen->Release();
}

TEST_F(UIMovieBindingTest, ABindingWithoutAViewRegistersOnlyItsMaterial) {
  // The binding still has an interface, and its movie still loads, but with no Movie() there is
  // nothing to carry a handle, so it can't become ready.
  auto* binding = new UIMovieBinding(host.get(), "Beta", "MapView");
  EXPECT_EQ(binding->Movie(), nullptr);
  EXPECT_EQ(host->MaterialCount(), 1u);
  EXPECT_EQ(host->BindingListenerCount(), 0u);
  EXPECT_EQ(Registry().NodeCount(), 0u);
  EXPECT_STREQ(binding->Material()->ViewName().Text(), "MapView");
  Frame();
  EXPECT_FALSE(binding->IsReady());  // no movie, no handle
  EXPECT_TRUE(binding->Interface()->IsLoaded());
  binding->Release();
  EXPECT_EQ(host->MaterialCount(), 0u);
}

TEST_F(UIMovieBindingTest, AViewportByMovieNameReachesEveryMatchingInterfaceWithoutRegardToCase) {
  auto* alpha = new UIMovieBinding(host.get(), "Alpha", nullptr, "A");
  auto* beta = new UIMovieBinding(host.get(), "Beta", nullptr, "B");
  Frame();
  UIViewport viewport;
  viewport.width = 200;
  viewport.height = 100;
  // The result is the number of interfaces matched, and a null name matches none. The viewport is
  // checked after the next Frame; Beta's width of 0 shows that it was not touched.
  EXPECT_EQ(host->SetMovieViewport("ALPHA", viewport), 1u);
  EXPECT_EQ(host->SetMovieViewport(nullptr, viewport), 0u);
  Frame();
  EXPECT_TRUE(alpha->Interface()->AppliedViewport() == viewport);
  EXPECT_EQ(beta->Interface()->AppliedViewport().width, 0);
  alpha->Release();
  beta->Release();
}

TEST_F(UIMovieBindingTest, MaterialBlocksHoldTheirNamedParametersWithTheirDefaults) {
  // Copies the four bytes at the record's offset, since the block is raw bytes. It is meant for
  // records that hold a single float.
  auto valueAt = [](const MaterialParamBlock& block, uint32_t record) {
    float value;
    std::memcpy(&value, block.Data() + block.GetRecord(record).offset, 4);
    return value;
  };
  // Records store their names as symbols, so the global symbol table must still be held when the
  // text is read.
  auto nameOf = [](const MaterialParamBlock& block, uint32_t record) {
    return std::string(oSymbolTable::Global()->GetText(block.GetRecord(record).name));
  };
  std::string error;
  UIMovieMaterial movie;
  // A reference to the live block, so the values written later by the setters can be read through
  // it without fetching it again. The two background blocks below are used the same way.
  const MaterialParamBlock& m = movie.Block();
  EXPECT_TRUE(MaterialParamBlock::Check(m.Data(), m.Size(), &error)) << error;
  ASSERT_EQ(m.RecordCount(), 2u);
  EXPECT_EQ(nameOf(m, 0), "pDiffuse_AlphaMetrics");
  EXPECT_EQ(nameOf(m, 1), "pDiffuse_AlphaTexture");
  EXPECT_TRUE(movie.ViewName().IsEmpty());
  EXPECT_EQ(movie.Texture(), nullptr);
  const float metrics[4] = {1, 2, 0.5f, 0.25f};
  movie.SetMetrics(metrics);
  float read[4] = {};
  movie.GetMetrics(read);
  EXPECT_EQ(std::memcmp(read, metrics, 16), 0);

  UIBackgroundMaterial background;
  const MaterialParamBlock& e = background.EffectBlock();
  const MaterialParamBlock& t = background.TechniqueBlock();
  EXPECT_TRUE(MaterialParamBlock::Check(e.Data(), e.Size(), &error)) << error;
  EXPECT_TRUE(MaterialParamBlock::Check(t.Data(), t.Size(), &error)) << error;
  struct Expected {
    const char* name;
    uint16_t kind;
  };
  // The order is that of the records. The checks below use fixed indices from it: 0 to 2 are the
  // vectors, 3 the integer flag, 4 the noise scale and 5 the effect alpha.
  const Expected fields[] = {
      {"pCloudynessScrollA", MaterialParamBlock::kVector}, {"pCloudynessScrollB", MaterialParamBlock::kVector},
      {"pNoiseOffset", MaterialParamBlock::kVector},       {"pMinimalGuiFX", MaterialParamBlock::kInt},
      {"pNoiseScale", MaterialParamBlock::kValue},         {"pBackgroundAlpha", MaterialParamBlock::kValue}};
  ASSERT_EQ(e.RecordCount(), 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(nameOf(e, i), fields[i].name);
    EXPECT_EQ(e.GetRecord(i).kind, fields[i].kind);
  }
  for (uint32_t i = 0; i < 3; ++i) {
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(e.Data() + e.GetRecord(i).offset, zero, 16), 0) << fields[i].name;
  }
  int32_t flag = 0;
  std::memcpy(&flag, e.Data() + e.GetRecord(3).offset, 4);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(valueAt(e, 4), 0.0f);
  EXPECT_EQ(valueAt(e, 5), 1.0f);
  ASSERT_EQ(t.RecordCount(), 1u);
  EXPECT_EQ(nameOf(t, 0), "pBackgroundAlpha");
  EXPECT_EQ(valueAt(t, 0), 1.0f);
  // The two alphas are separate parameters.
  background.SetAlpha(0.25f, 0.75f);
  background.SetNoiseScale(3.0f);
  background.SetMinimalGuiFx(false);
  EXPECT_EQ(valueAt(e, 5), 0.25f);
  EXPECT_EQ(valueAt(t, 0), 0.75f);
  EXPECT_EQ(valueAt(e, 4), 3.0f);
  std::memcpy(&flag, e.Data() + e.GetRecord(3).offset, 4);
  EXPECT_EQ(flag, 0);
}

}  // namespace

namespace {

class UIMovieMaterialTextureTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The material's parameter names are symbols, so the table is needed although the test makes
    // no symbol itself. It is released after the device fixture has been torn down.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(MakeDevice());
  }
  void TearDown() override {
    DeviceTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
};

TEST_F(UIMovieMaterialTextureTest, TheTextureAndItsMetricsCountAChangeOnlyWhenTheyDiffer) {
  o3dTexture* wide = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 256, 128, 1, 0);
  o3dTexture* same = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 256, 128, 1, 0);
  o3dTexture* large = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 1024, 512, 1, 0);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(same, nullptr);
  ASSERT_NE(large, nullptr);
  UIMovieMaterial material;
  struct Step {
    o3dTexture* texture;
    uint32_t changes;
    float metrics[4];
  };
  // The texture and the metrics count as one change each. Going from none to `wide` changes both,
  // giving 2; `same` is another object with equal metrics, giving 1; null clears both, giving 2.
  // The metrics are width, height and their reciprocals. The running total ends at 7.
  const Step steps[] = {
      {wide, 2, {256, 128, 1 / 256.0f, 1 / 128.0f}},
      {wide, 0, {256, 128, 1 / 256.0f, 1 / 128.0f}},
      {same, 1, {256, 128, 1 / 256.0f, 1 / 128.0f}},  // another texture of the same size
      {nullptr, 2, {0, 0, 0, 0}},
      {nullptr, 0, {0, 0, 0, 0}},
      {large, 2, {1024, 512, 0.0009765625f, 0.001953125f}},
  };
  uint32_t total = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(total);
    EXPECT_EQ(material.UpdateFromTexture(step.texture), step.changes);
    total += step.changes;
    EXPECT_EQ(material.Texture(), step.texture);
    float metrics[4];
    material.GetMetrics(metrics);
    // Comparing bit by bit works because the sizes are powers of two, whose reciprocals are exact:
    // 1/1024 is 0.0009765625.
    EXPECT_EQ(std::memcmp(metrics, step.metrics, 16), 0);
  }
  EXPECT_EQ(material.Changes(), total);
  material.UpdateFromTexture(wide);
  // This comes before the textures are released below, so the material, which outlives those
  // calls, no longer refers to any of them.
  material.OnReleased();  // the render side lets it go: the texture is dropped
  EXPECT_EQ(material.Texture(), nullptr);
  wide->Release();
  same->Release();
  large->Release();
}

// The host over movies drawn into textures of the recording device.
class UITextureOnlyBindingTest : public BindingFixture<o3d_test::DeviceTest> {
 protected:
  void SetUp() override {
    BindingFixture::SetUp();
    ASSERT_TRUE(MakeDevice());
  }
  void TearDown() override {
    // The references are given back while the device still exists, before the base fixture takes
    // it down.
    for (o3dTexture* texture : made) texture->Release();
    BindingFixture::TearDown();
  }
  o3dTexture* Target(uint32_t width, uint32_t height) {
    o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, width, height, 1, 0);
    // A failed creation is not recorded, so TearDown can release every entry without a null check.
    if (texture != nullptr) made.push_back(texture);
    return texture;
  }
  std::vector<o3dTexture*> made;
};

// A movie seen only through its texture is drawn into its target and never
// on the screen, so no draw brings its material up to date: the frame end
// does, and takes the new target when the movie is drawn into another. A
// movie shown on the screen keeps its material as its last draw left it.
TEST_F(UITextureOnlyBindingTest, ATextureOnlyMoviesMaterialFollowsItsTargetWithoutBeingDrawn) {
  o3dTexture* wide = Target(512, 256);
  o3dTexture* square = Target(128, 128);
  ASSERT_TRUE(wide != nullptr && square != nullptr);
  auto* cells = new UIMovieBinding(host.get(), "Alpha", "MapView", "Cells");
  auto* shown = new UIMovieBinding(host.get(), "Beta", "CockpitView", "Panel");
  ASSERT_TRUE(cells->Interface() != nullptr && shown->Interface() != nullptr);
  cells->Interface()->SetTextureOnly(true);
  cells->Open();
  shown->Open();
  struct Step {
    o3dTexture* target;
    float metrics[4];
  };
  const Step steps[] = {
      {wide, {512, 256, 1 / 512.0f, 1 / 256.0f}},
      {square, {128, 128, 1 / 128.0f, 1 / 128.0f}},
      {nullptr, {0, 0, 0, 0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.metrics[0]);
    // Both movies are given this target, so the difference between their materials comes only from
    // the texture-only setting.
    loader.texture = step.target;
    Frame();
    // A null target still leaves a handle, one with the blank texture, and the material's metrics
    // then go back to zero.
    ASSERT_NE(cells->Movie()->Handle(), nullptr);
    EXPECT_EQ(cells->Movie()->Handle()->Texture(), step.target);
    EXPECT_EQ(cells->Material()->Texture(), step.target);
    float metrics[4];
    cells->Material()->GetMetrics(metrics);
    EXPECT_EQ(std::memcmp(metrics, step.metrics, 16), 0);
    EXPECT_EQ(shown->Material()->Texture(), nullptr) << "not drawn: untouched";
  }
  // No draw took place, so the material's updates came from the frame end alone.
  EXPECT_EQ(cells->Movie()->Handle()->Draws(), 0u);
  // The handle of the screen movie follows its target every frame as well, here to the null of the
  // last step. Only its material waits for a draw.
  EXPECT_EQ(shown->Movie()->Handle()->Texture(), nullptr);
  // Drawn on the screen, the other takes its texture at its draw.
  loader.texture = wide;
  Frame();
  // The frame alone has changed nothing for this material; the Draw that follows hands it the
  // texture.
  EXPECT_EQ(shown->Material()->Texture(), nullptr);
  ASSERT_TRUE(shown->Draw());
  EXPECT_EQ(shown->Material()->Texture(), wide);
  cells->Close();
  shown->Close();
  cells->Release();
  shown->Release();
  // Runs the deferred releases to the end before TearDown gives back the textures the movies were
  // drawn into.
  Frame();
  Frame();
}

}  // namespace
