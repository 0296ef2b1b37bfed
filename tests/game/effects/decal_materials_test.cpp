// The damage decals' materials as the client meets them: the "Decals"
// item's data unit from the stand-in item set, mounted in a node that an
// item database hands out as the item's data scope, the stand-in effects
// archive and the pipeline's pass groups. The component waits for the
// item's data, then holds each kind's four materials (single decals A and
// B, trails C and D) until its teardown; a database that does not know the
// item lets it go on without materials.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/graphics/pass_groups.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "game/effects/effect_root_components.h"
#include "game/interfaces/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/thread.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/renderer/material_test_support.h"

namespace decal_materials_test {
namespace {

// The names the root's decal kinds give (StandInBase.xml), A to D.
constexpr const char* kNames[4] = {"StandInDecalScorch", "StandInDecalScorchGlow", "StandInDecalTrailScorch",
                                   "StandInDecalTrailGlow"};

// An item database that knows "Decals" (or nothing), its data unit loaded
// when told, its data scope the mounted node.
class DecalItems final : public IItemDatabase {
 public:
  class Unit final : public ItemDataUnit {
   public:
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return loaded; }
    const oStringA& DataPath() const override { return path; }
    ResourceObject* DataScope() const override { return scope; }
    oStringA path = oStringA("Win32/Items/Decals/Data");
    ResourceObject* scope = nullptr;
    bool loaded = false;
  };
  explicit DecalItems(bool known) : known_(known) {
    entry.name = oStringA(DamageDecalsComponent::kItemName);
    entry.key = ItemKeyOfName(DamageDecalsComponent::kItemName);
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    return known_ && key == entry.key ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return ready; }
  void HoldUnloads(bool) override {}
  Unit unit;
  bool ready = true;
  mutable ItemEntry entry;

 private:
  bool known_;
};

// A mark-taking object of kind 1 at the origin.
class KindOneOwner final : public DamageDecalOwner {
 public:
  void GetDecalTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  uint32_t DecalKind() const override { return 1; }
};

class DecalMaterialsTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    oStringA archive;
    NormalisePath(archive, oStringA(STANDIN_EFFECTS_ARCHIVE));
    // As the client makes it: the core's depth and shadow kinds, then the
    // pipeline's five groups.
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, archive.Text(), 7, 24, 0x8000);
    RendererStartup(manager.get());
    ASSERT_NE(manager->CreateDepthPassKind(), nullptr);
    ASSERT_NE(manager->CreateShadowPassKind(), nullptr);
    ASSERT_TRUE(groups.CreatePassGroups(manager.get()));
    hdr = groups.MainGroup();
    ASSERT_NE(hdr, nullptr);
    node = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node, nullptr);
    oStringA base;
    NormalisePath(base, oStringA((std::string(STANDIN_ITEMS_DATA) + "/Win32/Items/Decals/Data").c_str()));
    overlay = MountOverlay(node, 1, base.Text());
    ASSERT_NE(overlay, nullptr);
    for (int turn = 0; turn < 100 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  }
  void TearDown() override {
    if (data_ != nullptr) ResourceArena::Get()->Free(data_);
    if (node != nullptr) {
      UnmountOverlay(node, 1, &overlay);
      ResourceManager::Get()->ProcessQueue();
      node->Release();
      node = nullptr;
    }
    ResourceSystem::ResolvePendingRefs();
    groups.Release();
    RendererShutdown();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }
  // The construction data in the arena: every kind names the four stand-in
  // materials, except where names says otherwise for kind 2.
  const void* Data(const char* const kindTwo[4]) {
    constexpr size_t kTexts = 512;
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(DamageDecalsService::kDataBytes + kTexts, 16));
    std::memset(data_, 0, DamageDecalsService::kDataBytes + kTexts);
    char* text = reinterpret_cast<char*>(data_ + DamageDecalsService::kDataBytes);
    const auto slot = [&](const char* name) -> uint32_t {
      if (name == nullptr) return 0;
      std::strcpy(text, name);
      const uint32_t offset = Ptr32<const char>(text).Offset();
      text += std::strlen(name) + 1;
      return offset;
    };
    for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
      uint8_t* record = data_ + 8 + 32 * k;
      const float sizes[3] = {0.5f, 2.0f, 0.5f};
      std::memcpy(record, sizes, sizeof(sizes));
      const uint16_t cells = 8;
      std::memcpy(record + 20, &cells, 2);
      const size_t at[4] = {12, 16, 24, 28};
      for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t offset = slot(k == 2 ? kindTwo[s] : kNames[s]);
        std::memcpy(record + at[s], &offset, 4);
      }
    }
    return data_;
  }
  std::unique_ptr<DamageDecalsComponent> Make(IItemDatabase* items, const char* const kindTwo[4] = kNames) {
    auto component = std::make_unique<DamageDecalsComponent>(nullptr, Data(kindTwo));
    component->SetDataBytes(static_cast<uint32_t>(DamageDecalsService::kDataBytes));
    component->OnAttached();
    component->UseServices(items, manager.get());
    return component;
  }
  static MaterialInstance* Slot(const DecalKindMaterials& m, uint32_t slot) {
    MaterialInstance* const all[4] = {m.singleA, m.singleB, m.trailC, m.trailD};
    return all[slot];
  }

  material_test::NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  PipelinePassGroups groups;
  PassKind* hdr = nullptr;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  uint8_t* data_ = nullptr;
};

