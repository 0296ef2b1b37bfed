// Streaming over writer-made overlays: one provider over a packed file with
// the parts "Tex_L0".."Tex_L2", a request set driven by a changing input,
// frames of the streaming hub and the resource queue, and the shutdown
// drain.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/streaming/resource_streaming_component.h"
#include "engine/streaming/stream_lod_weights.h"
#include "engine/streaming/stream_provider.h"
#include "engine/streaming/stream_request_set.h"
#include "engine/streaming/streaming_hub.h"
#include "engine/streaming/streaming_module.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/engine/streaming/streaming_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/pack_writer.h"

namespace {

constexpr uint64_t kE2EMiB = 1048576;

// Reads each load step whole.
class StepHandler : public ResourceHandler {
 public:
  bool AllocateStep(uint32_t, uint32_t) override { return true; }
  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t) override {
    std::vector<uint8_t> bytes(byteCount);
    reader.Read(bytes.data(), byteCount);
    return true;
  }
  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t, SymbolRecord*, uint32_t) override {}
  void FinaliseStep(uint32_t) override {}
  void UnloadStep(uint32_t) override {}
  uint32_t SymbolPass() override { return 0; }
};

class TextureType : public ResourceTypeInfo {
 public:
  TextureType() : ResourceTypeInfo("Project", "Texture", 1, "tex") {}
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char*, void*) override { return new StepHandler(); }
};

// Each level: one block of `block` bytes holding its item, whose one load
// step reports `itemMain` and `itemSecond` bytes.
struct Level {
  const char* part;
  const char* item;
  uint32_t block;
  uint32_t itemMain;
  uint32_t itemSecond;
};
const Level kLevels[] = {
    {"Tex_L0", "tex0", 4096, 1000, 3 * kE2EMiB},
    {"Tex_L1", "tex1", 1024, 500, 1 * kE2EMiB},
    {"Tex_L2", "tex2", 256, 100, 1 * kE2EMiB},
};

class StreamingEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    type_ = std::make_unique<TextureType>();
    StreamingModule::StartUp();
  }
  void TearDown() override {
    StreamingModule::ShutDown();
    type_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  bool Build(PackWriter& w, PackWriterOutput& out, const std::vector<uint32_t>& items) {
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock header;
    header.bytes.assign(64, 0x5A);
    main.blocks = {header};
    main.blockDefs = {{items[3], 0, 0}};
    w.AddStream(main);
    for (uint32_t k = 0; k < 3; ++k) {
      const Level& level = kLevels[k];
      PackWriterStream stream;
      stream.name = level.part;
      PackWriterBlock block;
      block.bytes.assign(level.block, static_cast<uint8_t>(k + 1));
      stream.blocks = {block};
      stream.blockDefs = {{items[k], 0, 0}};
      stream.itemLoads.push_back({items[k], 0, level.itemMain, level.itemSecond, {{1, {1, 2, 3, 4}}}});
      w.AddStream(stream);
    }
    std::string error;
    if (!w.Build(out, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return true;
  }
  PackWriter Writer() {
    PackWriter w;
    const uint32_t t = w.AddType("Project:Texture:tex", type_->Key(), 1);
    for (const Level& level : kLevels) w.AddItem(level.item, t);
    w.AddItem("base", t);
    return w;
  }
  std::string WritePack(const std::string& name) {
    PackWriter probe = Writer();
    PackWriterOutput first;
    Build(probe, first, {0, 1, 2, 3});
    PackWriter w = Writer();
    PackWriterOutput out;
    Build(w, out, {probe.ItemIndex(0), probe.ItemIndex(1), probe.ItemIndex(2), probe.ItemIndex(3)});
    EXPECT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + name).c_str()));
    return normalised.Text();
  }

  // One frame: the streaming passes, then the resource queue.
  void Frame() {
    RunStreamingPasses(0.016f);
    ResourceManager::Get()->ProcessQueue();
  }
  std::vector<uint32_t> States(StreamingManager* manager) {
    std::vector<uint32_t> states(3, 99u);
    for (uint32_t r = 0; r < manager->ProviderCount(); ++r) {
      for (ResourceStream* stream : manager->Record(r).streams) {
        for (uint32_t k = 0; k < 3; ++k) {
          if (stream->Name() == oStringA(kLevels[k].part)) states[k] = stream->State();
        }
      }
    }
    return states;
  }
  // Frames until the states are `want` (at most 100: a hang guard).
  bool FramesUntil(StreamingManager* manager, const std::vector<uint32_t>& want) {
    for (int i = 0; i < 100; ++i) {
      if (States(manager) == want) return true;
      Frame();
    }
    return States(manager) == want;
  }

  test_support::TempFolder temp_{"engine_streaming_test_"};
  streaming_test::SymbolScope symbols_;
  std::unique_ptr<TextureType> type_;
};

