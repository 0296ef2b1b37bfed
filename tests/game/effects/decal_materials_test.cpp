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

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/pass_groups.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/models/damage_decal_renderer.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "game/effects/decal_batch_renderer.h"
#include "game/effects/effect_root_components.h"
#include "game/interfaces/item_database.h"
#include "platform/d3d11/sd3d_resource.h"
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
    // Reference counting does nothing because the unit is a plain member of DecalItems, which must
    // therefore outlive the component using it.
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return loaded; }
    const oStringA& DataPath() const override { return path; }
    ResourceObject* DataScope() const override { return scope; }
    oStringA path = oStringA("Win32/Items/Decals/Data");
    ResourceObject* scope = nullptr;
    bool loaded = false;
  };
  // The entry stores the address of the unit member, so this object has to stay where it was
  // built.
  explicit DecalItems(bool known) : known_(known) {
    entry.name = oStringA(DamageDecalsComponent::kItemName);
    entry.key = ItemKeyOfName(DamageDecalsComponent::kItemName);
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  // Lookups by name end up here through the key, so the known_ flag alone decides whether the item
  // exists. An unknown item is an empty handle, not an error.
  ItemHandle FindItemByKey(uint32_t key) const override {
    return known_ && key == entry.key ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  // Separate from the unit's loaded flag: a test can hold the component back first at the database
  // and then at the item's data.
  bool IsReady() const override { return ready; }
  void HoldUnloads(bool) override {}
  Unit unit;
  bool ready = true;
  // Mutable so that the const lookup can pass a non-const pointer to the entry.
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

// Builds the surroundings the component needs: file system, symbols, fragment render manager with
// its pass kinds, and the mounted item data. A test then makes its component from a data block in
// the arena. The component has to go before that block is freed and before TearDown takes the
// renderer apart; as a local of the test body it does.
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
    // The manager is made known to the renderer before any pass kind is created, and
    // RendererShutdown withdraws it before the manager is destroyed.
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
    // Processes the load queue while the overlay reports state 1, for at most 100 turns. A load
    // that stalls then fails the state check below, with the loader's note, instead of hanging the
    // test.
    for (int turn = 0; turn < 100 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  }
  // Runs even when SetUp stopped at a failed assertion, hence the null checks. The overlay is
  // unmounted and the queue processed before the node is released, and the pass groups are
  // released while their manager still exists.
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
    // The four default names take 88 bytes with their terminators, so 512 bytes hold the names of
    // five kinds. More kinds or longer names need a larger value here.
    constexpr size_t kTexts = 512;
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(DamageDecalsService::kDataBytes + kTexts, 16));
    std::memset(data_, 0, DamageDecalsService::kDataBytes + kTexts);
    char* text = reinterpret_cast<char*>(data_ + DamageDecalsService::kDataBytes);
    // Copies a name to the end of the texts and returns its 32-bit arena offset; text then moves
    // past the terminator, so names do not overlap. A null name writes nothing and gives offset 0.
    const auto slot = [&](const char* name) -> uint32_t {
      if (name == nullptr) return 0;
      std::strcpy(text, name);
      const uint32_t offset = Ptr32<const char>(text).Offset();
      text += std::strlen(name) + 1;
      return offset;
    };
    for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
      uint8_t* record = data_ + 8 + 32 * k;
      // Minimum, maximum and merge threshold, in the order in which they lie in the record.
      const float sizes[3] = {0.5f, 2.0f, 0.5f};
      std::memcpy(record, sizes, sizeof(sizes));
      const uint16_t cells = 8;
      std::memcpy(record + 20, &cells, 2);
      // Byte 20, between the two pairs of names, holds the cell count, which is why the offsets
      // jump from 16 to 24. The order matches kNames: singles A and B, then trails C and D.
      const size_t at[4] = {12, 16, 24, 28};
      for (uint32_t s = 0; s < 4; ++s) {
        // Kind 2 takes the caller's names and the other kinds keep the defaults, so a test can
        // compare a changed kind with an unchanged one.
        const uint32_t offset = slot(k == 2 ? kindTwo[s] : kNames[s]);
        std::memcpy(record + at[s], &offset, 4);
      }
    }
    return data_;
  }
  // Brings a component to the point where its readiness can be asked: data size, then attachment,
  // then services. No pipeline is passed, so tests that need the device-object holder list do
  // these steps themselves.
  std::unique_ptr<DamageDecalsComponent> Make(IItemDatabase* items, const char* const kindTwo[4] = kNames) {
    auto component = std::make_unique<DamageDecalsComponent>(nullptr, Data(kindTwo));
    component->SetDataBytes(static_cast<uint32_t>(DamageDecalsService::kDataBytes));
    component->OnAttached();
    component->UseServices(items, manager.get());
    return component;
  }
  // Gives the four materials the index order of kNames, so loops can compare slot s with name s.
  // The slot must be below 4.
  static MaterialInstance* Slot(const DecalKindMaterials& m, uint32_t slot) {
    MaterialInstance* const all[4] = {m.singleA, m.singleB, m.trailC, m.trailD};
    return all[slot];
  }

  material_test::NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  PipelinePassGroups groups;
  // Borrowed from the pass groups and not released on its own; its slot and layers are what the
  // material checks compare against.
  PassKind* hdr = nullptr;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  // The block of the latest Data call. Tests that free it themselves set it to null, so TearDown
  // does not free it a second time.
  uint8_t* data_ = nullptr;
};