TEST_F(DecalMaterialsTest, TheKindsWaitForTheItemsDataThenHoldTheirFourMaterialsInTheAlphaLayer) {
  DecalItems items(true);
  items.unit.scope = node;
  items.ready = false;
  std::unique_ptr<DamageDecalsComponent> decals = Make(&items);

  ReadinessReporter waiting(true);
  EXPECT_FALSE(decals->ReadinessPhase1(waiting));
  EXPECT_EQ(std::string(waiting.Text().Text()).rfind("Waiting for ItemData Decals", 0), 0u) << waiting.Text().Text();
  items.ready = true;
  ReadinessReporter loading(true);
  EXPECT_FALSE(decals->ReadinessPhase1(loading));
  EXPECT_EQ(std::string(loading.Text().Text()).rfind("Waiting for ItemData Decals", 0), 0u) << loading.Text().Text();
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) EXPECT_EQ(decals->Decals().Materials(k).singleA, nullptr);

  items.unit.loaded = true;
  ReadinessReporter ready(true);
  ASSERT_TRUE(decals->ReadinessPhase1(ready)) << ready.Text().Text();
  const char* const effectNames[4] = {"StandInDamageDecal", "StandInDamageDecal", "StandInDecalTrail",
                                      "StandInDecalTrail"};
  const char* const techniques[4] = {"Main", "Second", "Main", "Second"};
  RenderLayer* alpha = hdr->layers[PipelinePassGroups::kAlphaPass];
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    for (uint32_t s = 0; s < 4; ++s) {
      SCOPED_TRACE(testing::Message() << "kind " << k << ", material " << s);
      MaterialInstance* instance = Slot(decals->Decals().Materials(k), s);
      ASSERT_NE(instance, nullptr);
      FragmentMaterial* material = FragmentMaterialHandle::FromName(kNames[s], node, true).Data();
      ASSERT_NE(material, nullptr);
      EXPECT_STREQ(material->EffectNameText(), effectNames[s]);
      EXPECT_STREQ(material->TechniqueNameText(), techniques[s]);
      for (uint32_t p = 0; p < manager->passKindCount; ++p) {
        MaterialVariant* variant = instance->Variant(p);
        if (p == hdr->slot) {
          ASSERT_NE(variant, nullptr) << "the archive has its pass effect";
          EXPECT_EQ(variant->layer, alpha);
        } else {
          EXPECT_EQ(variant, nullptr) << "marks draw in no other pass kind (slot " << p << ")";
        }
      }
    }
  }

  // The teardown gives them back once nothing holds marks.
  ReadinessReporter done(true);
  EXPECT_TRUE(decals->ReadinessPhase3(done)) << done.Text().Text();
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(Slot(decals->Decals().Materials(k), s), nullptr);
  }
}

