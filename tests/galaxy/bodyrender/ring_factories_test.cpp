// Rings, belts and clusters made through their render-object factories:
// their objects load the stand-in cell models (written by the stand-in
// celestial writer) through one shared service, bound to the directory the
// owner's chain provides; a cluster of composition 5 takes the metallic
// model, and objects made before any directory was found have no models.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/replication/net_object_context.h"
#include "engine/startup_resources/resource_directory.h"
#include "galaxy/bodyrender/asteroid_cluster_render_object.h"
#include "galaxy/bodyrender/ring_cell_model_service.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_celestial/celestial_records.h"

namespace ring_factories_test {

// The overlay's cell models by lower-case name, as the client's directory
// files them.
class CellDirectory final : public IResourceDirectory, public ResourceVisitor {
 public:
  // Keys are lower-cased names and values are addresses with the flag bits removed. The map only
  // borrows the resources, so a lookup result is good only while the overlay that was visited
  // still holds them.
  std::map<std::string, const void*> models;
  const char* FindModuleDefaultPrototype(uint64_t) const override { return nullptr; }
  const void* FindModuleHitLayout(const char*) const override { return nullptr; }
  const void* FindModuleLoadout(const char*) const override { return nullptr; }
  const void* FindRingCellModel(const char* name) const override {
    // The name is lowered the same way as in VisitResource, so "IceRingCell" and "iceringcell"
    // find the same entry, and an unknown name gives nullptr.
    const auto found = models.find(Lower(name));
    return found != models.end() ? found->second : nullptr;
  }
  const void* FindChatterTable(const char*) const override { return nullptr; }
  int32_t FindChatterRecord(const char*, const char*) const override { return -1; }
  const void* FindPlayerEvent(const char*) const override { return nullptr; }
  const PhysicsSurfaceRecord* FindSurface(int16_t, uint16_t) const override { return nullptr; }
  bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
    // Resources without a type or of another type are passed over, so the map holds cell models
    // only.
    if (type != nullptr && type->TypeName() == oStringA("RingCellModel")) {
      // The data pointer carries flags in the bits of kFlagMask. They are cleared here because
      // FindRingCellModel hands the stored value out as a plain address.
      models[Lower(name)] = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(data) & ~ResourceEntry::kFlagMask);
    }
    return true;
  }

 private:
  static std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so each char goes through
    // unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
};

// The scene side the objects look up: only the directory.
class DirectoryOwner final : public ComponentBase {
 public:
  // The directory is not owned and may be null: the second test passes nullptr to get an owner
  // that provides none.
  DirectoryOwner(GameObject* owner, const IResourceDirectory* directory)
      : ComponentBase(owner, nullptr), directory_(directory) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The interface is registered as non-const, hence the cast. The clearing flag is passed
    // straight on, so this one call serves both registering and clearing.
    RegisterInterface<IResourceDirectory>(registry, const_cast<IResourceDirectory*>(directory_), clearing);
  }

 private:
  const IResourceDirectory* directory_;
};