TEST_F(DecalMaterialsTest, TheKindsWaitForTheItemsDataThenHoldTheirFourMaterialsInTheAlphaLayer) {
  DecalItems items(true);
  // The mounted node is the scope in which the material names are looked up.
  items.unit.scope = node;
  items.ready = false;
  std::unique_ptr<DamageDecalsComponent> decals = Make(&items);

  ReadinessReporter waiting(true);
  EXPECT_FALSE(decals->ReadinessPhase1(waiting));
  // A position of 0 from rfind means that the text starts with this phrase; whatever follows it is
  // not compared.
  EXPECT_EQ(std::string(waiting.Text().Text()).rfind("Waiting for ItemData Decals", 0), 0u) << waiting.Text().Text();
  items.ready = true;
  // The database is now ready but the unit is not loaded, and the wait begins with the same
  // phrase. No kind may hold a material before both conditions are met.
  ReadinessReporter loading(true);
  EXPECT_FALSE(decals->ReadinessPhase1(loading));
  EXPECT_EQ(std::string(loading.Text().Text()).rfind("Waiting for ItemData Decals", 0), 0u) << loading.Text().Text();
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) EXPECT_EQ(decals->Decals().Materials(k).singleA, nullptr);

  items.unit.loaded = true;
  ReadinessReporter ready(true);
  ASSERT_TRUE(decals->ReadinessPhase1(ready)) << ready.Text().Text();
  // Both singles share one effect and both trails another; the pairs differ by technique, Main for
  // the first material and Second for the other.
  const char* const effectNames[4] = {"StandInDamageDecal", "StandInDamageDecal", "StandInDecalTrail",
                                      "StandInDecalTrail"};
  const char* const techniques[4] = {"Main", "Second", "Main", "Second"};
  RenderLayer* alpha = hdr->layers[PipelinePassGroups::kAlphaPass];
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    for (uint32_t s = 0; s < 4; ++s) {
      SCOPED_TRACE(testing::Message() << "kind " << k << ", material " << s);
      MaterialInstance* instance = Slot(decals->Decals().Materials(k), s);
      ASSERT_NE(instance, nullptr);
      // Looks the material up by name in the same node, to check the effect and technique behind
      // the slot's instance.
      FragmentMaterial* material = FragmentMaterialHandle::FromName(kNames[s], node, true).Data();
      ASSERT_NE(material, nullptr);
      EXPECT_STREQ(material->EffectNameText(), effectNames[s]);
      EXPECT_STREQ(material->TechniqueNameText(), techniques[s]);
      // Goes through all of the manager's pass kinds, so a variant made for the depth or shadow
      // pass would fail the test as well as a missing one in the main pass.
      for (uint32_t p = 0; p < manager->passKindCount; ++p) {
        MaterialVariant* variant = instance->Variant(p);
        if (p == hdr->slot) {
          ASSERT_NE(variant, nullptr) << "the archive has its pass effect";
          // The variant has to sit in the alpha layer of the main group; the layer is compared by
          // identity.
          EXPECT_EQ(variant->layer, alpha);
        } else {
          EXPECT_EQ(variant, nullptr) << "marks draw in no other pass kind (slot " << p << ")";
        }
      }
    }
  }

  // The teardown gives them back once nothing holds marks.
  ReadinessReporter done(true);
  // No owner was marked and no trail created, so the teardown passes at the first call and the
  // slots are empty afterwards.
  EXPECT_TRUE(decals->ReadinessPhase3(done)) << done.Text().Text();
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(Slot(decals->Decals().Materials(k), s), nullptr);
  }
}