TEST_F(DecalMaterialsTest, NamesThatResolveToNothingLeaveOnlyTheirSlotsEmpty) {
  struct Case {
    const char* name;
    const char* kindTwo[4];
    bool held[4];
  } cases[] = {
      {"no first name", {nullptr, kNames[1], kNames[2], kNames[3]}, {false, true, true, true}},
      {"an empty trail name", {kNames[0], kNames[1], "", kNames[3]}, {true, true, false, true}},
      {"a material the data does not hold",
       {kNames[0], "StandInNoSuchDecal", kNames[2], kNames[3]},
       {true, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecalItems items(true);
    items.unit.scope = node;
    items.unit.loaded = true;
    std::unique_ptr<DamageDecalsComponent> decals = Make(&items, c.kindTwo);
    ReadinessReporter ready(true);
    ASSERT_TRUE(decals->ReadinessPhase1(ready)) << ready.Text().Text();
    for (uint32_t s = 0; s < 4; ++s) {
      EXPECT_EQ(Slot(decals->Decals().Materials(2), s) != nullptr, c.held[s]) << "kind 2, material " << s;
      EXPECT_NE(Slot(decals->Decals().Materials(1), s), nullptr) << "kind 1, material " << s;
    }
    decals.reset();
    ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
}

TEST_F(DecalMaterialsTest, WithoutTheItemTheKindsGoOnWithoutMaterials) {
  struct Case {
    const char* name;
    bool database;
  } cases[] = {{"a database that does not know it", true}, {"no database", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecalItems items(false);
    std::unique_ptr<DamageDecalsComponent> decals = Make(c.database ? &items : nullptr);
    ReadinessReporter ready(true);
    EXPECT_TRUE(decals->ReadinessPhase1(ready)) << ready.Text().Text();
    for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
      for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(Slot(decals->Decals().Materials(k), s), nullptr);
    }
    decals.reset();
    ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
}

// A pipeline that keeps its device-object holders.
class HolderPipeline final : public IRenderPipelineService {
 public:
  bool RegisterRenderPass(const char*, IPipelinePassRenderer*) override { return false; }
  void UnregisterRenderPass(const char*, IPipelinePassRenderer*) override {}
  void AddDeviceObjectHolder(IDeviceObjectHolder* holder) override { holders.insert(holder); }
  void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) override { holders.erase(holder); }
  // The device closes: every holder is told once and forgotten.
  void Release() {
    std::set<IDeviceObjectHolder*> told;
    told.swap(holders);
    for (IDeviceObjectHolder* holder : told) holder->ReleaseDeviceObjects();
  }
  std::set<IDeviceObjectHolder*> holders;
};

// The materials are the pipeline's objects: a pipeline that lets its
// objects go takes them (the decals go on without), and a teardown leaves
// the pipeline's holder list.
TEST_F(DecalMaterialsTest, ThePipelinesReleaseTakesTheMaterialsAndTheTeardownLeavesItsHolders) {
  struct Case {
    const char* name;
    bool deviceCloses;
  } cases[] = {{"the device closes first", true}, {"the teardown comes first", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecalItems items(true);
    items.unit.scope = node;
    items.unit.loaded = true;
    HolderPipeline pipeline;
    auto decals = std::make_unique<DamageDecalsComponent>(nullptr, Data(kNames));
    decals->SetDataBytes(static_cast<uint32_t>(DamageDecalsService::kDataBytes));
    decals->OnAttached();
    decals->UseServices(&items, manager.get(), &pipeline);
    ReadinessReporter ready(true);
    ASSERT_TRUE(decals->ReadinessPhase1(ready));
    ASSERT_NE(decals->Decals().Materials(0).singleA, nullptr);
    EXPECT_EQ(pipeline.holders.count(decals.get()), 1u);
    if (c.deviceCloses) {
      pipeline.Release();
      for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(Slot(decals->Decals().Materials(k), s), nullptr);
      }
    }
    ReadinessReporter done(true);
    EXPECT_TRUE(decals->ReadinessPhase3(done));
    EXPECT_TRUE(pipeline.holders.empty());
    decals.reset();
    ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
}

// The teardown waits, kind by kind, for the owners' single decals, then
// their trails, then the orphaned handles, each as a container wait.
TEST_F(DecalMaterialsTest, TheTeardownWaitsForTrailsAfterSinglesAndThenForOrphanedHandles) {
  DecalItems items(true);
  items.unit.scope = node;
  items.unit.loaded = true;
  std::unique_ptr<DamageDecalsComponent> decals = Make(&items);
  ReadinessReporter ready(true);
  ASSERT_TRUE(decals->ReadinessPhase1(ready));
  DamageDecalsService& service = decals->Decals();
  service.SetQuality(2, true);
  service.SetTrailPool(1);
  KindOneOwner marked;
  KindOneOwner trailed;
  service.AddSingleDamageDecal(oVector4(0, 0, 0, 1), oVector4(0, 1, 0, 0), oVector4(1, 0, 0, 0), &marked);
  DecalTrailHandle* trail = service.CreateDecalTrail(&trailed, nullptr);
  ASSERT_NE(trail, nullptr);

  const auto wait = [&]() {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(decals->ReadinessPhase3(reporter));
    return std::string(reporter.Text().Text());
  };
  EXPECT_EQ(wait(), "Waiting for container 'm_decals[ 1 ].m_singleDamageDecals' with 1 element.");
  service.RemoveOwner(&marked);
  EXPECT_EQ(wait(), "Waiting for container 'm_decals[ 1 ].m_accumulatedDecals' with 1 element.");
  EXPECT_NE(Slot(service.Materials(1), 0), nullptr) << "held until the teardown passes";

  // Dropping the trail pool orphans the handle that still feeds it.
  service.SetTrailPool(0);
  ASSERT_TRUE(trail->IsOrphaned());
  EXPECT_EQ(wait(),
            "Waiting for container 'm_orphanedTrails. DecalTrailNowUnrefernced() may not be getting called by object "
            "holding onto handle.' with 1 element.");
  trail->Release();
  ReadinessReporter done(true);
  EXPECT_TRUE(decals->ReadinessPhase3(done)) << done.Text().Text();
  EXPECT_TRUE(service.Rings().empty());
  EXPECT_EQ(service.TrailGroupsInUse(), 0u);
  EXPECT_EQ(Slot(service.Materials(1), 0), nullptr);
}

// A batch renderer that keeps what each batch was begun with and given.
class RecordingBatches final : public IDecalBatchRenderer {
 public:
  struct Batch {
    uint32_t zero;
    MaterialInstance* first;
    MaterialInstance* second;
    uint32_t layer;
    int32_t minusOne;
    const DecalTrailMesh* mesh;
    std::vector<std::array<float, 4>> rects;
    std::vector<std::array<float, 4>> extras;
  };
  class BatchWriter final : public Writer {
   public:
    void Add(const float[16], const float rect[4], const float extra[4]) override {
      batch->rects.push_back({rect[0], rect[1], rect[2], rect[3]});
      batch->extras.push_back({extra[0], extra[1], extra[2], extra[3]});
    }
    Batch* batch = nullptr;
  };
  Writer* Begin(RenderContext*, uint32_t zero, MaterialInstance* first, MaterialInstance* second, uint32_t layer,
                int32_t minusOne, const DecalTrailMesh* mesh) override {
    if (refuseSingles && mesh == nullptr) return nullptr;
    batches.push_back(Batch{zero, first, second, layer, minusOne, mesh, {}, {}});
    writer.batch = &batches.back();
    return &writer;
  }
  void End(Writer*) override { ++ended; }
  bool refuseSingles = false;
  std::deque<Batch> batches;
  BatchWriter writer;
  int ended = 0;
};

// A mark-taking object of a kind at a place.
class PlacedOwner final : public DamageDecalOwner {
 public:
  PlacedOwner(uint32_t kind, float x) : kind_(kind), x_(x) {}
  void GetDecalTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(x_, 0.0f, 0.0f, 1.0f);
  }
  uint32_t DecalKind() const override { return kind_; }

 private:
  uint32_t kind_;
  float x_;
};

// A submission draws each kind's singles as one batch with materials A and
// B, then each trail with C, D and its mesh; a singles batch that cannot
// be begun skips the whole kind; nothing is drawn while decals are off.
TEST_F(DecalMaterialsTest, ASubmissionDrawsEachKindsSinglesThenItsTrailsWithTheirMaterials) {
  struct Case {
    const char* name;
    bool refuseSingles;
    bool enabled;
    std::vector<uint32_t> kinds;  // per batch: the kind whose materials it has (trails + 10)
  } cases[] = {
      {"every batch begun", false, true, {1, 11, 13}},
      {"the singles batch refused", true, true, {13}},
      {"decals off", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecalItems items(true);
    items.unit.scope = node;
    items.unit.loaded = true;
    std::unique_ptr<DamageDecalsComponent> decals = Make(&items);
    ReadinessReporter ready(true);
    ASSERT_TRUE(decals->ReadinessPhase1(ready));
    DamageDecalsService& service = decals->Decals();
    service.SetQuality(4, true);
    service.SetTrailPool(4);
    PlacedOwner marked(1, 5.0f);
    PlacedOwner trailOnly(3, -5.0f);
    for (float y : {0.0f, 4.0f}) {
      service.AddSingleDamageDecal(oVector4(0, y, 0, 1), oVector4(0, 1, 0, 0), oVector4(1, 0, 0, 0), &marked);
    }
    DecalTrailHandle* trails[2] = {service.CreateDecalTrail(&marked, nullptr),
                                   service.CreateDecalTrail(&trailOnly, nullptr)};
    for (DecalTrailHandle* trail : trails) {
      ASSERT_NE(trail, nullptr);
      for (float x : {0.0f, 10.0f, 20.0f}) trail->AddPoint(oVector4(x, 0, 0, 1), oVector4(0, 1, 0, 0), oVector4());
    }
    service.FrameUpdate(1.0f / 60.0f);  // the trails' meshes
    service.SetQuality(4, c.enabled);

    RecordingBatches batches;
    batches.refuseSingles = c.refuseSingles;
    service.Draw(batches, nullptr, 7);
    ASSERT_EQ(batches.batches.size(), c.kinds.size());
    EXPECT_EQ(batches.ended, static_cast<int>(c.kinds.size()));
    size_t i = 0;
    for (const RecordingBatches::Batch& batch : batches.batches) {
      const uint32_t kind = c.kinds[i++] % 10;
      const bool trail = c.kinds[i - 1] >= 10;
      SCOPED_TRACE(testing::Message() << "batch " << i - 1);
      const DecalKindMaterials& m = service.Materials(kind);
      EXPECT_EQ(batch.first, trail ? m.trailC : m.singleA);
      EXPECT_EQ(batch.second, trail ? m.trailD : m.singleB);
      EXPECT_NE(batch.first, nullptr);
      EXPECT_EQ(batch.zero, 0u);
      EXPECT_EQ(batch.layer, 7u);
      EXPECT_EQ(batch.minusOne, -1);
      EXPECT_EQ(batch.mesh != nullptr, trail);
      if (trail) {
        ASSERT_EQ(batch.rects.size(), 1u);
        EXPECT_EQ(batch.rects[0], (std::array<float, 4>{333.0f, 555.0f, 555.0f, 333.0f}));
        EXPECT_FLOAT_EQ(batch.extras[0][1], kind == 1 ? 5.0f : -5.0f) << "the owner's position";
        EXPECT_EQ(batch.mesh->segmentCount, 2u);
      } else {
        EXPECT_EQ(batch.rects.size(), 2u) << "both decals in one batch";
      }
    }
    for (DecalTrailHandle* trail : trails) trail->Release();
    service.RemoveOwner(&marked);
    service.RemoveOwner(&trailOnly);
    decals.reset();
    ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
}

}  // namespace
}  // namespace decal_materials_test