// Members are built before SetUp runs, so the service, the factories and the scene object exist
// before the file and resource systems start. Only the overlay, the star system and its bodies
// depend on SetUp. A failed ASSERT there skips the test body, but TearDown still runs.
class RingFactoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(16));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // The overlay below is opened by a relative name, so the root folder has to point at the
    // temporary folder before that.
    ResourceManager::Get()->rootFolder = root;
    // The type is registered before the overlay is opened and loaded, because CellDirectory
    // recognises the models by their type name.
    ASSERT_TRUE(RegisterRingCellModelType());
    standin_celestial::CelestialSources sources;
    std::string error;
    ASSERT_TRUE(standin_celestial::ReadSources(STANDIN_CELESTIAL_SOURCE, &sources, &error)) << error;
    ASSERT_TRUE(standin_celestial::WriteCellModels(sources, temp_.Path(), &error)) << error;
    for (const auto& model : sources.cellModels) {
      // The expected values come from the same sources the models are written from: the first
      // rock's item, or an empty string for a model without rocks, and the number of rocks.
      rocks_[model.name] = model.rocks.empty() ? std::string() : model.rocks[0].item;
      counts_[model.name] = static_cast<uint32_t>(model.rocks.size());
    }
    overlay_ = ResourceSystem::OpenOverlay(oStringA("Win32/Celestial/RingCells"), nullptr);
    ASSERT_NE(overlay_, nullptr);
    ASSERT_TRUE(overlay_->RequestLoad(-1.0f));
    // Waits for the load; the deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // State 1 keeps the loop waiting and state 2 is the success checked below. The queue is
    // processed on this thread, so the loop has to drive it instead of merely sleeping.
    while (overlay_->GetLoadState() == 1 && std::chrono::steady_clock::now() < deadline) {
      ResourceManager::Get()->ProcessQueue();
      std::this_thread::yield();
    }
    ASSERT_EQ(overlay_->GetLoadState(), 2);
    // Visiting calls VisitResource and fills the directory's map. It comes after the load check so
    // that loaded data is what gets recorded.
    overlay_->Visit(&directory_);

    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->radius = 6.0e7;
  }
  // This undoes SetUp roughly in reverse. The bodies go first, then the overlay is released and
  // the queue is run once more while the manager still exists. The cell model type is unregistered
  // only after the resource system is down, and the file system goes last.
  void TearDown() override {
    system_.reset();
    // The overlay is still null when SetUp stopped before opening it.
    if (overlay_ != nullptr) overlay_->Release();
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    ResourceSystem::Shutdown();
    UnregisterRingCellModelType();
    oFileSystem::ShutDown();
  }

  // An owner on its own game object providing the directory.
  std::unique_ptr<DirectoryOwner> Owner(GameObject& object, const IResourceDirectory* directory) {
    // The caller keeps ownership and the game object is given a raw pointer. The tests therefore
    // hold the result in a local for as long as render objects are created from it.
    auto owner = std::make_unique<DirectoryOwner>(&object, directory);
    object.AddComponent(owner.get());
    object.CompleteOwn();
    object.CompleteParents();
    return owner;
  }

  test_support::TempFolder temp_{"ring_factories_"};
  // The factories store themselves by kind while they live.
  RingCellModelService service_{nullptr};
  // All three factories point at the same service. It is declared before them, so it is built
  // first and destroyed after them.
  RingRenderObjectFactory rings_{kBodyRing, &service_};
  RingRenderObjectFactory belts_{kBodyBelt, &service_};
  AsteroidClusterRenderObjectFactory clusters_{&service_};
  CellDirectory directory_;
  ResourceOverlay* overlay_ = nullptr;
  std::map<std::string, std::string> rocks_;
  std::map<std::string, uint32_t> counts_;
  oNetObjectContext context_;
  // The declaration order matters here: the object system takes the context, and the scene object
  // below takes both.
  GameObjectSystem objects_{context_};
  GameObject object_{&objects_, nullptr, context_.FindOrCreateRecord(0x300000001ull, false), oStringA("scene")};
  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
};

TEST_F(RingFactoriesTest, RingsBeltsAndClustersLoadTheStandInCellModelsOfTheirComposition) {
  auto owner = Owner(object_, &directory_);
  // The ring reaches from 1.0e8 to 2.0e8 around a planet of radius 6.0e7, while the belt lies
  // around the star.
  RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 1.0e8, 2.0e8, 1000.0, Orbit());
  RingBody* belt = body_factory::MakeRing(kBodyBelt, nullptr, star_, system_.get(), 3.0e11, 4.0e11, 1.0e6, Orbit());
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, star_, system_.get());
  // All bodies are added before the system is linked, and render objects are created only
  // afterwards.
  system_->Link();
  struct Case {
    SystemBody* body;
    uint32_t composition;  // the class block word (a cluster's is clamped to 3)
    uint32_t index;        // the entry it fills
    const char* model;
  };
  // The same bodies serve several cases, so the composition is rewritten each time. The cluster
  // with 5 is clamped to 3 and must fill entry 3 with "ClusterMetalRingCell", while the ring with
  // 2 fills entry 2 with "MetalRichRingCell".
  const Case cases[] = {
      {ring, 0, 0, "IceRingCell"},           {ring, 2, 2, "MetalRichRingCell"},
      {belt, 1, 1, "RockRingCell"},          {cluster, 5, 3, "ClusterMetalRingCell"},
      {cluster, 0, 0, "ClusterIceRingCell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // RingBody and ClusterBody each have their own class block, so the kind decides the cast. The
    // word is set before the render object is created, so that the object sees this case's
    // composition.
    if (c.body->Kind() == kBodyCluster) {
      static_cast<ClusterBody*>(c.body)->classBlock[0] = c.composition;
    } else {
      static_cast<RingBody*>(c.body)->classBlock[0] = c.composition;
    }
    std::unique_ptr<BodyRenderObject> made(BodyRenderObject::Create(owner.get(), c.body));
    ASSERT_NE(made, nullptr);
    RingCellProvider* provider = nullptr;
    // Rings and belts share one render class and clusters have another. If neither cast matches,
    // the provider stays null and the assertion below stops the test.
    if (auto* asRing = dynamic_cast<RingRenderObject*>(made.get())) provider = &asRing->Provider();
    if (auto* asCluster = dynamic_cast<AsteroidClusterRenderObject*>(made.get())) provider = &asCluster->Provider();
    ASSERT_NE(provider, nullptr);
    const double half[3] = {2500.0, 2500.0, 2500.0};
    // The centre lies halfway between the ring's radii. The belt and the cluster reuse it
    // unchanged, since only the loaded models are compared.
    const double centre[3] = {1.5e8, 0.0, 0.0};
    CellRecord record(c.body, CellKey{1, 0, 0}, half, centre);
    ASSERT_NE(provider->CreateCell(CellKey{1, 0, 0}, &record, false), nullptr);
    EXPECT_EQ(provider->EntryCount(c.index), counts_[c.model]);
    // The null and empty checks are fatal ones because the next line dereferences the list and
    // reads its first element.
    ASSERT_NE(provider->ModelRefs(c.index), nullptr);
    ASSERT_FALSE(provider->ModelRefs(c.index)->empty());
    EXPECT_EQ((*provider->ModelRefs(c.index))[0].itemName.Text(), rocks_[c.model]);
    // The record is declared after the render object and so dies first. The cell made from it is
    // released while both still exist.
    provider->ReleaseCell(CellKey{1, 0, 0});
  }
}