TEST_F(DecalMaterialsTest, NamesThatResolveToNothingLeaveOnlyTheirSlotsEmpty) {
  struct Case {
    const char* name;
    const char* kindTwo[4];
    // Expected state of slots A to D for kind 2: exactly the slot with the altered name is empty.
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
    // A name that cannot be resolved does not hold up readiness; the component becomes ready with
    // that slot empty.
    ASSERT_TRUE(decals->ReadinessPhase1(ready)) << ready.Text().Text();
    for (uint32_t s = 0; s < 4; ++s) {
      EXPECT_EQ(Slot(decals->Decals().Materials(2), s) != nullptr, c.held[s]) << "kind 2, material " << s;
      // Kind 1 has the default names and acts as the control: a problem in kind 2 must not spread
      // to it.
      EXPECT_NE(Slot(decals->Decals().Materials(1), s), nullptr) << "kind 1, material " << s;
    }
    // The component was built on the data block, so it is destroyed first and the block freed
    // after it. Clearing data_ keeps TearDown from freeing the block again.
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
    // Passes either a database that returns an empty handle or no database at all; both have to
    // end in the same state.
    std::unique_ptr<DamageDecalsComponent> decals = Make(c.database ? &items : nullptr);
    ReadinessReporter ready(true);
    // Ready at the first call, in contrast to a known item that is still loading, where the
    // component waits.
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
  // No pass renderer is accepted: this pipeline exists for its holder list.
  bool RegisterRenderPass(const char*, IPipelinePassRenderer*) override { return false; }
  void UnregisterRenderPass(const char*, IPipelinePassRenderer*) override {}
  void AddDeviceObjectHolder(IDeviceObjectHolder* holder) override { holders.insert(holder); }
  void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) override { holders.erase(holder); }
  // The device closes: every holder is told once and forgotten.
  void Release() {
    std::set<IDeviceObjectHolder*> told;
    // The set is emptied before anyone is told. A holder that removes itself during
    // ReleaseDeviceObjects then erases from the empty member set and not from the one being
    // walked, whose iterators stay valid.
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
    // Written out instead of calling Make, because the pipeline has to be passed to UseServices.
    auto decals = std::make_unique<DamageDecalsComponent>(nullptr, Data(kNames));
    decals->SetDataBytes(static_cast<uint32_t>(DamageDecalsService::kDataBytes));
    decals->OnAttached();
    decals->UseServices(&items, manager.get(), &pipeline);
    ReadinessReporter ready(true);
    ASSERT_TRUE(decals->ReadinessPhase1(ready));
    ASSERT_NE(decals->Decals().Materials(0).singleA, nullptr);
    // The component has registered itself by the time it is ready, so a closing device can reach
    // its materials.
    EXPECT_EQ(pipeline.holders.count(decals.get()), 1u);
    // When the device closes first, the materials must already be gone here, before the teardown
    // runs.
    if (c.deviceCloses) {
      pipeline.Release();
      for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(Slot(decals->Decals().Materials(k), s), nullptr);
      }
    }
    ReadinessReporter done(true);
    EXPECT_TRUE(decals->ReadinessPhase3(done));
    // Holds on both paths: Release had emptied the set in the first case, and in the second the
    // component took itself out.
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
  // One trail group is enough for the single trail below, and a later resize to 0 is sure to take
  // it away.
  service.SetTrailPool(1);
  // Two owners of the same kind, one with a mark and one with a trail, so that each cause of
  // waiting can be removed separately.
  KindOneOwner marked;
  KindOneOwner trailed;
  service.AddSingleDamageDecal(oVector4(0, 0, 0, 1), oVector4(0, 1, 0, 0), oVector4(1, 0, 0, 0), &marked);
  DecalTrailHandle* trail = service.CreateDecalTrail(&trailed, nullptr);
  ASSERT_NE(trail, nullptr);

  // Uses a fresh reporter for each call, so the text returned belongs to the current wait and
  // holds nothing from an earlier one.
  const auto wait = [&]() {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(decals->ReadinessPhase3(reporter));
    return std::string(reporter.Text().Text());
  };
  EXPECT_EQ(wait(), "Waiting for container 'm_decals[ 1 ].m_singleDamageDecals' with 1 element.");
  // Removes the marked owner alone. The trail of the other owner becomes the reason for waiting,
  // still under kind 1.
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
  // Once the last handle is released the teardown goes through, and the rings, trail groups and
  // materials are given up in the same call.
  ReadinessReporter done(true);
  EXPECT_TRUE(decals->ReadinessPhase3(done)) << done.Text().Text();
  EXPECT_TRUE(service.Rings().empty());
  EXPECT_EQ(service.TrailGroupsInUse(), 0u);
  EXPECT_EQ(Slot(service.Materials(1), 0), nullptr);
}