TEST_F(StreamingEndToEnd, LoadedSetConvergesToTheBudgetAndDrainsAtShutdown) {
  const std::string path = WritePack("ships");
  // GPU budget 4 MiB from the tier table (no adapter: video memory 0).
  const StreamingGpuTier tiers[] = {{0, 4}, {8192, 64}};
  const StreamingBudgetEntry entry{"Textures", 64, 2, tiers};
  const streaming_test::StoredStreamingConfig config({&entry, 1, 0.1f, "Textures"});
  auto component = std::make_unique<ResourceStreamingComponent>(nullptr, config.Get());
  component->OnActivated();
  const oSymbol textures(oStringA("Textures"));
  StreamingManager* manager = component->FindManager(textures);
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->Budget().gpu, 4 * kE2EMiB);

  OverlayStreamProvider* provider = new OverlayStreamProvider(oStringA("Ships"), textures);
  provider->AddRef();
  ResourceOverlay* overlay = ResourceSystem::OpenOverlay(oStringA(path.c_str()), nullptr);
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(overlay->RequestLoad(-1.0f));
  ASSERT_TRUE(provider->AddOverlay(overlay));  // takes over our reference and request
  ResourceManager::Get()->ProcessQueue();
  ASSERT_TRUE(provider->IsReady()) << overlay->LoadInfo()->Note().Text();
  EXPECT_EQ(provider->GetDisplayName(), oStringA(overlay->Path()));

  const float weights[] = {0.05f, 0.5f, 1.0f};
  const StreamLODWeights table(weights, 3);
  auto set = std::make_unique<StreamRequestSet>();
  {
    std::unique_ptr<StreamLODRequests> requests(
        StreamRequestSet::BuildLODRequests(component.get(), textures, provider, "Tex", 3, true));
    ASSERT_NE(requests, nullptr);
    set->AddGroup(*requests, &table);
  }

  // Input 0: nothing is wanted.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(States(manager), (std::vector<uint32_t>{0, 0, 0}));

  // Input 0.5: L2 (0.5), L1 (0.375), L0 (0.2625). All three load (their
  // sizes are known only once loaded); 5 MiB is over the 4 MiB budget, so
  // the lowest, L0, goes again and stays out.
  set->ApplyLODWeights(0.5f);
  ASSERT_TRUE(FramesUntil(manager, {0, 4, 4}));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(States(manager), (std::vector<uint32_t>{0, 4, 4}));
  EXPECT_TRUE(manager->Evicted());

  // Sizes: 32 x (block definitions + 1) + 2 x 32 + blocks + item loads'
  // main memory; the second figure is the item loads' second figures.
  for (uint32_t r = 0; r < manager->ProviderCount(); ++r) {
    for (ResourceStream* stream : manager->Record(r).streams) {
      for (const Level& level : kLevels) {
        if (stream->Name() != oStringA(level.part)) continue;
        SCOPED_TRACE(level.part);
        EXPECT_EQ(stream->Sizes().cpu, uint64_t{32 * 2 + 64 + level.block + level.itemMain});
        EXPECT_EQ(stream->Sizes().gpu, uint64_t{level.itemSecond});
      }
    }
  }
  // The provider's own memory is its STATIC part: 32 x 2 + 64 + 64.
  EXPECT_EQ(provider->GetMemory(textures).cpu, 192u);
  EXPECT_EQ(provider->GetMemory(oSymbol(oStringA("Models"))).cpu, 0u);
  EXPECT_EQ(manager->Loaded().cpu, 192u);
  EXPECT_TRUE(overlay->IsPartLoaded("Tex_L1"));
  EXPECT_FALSE(overlay->IsPartLoaded("Tex_L0"));

  // A larger budget lets L0 in.
  component->SetBudget(textures, {64 * kE2EMiB, 8 * kE2EMiB});
  ASSERT_TRUE(FramesUntil(manager, {4, 4, 4}));
  EXPECT_TRUE(component->IsIdle());

  // Input 0: the streams stay loaded until unload idle is asked for.
  set->ApplyLODWeights(0.0f);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(States(manager), (std::vector<uint32_t>{4, 4, 4}));
  component->UnloadIdle();
  ASSERT_TRUE(FramesUntil(manager, {0, 0, 0}));
  EXPECT_FALSE(overlay->IsPartLoaded("Tex_L2"));

  // Shutdown: the check fails with the report while anything is held and
  // passes once the set is gone and the streams are dropped.
  set->ApplyLODWeights(1.0f);
  ASSERT_TRUE(FramesUntil(manager, {4, 4, 4}));
  ReadinessReporter first(true);
  EXPECT_FALSE(component->ReadinessPhase3(first));
  EXPECT_EQ(std::string(first.Text().Text()).rfind("Overlays/Streams still loaded:\nProvider: Ships\n", 0), 0u);
  EXPECT_NE(std::string(first.Text().Text()).find("Tex_L0:\n" + std::string(overlay->Path().Text()) + "\n"),
            std::string::npos);
  set.reset();
  component->OnDeactivated();
  bool drained = false;
  for (int i = 0; i < 100 && !drained; ++i) {
    ReadinessReporter reporter(true);
    drained = component->ReadinessPhase3(reporter);
    ResourceManager::Get()->ProcessQueue();
  }
  ASSERT_TRUE(drained);
  EXPECT_EQ(component->ManagerCount(), 0u);
  EXPECT_FALSE(overlay->IsPartLoaded("Tex_L0"));
  EXPECT_EQ(overlay->LoadInfo()->GetPartState("Tex_L1"), 0);
  component.reset();
  provider->Release();  // the last holder cancels our load request
  ResourceManager::Get()->ProcessQueue();
}

}  // namespace