// The service binds the first directory found; objects made before any
// directory existed load nothing, and later ones bind it (once).
TEST_F(RingFactoriesTest, WithoutADirectoryARingHasNoModelsUntilAnOwnerProvidesOne) {
  GameObject bare{&objects_, nullptr, context_.FindOrCreateRecord(0x300000002ull, false), oStringA("bare")};
  // This owner registers a null directory, so the service has nothing to bind when the first
  // render object is created.
  auto none = Owner(bare, nullptr);
  RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 1.0e8, 2.0e8, 1000.0, Orbit());
  system_->Link();
  ring->classBlock[0] = 1;
  const double half[3] = {2500.0, 2500.0, 2500.0};
  const double centre[3] = {1.5e8, 0.0, 0.0};
  {
    std::unique_ptr<BodyRenderObject> made(BodyRenderObject::Create(none.get(), ring));
    auto* render = dynamic_cast<RingRenderObject*>(made.get());
    ASSERT_NE(render, nullptr);
    CellRecord record(ring, CellKey{1, 0, 0}, half, centre);
    ASSERT_NE(render->Provider().CreateCell(CellKey{1, 0, 0}, &record, false), nullptr);
    // CreateCell still succeeds without a directory. Only the entry for composition 1 stays empty.
    EXPECT_EQ(render->Provider().EntryCount(1), 0u);
    render->Provider().ReleaseCell(CellKey{1, 0, 0});
  }
  auto owner = Owner(object_, &directory_);
  // The body and its composition are unchanged. The only difference is an owner with a directory,
  // so the models that appear now must come through the newly bound service.
  std::unique_ptr<BodyRenderObject> made(BodyRenderObject::Create(owner.get(), ring));
  auto* render = dynamic_cast<RingRenderObject*>(made.get());
  ASSERT_NE(render, nullptr);
  CellRecord record(ring, CellKey{1, 0, 0}, half, centre);
  ASSERT_NE(render->Provider().CreateCell(CellKey{1, 0, 0}, &record, false), nullptr);
  EXPECT_EQ(render->Provider().EntryCount(1), counts_["RockRingCell"]);
  render->Provider().ReleaseCell(CellKey{1, 0, 0});
  EXPECT_EQ(service_.Directory(), &directory_);
  // A second, empty directory is offered through another game object. The service must keep the
  // first one, which the pointer comparison at the end shows.
  CellDirectory other;
  GameObject third{&objects_, nullptr, context_.FindOrCreateRecord(0x300000003ull, false), oStringA("third")};
  auto elsewhere = Owner(third, &other);
  std::unique_ptr<BodyRenderObject> again(BodyRenderObject::Create(elsewhere.get(), ring));
  EXPECT_EQ(service_.Directory(), &directory_);
}

}  // namespace ring_factories_test