// A batch renderer that keeps what each batch was begun with and given.
class RecordingBatches final : public IDecalBatchRenderer {
 public:
  // One record per successful Begin, with the arguments as given. A null mesh marks a batch of
  // singles; a trail batch carries its mesh.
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
    // Keeps the rectangle and the extra values and leaves out the matrix, which these checks do
    // not use.
    void Add(const float[16], const float rect[4], const float extra[4]) override {
      batch->rects.push_back({rect[0], rect[1], rect[2], rect[3]});
      batch->extras.push_back({extra[0], extra[1], extra[2], extra[3]});
    }
    Batch* batch = nullptr;
  };
  Writer* Begin(DecalSet*, uint32_t zero, MaterialInstance* first, MaterialInstance* second, uint32_t layer,
                int32_t minusOne, const DecalTrailMesh* mesh) override {
    // Refuses singles alone, recognised by the null mesh, so the test can see whether a kind's
    // trails are still attempted.
    if (refuseSingles && mesh == nullptr) return nullptr;
    batches.push_back(Batch{zero, first, second, layer, minusOne, mesh, {}, {}});
    // The one writer is pointed at the newest batch, so batches must be written one after another.
    // A deque keeps earlier elements in place when another is added.
    writer.batch = &batches.back();
    return &writer;
  }
  // Counts completed batches. Comparing it with the number begun shows that each one was closed; a
  // refused Begin must not be followed by an End.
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
    // A value below 10 is a kind's singles and 10 more is its trail: 1 is the singles of kind 1,
    // 11 its trail and 13 the trail of kind 3. Kind 3 has no singles, so its trail is drawn even
    // when singles batches are refused, while the trail of kind 1 is lost with its singles.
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
    // One owner has both marks and a trail, the other a trail alone. Their positions, 5 and -5,
    // also identify the trail batches by their extra values.
    PlacedOwner marked(1, 5.0f);
    PlacedOwner trailOnly(3, -5.0f);
    for (float y : {0.0f, 4.0f}) {
      service.AddSingleDamageDecal(oVector4(0, y, 0, 1), oVector4(0, 1, 0, 0), oVector4(1, 0, 0, 0), &marked);
    }
    DecalTrailHandle* trails[2] = {service.CreateDecalTrail(&marked, nullptr),
                                   service.CreateDecalTrail(&trailOnly, nullptr)};
    for (DecalTrailHandle* trail : trails) {
      ASSERT_NE(trail, nullptr);
      // Three points 10 apart on a straight line are stored without a corner copy and give two
      // segments.
      for (float x : {0.0f, 10.0f, 20.0f}) trail->AddPoint(oVector4(x, 0, 0, 1), oVector4(0, 1, 0, 0), oVector4());
    }
    service.FrameUpdate(1.0f / 60.0f);  // the trails' meshes
    // Set after the trails exist, because none could be created while decals are off. The third
    // case thus has marks and trails to draw and still must begin no batch.
    service.SetQuality(4, c.enabled);

    RecordingBatches batches;
    batches.refuseSingles = c.refuseSingles;
    // The view is null, which the recording renderer ignores; 7 is an arbitrary layer number that
    // has to reach each batch unchanged.
    service.Draw(batches, nullptr, 7);
    ASSERT_EQ(batches.batches.size(), c.kinds.size());
    EXPECT_EQ(batches.ended, static_cast<int>(c.kinds.size()));
    size_t i = 0;
    for (const RecordingBatches::Batch& batch : batches.batches) {
      // The index moves on here, so the lines below read the same entry at i - 1. For 13 this
      // gives kind 3, and 13 >= 10 makes it a trail.
      const uint32_t kind = c.kinds[i++] % 10;
      const bool trail = c.kinds[i - 1] >= 10;
      SCOPED_TRACE(testing::Message() << "batch " << i - 1);
      const DecalKindMaterials& m = service.Materials(kind);
      EXPECT_EQ(batch.first, trail ? m.trailC : m.singleA);
      EXPECT_EQ(batch.second, trail ? m.trailD : m.singleB);
      // Guards the two comparisons above, which would also hold if both sides were null.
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
        // The marks at y 0 and 4 did not merge and share a batch, whereas a trail batch has one
        // instance.
        EXPECT_EQ(batch.rects.size(), 2u) << "both decals in one batch";
      }
    }
    // Handles are released and owners removed while the service still exists, then the component
    // goes, and its data block last.
    for (DecalTrailHandle* trail : trails) trail->Release();
    service.RemoveOwner(&marked);
    service.RemoveOwner(&trailOnly);
    decals.reset();
    ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
}

// What the decal renderer is asked to draw: the effects applied, the
// instanced draws and the instances written for them.
class DecalDraws final : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  // Keeps the effect of each application in order, so the test can see which material preceded
  // which draw.
  void ApplyEffect(const Model2MaterialPass* m) override { effects.push_back(m->effect); }
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  void SetStream(uint32_t, o3dVertexBuffer*, uint32_t, o3dVertexDeclaration*) override {}
  void SetWorld(const float*) override {}
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  void Draw(bool, uint32_t, uint32_t) override {}
  void SetInstancing(uint32_t, uint32_t) override {}
  void DrawInstanced(bool, uint32_t, uint32_t primitives, uint32_t instances, uint32_t vertices) override {
    // The first two arguments are dropped; the three kept are the counts that follow from the
    // number of boxes and records.
    draws.push_back({primitives, instances, vertices});
  }
  // Hands out ordinary memory sized for count decal instances in place of a vertex buffer. Each
  // lock gets its own vector, so the pointer returned for one run stays valid when the next is
  // locked.
  void* LockTransientVertices(uint32_t, o3dVertexDeclaration*, uint32_t count) override {
    runs.emplace_back(count);
    return runs.back().data();
  }
  std::vector<o3dxEffect*> effects;
  std::vector<std::array<uint32_t, 3>> draws;  // triangles, instances, vertices
  std::deque<std::vector<::DecalInstance>> runs;
};

// The marks of a kind-1 owner drawn through the models' decal renderer: the
// singles as one run of records over the unit box, the trail as one record
// over its own box set written from the mesh, both with their materials'
// Alpha effects, and the instances the renderer writes made from those
// records.
TEST_F(DecalMaterialsTest, TheBatchesBecomeDecalRunsOverTheUnitBoxAndTheTrailsBoxSets) {
  // One empty frame is enough for the numbering; the pass description and the draw call further
  // down read those numbers.
  manager->BeginFrame();  // the layers are numbered
  manager->EndFrame();
  DecalItems items(true);
  items.unit.scope = node;
  items.unit.loaded = true;
  std::unique_ptr<DamageDecalsComponent> decals = Make(&items);
  ReadinessReporter ready(true);
  ASSERT_TRUE(decals->ReadinessPhase1(ready)) << ready.Text().Text();
  DamageDecalRenderer* renderer = decals->Renderer();
  ASSERT_NE(renderer, nullptr);
  // Renderer and batches exist once the readiness phase has passed with a render manager present.
  ASSERT_NE(decals->Batches(), nullptr);
  DamageDecalsService& service = decals->Decals();
  service.SetQuality(4, true);
  service.SetTrailPool(4);
  PlacedOwner marked(1, 5.0f);
  for (float y : {0.0f, 4.0f}) {
    service.AddSingleDamageDecal(oVector4(0, y, 0, 1), oVector4(0, 1, 0, 0), oVector4(1, 0, 0, 0), &marked);
  }
  DecalTrailHandle* trail = service.CreateDecalTrail(&marked, nullptr);
  ASSERT_NE(trail, nullptr);
  for (float x : {0.0f, 10.0f, 20.0f}) trail->AddPoint(oVector4(x, 0, 0, 1), oVector4(0, 1, 0, 0), oVector4());
  service.FrameUpdate(0.25f);

  // Nothing is begun without a view.
  EXPECT_EQ(decals->Batches()->Begin(nullptr, 0, service.Materials(1).singleA, nullptr, 10, -1, nullptr), nullptr);

  DecalSet view;
  renderer->BeginSubmission();
  // Writes the singles and the trail of kind 1 into the view as two fragments over three records:
  // records 0 and 1 for the marks, record 2 for the trail.
  service.Draw(*decals->Batches(), &view, DamageDecalsComponent::kLayer);
  // No writer may stay open after a submission, so each batch begun was also ended.
  EXPECT_EQ(renderer->OpenWriters(), 0u);
  ASSERT_EQ(view.fragments.size(), 2u);
  ASSERT_EQ(view.decals.size(), 3u);
  // Asks the service directly for the same marks, as the reference for what went through the
  // batches.
  const std::vector<SingleDecalInstance> singles = service.DrawKind(1);
  ASSERT_EQ(singles.size(), 2u);
  for (size_t d = 0; d < singles.size(); ++d) {
    SCOPED_TRACE(testing::Message() << "single " << d);
    // Compared byte for byte: the 64-byte matrix, then the atlas and age values as the record's
    // two parameter vectors.
    EXPECT_EQ(std::memcmp(view.decals[d].world, singles[d].rows, 64), 0);
    EXPECT_EQ(std::memcmp(view.decals[d].parameters[0], singles[d].atlas, 16), 0);
    EXPECT_EQ(std::memcmp(view.decals[d].parameters[1], singles[d].age, 16), 0);
  }
  const DecalTrail& drawn = service.TrailGroupOf(&marked)->trails[0];
  ASSERT_NE(drawn.mesh, nullptr);
  const float rect[4] = {333.0f, 555.0f, 555.0f, 333.0f};
  EXPECT_EQ(std::memcmp(view.decals[2].parameters[0], rect, 16), 0);
  // The trail's record holds the owner's transform, here x 5; its points are in the owner's space
  // and live in the box set.
  EXPECT_FLOAT_EQ(view.decals[2].world[12], 5.0f);
  EXPECT_EQ(view.fragments[0].boxSet, renderer->OwnBoxSets()[0]) << "singles over the unit box";
  // Box sets of trails are found by their mesh, so each mesh leads to the set written from it.
  const DecalBoxSet* boxes = decals->Batches()->BoxSetOf(drawn.mesh.get());
  ASSERT_NE(boxes, nullptr);
  EXPECT_EQ(view.fragments[1].boxSet, boxes);
  EXPECT_EQ(view.fragments[0].first, 0u);
  // The end is exclusive: records 0 and 1 belong to the first fragment.
  EXPECT_EQ(view.fragments[0].end, 2u);

  // The trail's box set holds its two segments: box s is segment s.
  ASSERT_EQ(drawn.mesh->segmentCount, 2u);
  EXPECT_EQ(boxes->DrawnEntry().boxes, 2u);
  // Room for eight boxes of eight vertices, the most a full trail of nine drawn points needs; two
  // of the boxes are in use here.
  EXPECT_EQ(boxes->VerticesPerEntry(), 64u);
  const uint8_t* bytes = boxes->DrawnEntry().buffer->Holder()->buffer->Bytes();
  struct Corner {
    uint32_t box, vertex;
    uint16_t x;      // half float: a's corners sit at a.x, b's at b.x
    uint16_t uv[4];  // the first two extra pairs: (uA, 1/3) and (uA, 0)
  };
  // Half floats: 0x4900 is 10, 0x4D00 is 20, 0x3555 is about 1/3 and 0x38CD about 0.6. Box 0
  // therefore spans x 0 to 10 and box 1 spans x 10 to 20.
  const Corner corners[] = {
      {0, 0, 0x0000, {0x0000, 0x3555, 0x0000, 0x0000}},  // the start cap: u 0 to 0.3
      {0, 3, 0x4900, {0x0000, 0x3555, 0x0000, 0x0000}},
      {1, 0, 0x4900, {0x38CD, 0x3555, 0x38CD, 0x0000}},  // ends at the newest point: u 0.6 to 1.0
      {1, 7, 0x4D00, {0x38CD, 0x3555, 0x38CD, 0x0000}},
  };
  for (const Corner& c : corners) {
    SCOPED_TRACE(testing::Message() << "box " << c.box << ", vertex " << c.vertex);
    // A vertex has 44 bytes and a box eight of them, 352 in all. Vertex 7 of box 1 starts at 352 +
    // 308 = 660.
    const uint8_t* v = bytes + 352 * c.box + 44 * c.vertex;
    // The first 40 bytes are twenty half floats; the last four are a full float with the segment's
    // age. The copies avoid reading the byte buffer through pointers of another type.
    uint16_t h[20];
    std::memcpy(h, v, 40);
    uint32_t word;
    std::memcpy(&word, v + 40, 4);
    EXPECT_EQ(h[0], c.x);
    // The vertices number faces differently from the mesh, where +y is face 0.
    EXPECT_EQ(h[3], 0x4000) << "a normal along +Y: face kind 2 (+y)";
    EXPECT_EQ(h[4], c.x) << "across a +y face: x, then z";
    EXPECT_EQ((std::vector<uint16_t>{h[6], h[7], h[10], h[11]}),
              (std::vector<uint16_t>{c.uv[0], c.uv[1], c.uv[2], c.uv[3]}));
    float age;
    std::memcpy(&age, &word, 4);
    EXPECT_EQ(age, drawn.mesh->segments[c.box].age);
  }

  // Collected and drawn in the Alpha pass: the singles' run twice (A, then
  // B) with both instances, the trail's once per material over two boxes.
  Model2PassDescription pass;
  pass.pass = hdr->slot;
  pass.groupCount = hdr->numberedLayers;
  renderer->Collect(&view, pass);
  // Both fragments belong to the pass described, so collecting keeps the two of them.
  ASSERT_EQ(view.sorted.size(), 2u);
  const float camera[3] = {1.0f, 2.0f, 3.0f};
  DecalDraws draws;
  renderer->Draw(&view, static_cast<uint32_t>(hdr->layers[PipelinePassGroups::kAlphaPass]->ordinal), camera, &draws);
  // A variant may have an effect instance of its own, which then takes the place of the shared
  // effect; the expected list has to follow the same preference.
  const auto effectOf = [&](MaterialInstance* m) {
    MaterialVariant* v = m->Variant(hdr->slot);
    return v->instance != nullptr ? v->instance : v->effect;
  };
  const DecalKindMaterials& m = service.Materials(1);
  EXPECT_EQ(draws.effects, (std::vector<o3dxEffect*>{effectOf(m.singleA), effectOf(m.singleB), effectOf(m.trailC),
                                                     effectOf(m.trailD)}));
  // A box has 12 triangles and 8 vertices. The singles draw one box with two instances; the trail
  // draws two boxes, 24 triangles and 16 vertices, with one instance. Each line appears twice,
  // once per material.
  EXPECT_EQ(draws.draws, (std::vector<std::array<uint32_t, 3>>{{12, 2, 8}, {12, 2, 8}, {24, 1, 16}, {24, 1, 16}}));
  // Four draws but two runs: the instances of a fragment are written once and used for both of its
  // materials.
  ASSERT_EQ(draws.runs.size(), 2u);
  for (uint32_t d = 0; d < 3; ++d) {
    // Built from the same record and camera as the written instance. Records 0 and 1 are in the
    // first run, and record 2 is the sole entry of the second.
    const ::DecalInstance expected = MakeDecalInstance(view.decals[d], camera);
    const ::DecalInstance& written = d < 2 ? draws.runs[0][d] : draws.runs[1][0];
    EXPECT_EQ(std::memcmp(&written, &expected, sizeof expected), 0) << "instance " << d;
  }

  // A later frame rewrites the box set into the ring's other entry; a mesh
  // left without a batch for a whole frame loses its box set.
  renderer->EndFrame();
  renderer->BeginSubmission();
  service.Draw(*decals->Batches(), &view, DamageDecalsComponent::kLayer);
  // The second submission moves the set from entry 0 to entry 1 and reuses the set, so the number
  // of trail sets stays at one.
  EXPECT_EQ(boxes->DrawPosition(), 1);
  EXPECT_EQ(decals->Batches()->TrailSets(), 1u);
  renderer->EndFrame();
  // With the handle released and the owner removed, the service submits nothing more for the old
  // mesh, so its set goes unused from here on.
  trail->Release();
  service.RemoveOwner(&marked);
  DecalTrailMesh otherMesh;
  // Two frames without a batch for the old mesh. The other mesh gets one in both, so its box set
  // stays while the old one is dropped.
  for (int frame = 0; frame < 2; ++frame) {
    renderer->BeginSubmission();
    service.Draw(*decals->Batches(), &view, DamageDecalsComponent::kLayer);
    const DecalKindMaterials& kept = service.Materials(1);
    IDecalBatchRenderer::Writer* other =
        decals->Batches()->Begin(&view, 0, kept.trailC, kept.trailD, 10, -1, &otherMesh);
    ASSERT_NE(other, nullptr);
    decals->Batches()->End(other);
    renderer->EndFrame();
  }
  EXPECT_EQ(decals->Batches()->BoxSetOf(drawn.mesh.get()), nullptr);
  // The one set left belongs to the other mesh, which shows that unused sets are dropped and used
  // ones kept.
  EXPECT_EQ(decals->Batches()->TrailSets(), 1u);
}

// The render submission hands the marks to the decal set of each scene of
// the frame's views once (a scene seen by two views too), not to a far
// layer or a disabled scene; without a renderer nothing is handed.
TEST_F(DecalMaterialsTest, TheSubmissionFillsEachDrawingScenesDecalSetOnce) {
  DecalItems items(true);
  items.unit.scope = node;
  items.unit.loaded = true;
  std::unique_ptr<DamageDecalsComponent> decals = Make(&items);
  // Asked before the readiness phase and without views, the call has to return false without doing
  // anything.
  EXPECT_FALSE(decals->Views(nullptr));
  ReadinessReporter ready(true);
  ASSERT_TRUE(decals->ReadinessPhase1(ready)) << ready.Text().Text();
  DamageDecalRenderer* renderer = decals->Renderer();
  ASSERT_NE(renderer, nullptr);
  DamageDecalsService& service = decals->Decals();
  service.SetQuality(4, true);
  PlacedOwner marked(1, 5.0f);
  service.AddSingleDamageDecal(oVector4(0, 0, 0, 1), oVector4(0, 1, 0, 0), oVector4(1, 0, 0, 0), &marked);

  RenderCamera camera;
  FragmentScene main(manager.get(), nullptr, &camera);
  FragmentScene far(manager.get(), nullptr, &camera);
  // Differs from the main scene by this flag alone, and the next scene by its enabled field, so
  // each case tests one reason for leaving a scene out.
  far.flags |= FragmentScene::kFarLayer;
  FragmentScene off(manager.get(), nullptr, &camera);
  off.enabled = 0;
  FrameViewList views;
  // The main scene is listed twice, with another between, so a check against just the previous
  // view would not be enough to avoid filling it again.
  for (FragmentScene* scene : {&main, &far, &main, &off}) {
    ViewRegistration view;
    view.scene = scene;
    view.camera = &camera;
    ASSERT_TRUE(views.Append(view));
  }
  // Opens the submission the views are filled into; the matching EndFrame follows once the sets
  // have been read.
  renderer->BeginSubmission();
  decals->Views(&views);
  struct Case {
    const char* name;
    FragmentScene* scene;
    size_t records;
  } cases[] = {{"main, seen twice", &main, 1}, {"far layer", &far, 0}, {"disabled", &off, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecalSet* set = renderer->SetOf(c.scene);
    // A skipped scene still has a decal set; what shows the skip is that it holds no records.
    ASSERT_NE(set, nullptr);
    // One mark gives one record. A count of 2 for the main scene would mean it was filled once per
    // view instead of once per scene.
    EXPECT_EQ(set->decals.size(), c.records);
  }
  renderer->EndFrame();
  service.RemoveOwner(&marked);

  // The device objects go: the renderer with them, and nothing is handed.
  decals->ReleaseDeviceObjects();
  EXPECT_EQ(decals->Renderer(), nullptr);
  EXPECT_FALSE(decals->Views(&views));
}

}  // namespace
}  // namespace decal_materials_test
