// The ring-cell model service: cell models read from a loaded overlay
// through the resource directory, the fallback model for names that are not
// filed or whose model is refused, no model at all said once, and a ring's
// cell provider taking its rocks through the service.
#include "galaxy/bodyrender/ring_cell_model_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/models/model_set_records.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/resource_directory.h"
#include "galaxy/bodyrender/ring_cell_provider.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_celestial/celestial_records.h"
#include "tools/standin_startup/startup_pack.h"

namespace ring_cell_model_service_test {

// A cell model block: the 48-byte record at 0, then the rocks (24 bytes
// each), one variant per rock, one size class, one pocket and the names.
StartupBlock CellModel(const std::vector<std::string>& rocks, uint32_t rockCountWord = 0) {
  // The block is first laid out with zeros for the fixed-size parts; slots, floats and counts are
  // written over them afterwards by offset.
  StartupBlock b;
  const uint32_t n = static_cast<uint32_t>(rocks.size());
  for (int i = 0; i < 12; ++i) b.AddWord(0);
  // The arrays are packed in order behind the record, so with two rocks they start at 48 (rocks),
  // 96 (variants), 120 (size class) and 128 (pocket).
  const uint32_t rockAt = 48, variantAt = rockAt + 24 * n, classAt = variantAt + 12 * n, pocketAt = classAt + 8;
  for (uint32_t i = 0; i < n; ++i) {
    for (int w = 0; w < 6; ++w) b.AddWord(0);
  }
  // Each variant is three words that carry the rock's index, so rock 1 gets 101, 201 and 301 and a
  // variant taken from the wrong rock would show.
  for (uint32_t i = 0; i < n; ++i) b.AddWord(100 + i), b.AddWord(200 + i), b.AddWord(300 + i);
  b.AddWord(0), b.AddWord(24);  // size class: radius set below, 24 rocks
  b.AddWord(0), b.AddWord(0);   // pocket scales set below
  // Stores a float by its bit pattern, because SetWord takes an integer and passing 1.5 directly
  // would convert it to 1.
  auto setFloat = [&b](uint32_t at, float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    b.SetWord(at, w);
  };
  setFloat(classAt, 8.0f), setFloat(pocketAt, 1.5f), setFloat(pocketAt + 4, 0.5f);
  for (uint32_t i = 0; i < n; ++i) {
    // In a rock entry the name slot is at 0, the weight at 4, the kind at 8 and the maximum spin
    // rate at 16; the words at 12 and 20, flags and spin spread, stay zero. Weight and kind follow
    // the index, so rock 1 has weight 2 and kind 1.
    const uint32_t entry = rockAt + 24 * i;
    b.Point(entry, b.AddString(rocks[i]));
    setFloat(entry + 4, 1.0f + static_cast<float>(i));
    b.SetWord(entry + 8, i);
    setFloat(entry + 16, 0.25f);
  }
  // A nonzero rockCountWord replaces the count without adding rocks. With one rock and a count of
  // 9 the entries would run to 48 + 24 * 9 = 264, while the fixed part of that block ends at 100
  // and only the names follow.
  b.SetWord(0, rockCountWord != 0 ? rockCountWord : n);
  // Without rocks both slots stay zero; both array offsets would then be 48, where the size class
  // lies.
  if (n > 0) b.Point(4, rockAt), b.Point(12, variantAt);
  // The variant count stays true even when the rock count is spoiled, so that a refusal is about
  // the rocks.
  b.SetWord(8, n);
  b.SetWord(16, 1), b.Point(20, classAt);
  b.SetWord(24, 1), b.Point(28, pocketAt);
  setFloat(32, 150.0f), setFloat(36, 900.0f), b.SetWord(40, 1);
  return b;
}

// Wraps a block as an overlay item. The type name has to equal the one Filer compares with, or the
// model would load without being filed.
StartupItem Model(const char* name, StartupBlock block) {
  StartupItem item;
  item.name = name;
  item.group = "Project";
  item.typeName = "RingCellModel";
  item.tag = "ringcell";
  item.version = 1;
  item.block = std::move(block);
  return item;
}

// Files the overlay's cell models by lower-case name, as the resource
// directory does; `extra` adds records of the test's own.
class ModelDirectory final : public IResourceDirectory {
 public:
  // Keys are lower-case. The pointers are borrowed from loaded overlays or from the test itself
  // and have to stay valid for as long as a service may look them up.
  std::map<std::string, const void*> models;
  const char* FindModuleDefaultPrototype(uint64_t) const override { return nullptr; }
  const void* FindModuleHitLayout(const char*) const override { return nullptr; }
  const void* FindModuleLoadout(const char*) const override { return nullptr; }
  // Lower-cases the name before the lookup, so "RockRingCell" finds "rockringcell". A null name
  // must not get here, since a std::string is built from it.
  const void* FindRingCellModel(const char* name) const override {
    std::string key = name;
    // The cast to unsigned char matters because std::tolower is undefined for negative character
    // values.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = models.find(key);
    return found != models.end() ? found->second : nullptr;
  }
  const void* FindChatterTable(const char*) const override { return nullptr; }
  int32_t FindChatterRecord(const char*, const char*) const override { return -1; }
  const void* FindPlayerEvent(const char*) const override { return nullptr; }
  const PhysicsSurfaceRecord* FindSurface(int16_t, uint16_t) const override { return nullptr; }
};

// Visits an overlay's resources and files the ring cell models among them in the directory; a
// later model of the same name replaces the earlier one.
class Filer final : public ResourceVisitor {
 public:
  explicit Filer(ModelDirectory* d) : d_(d) {}
  bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
    // The null check has to come first, as the type is dereferenced right after it.
    if (type == nullptr || type->TypeName() != oStringA("RingCellModel")) return true;
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The data pointer can carry flag bits, which are masked off so that the directory holds the
    // plain address.
    d_->models[key] = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(data) & ~ResourceEntry::kFlagMask);
    return true;
  }

 private:
  ModelDirectory* d_;
};

// Collects the object log's lines for as long as it lives. The destructor clears the observer
// instead of restoring an earlier one, so two collectors must not overlap, and the registered
// address means the object must not be copied or moved.
class LogLines {
 public:
  LogLines() { SetObjectLogObserver(&LogLines::Observe, this); }
  ~LogLines() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  // Static so that it can be passed as a plain function; the collector itself comes back through
  // user.
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLines*>(user)->lines.push_back(line.Text());
  }
};

// Runs the resource system over a temporary folder. Tests call Mount or Load, which load an
// overlay and fill directory_, and then build a service on that directory.
class CellModelOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(16));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // Overlays are opened by paths relative to this root, which is why Mount writes them under the
    // same temporary folder.
    ResourceManager::Get()->rootFolder = root;
    ASSERT_TRUE(RegisterRingCellModelType());
  }
  void TearDown() override {
    // The overlays are released and the queue run while the manager still exists, and the model
    // type is unregistered only after the resource system is down. The manager can be null if
    // SetUp stopped early, because the test framework calls TearDown even then.
    for (ResourceOverlay* overlay : overlays_) overlay->Release();
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    ResourceSystem::Shutdown();
    UnregisterRingCellModelType();
    oFileSystem::ShutDown();
  }

  // Writes the items as an overlay, loads it and files its models.
  void Mount(const std::string& path, const std::vector<StartupItem>& items) {
    std::filesystem::create_directories(std::filesystem::path(temp_.PathOf(path)).parent_path());
    std::string error;
    ASSERT_TRUE(StartupPack::WriteOverlay(temp_.PathOf(path), items, &error)) << error;
    Load(path);
  }
  // Loads the overlay written at path and files its models.
  void Load(const std::string& path) {
    ResourceOverlay* overlay = ResourceSystem::OpenOverlay(oStringA(path.c_str()), nullptr);
    ASSERT_NE(overlay, nullptr);
    // Kept before the load is requested, so TearDown releases the overlay even when loading fails.
    overlays_.push_back(overlay);
    ASSERT_TRUE(overlay->RequestLoad(-1.0f));
    // Waits for the load; the deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // State 1 is waited out and state 2 is the one accepted afterwards. The loop runs the
    // manager's queue itself, as no other code here does so during the wait.
    while (overlay->GetLoadState() == 1 && std::chrono::steady_clock::now() < deadline) {
      ResourceManager::Get()->ProcessQueue();
      std::this_thread::yield();
    }
    ASSERT_EQ(overlay->GetLoadState(), 2);
    // Filing has to follow the finished load, because the directory keeps addresses inside the
    // loaded data.
    Filer filer(&directory_);
    overlay->Visit(&filer);
  }

  test_support::TempFolder temp_{"ring_cell_models_"};
  // Overlays opened by Load, each released once in TearDown.
  std::vector<ResourceOverlay*> overlays_;
  // Filled by each Load and not emptied between them, so models of earlier overlays stay filed
  // unless a test clears the map.
  ModelDirectory directory_;
};

// Covers the three ways to a model: the named one, the fallback without a word when the name is
// not filed, and the fallback with one log line when the filed model is refused.
TEST_F(CellModelOverlay, NamesLoadTheirModelOrTheFallbackWhenNotFiledOrRefused) {
  Mount("Win32/Ring/RingCells", {Model("IceRingCell", CellModel({"IceRockA", "IceRockB"})),
                                 Model("MetalRingCell", CellModel({"MetalRock"}, 9)),  // rocks past the block
                                 Model("BasicAsteroidPocket", CellModel({"PocketRock"}))});
  // A record of the program's own, in the arena but in no loaded block.
  auto* loose = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(64, 16));
  ASSERT_NE(loose, nullptr);
  std::memset(loose, 0, 64);
  // The key is written in lower case because lookups lower-case the name they are given.
  directory_.models["rockringcell"] = loose;

  struct Case {
    const char* name;
    std::vector<std::string> rocks;
    const char* logged;  // the refusal said, or null
  };
  const Case cases[] = {
      {"IceRingCell", {"IceRockA", "IceRockB"}, nullptr},
      {"DustRingCell", {"PocketRock"}, nullptr},  // not filed
      {"ClusterIceRingCell", {"PocketRock"}, nullptr},
      {"MetalRingCell", {"PocketRock"}, "rock entries lie outside"},
      {"RockRingCell", {"PocketRock"}, "no loaded block"},
  };
  // One service serves all the cases, so the check after the loop covers every fallback taken.
  RingCellModelService service(&directory_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh collector per case keeps one case's refusal out of the next case's count.
    LogLines log;
    RingCellModelEntry entry;
    ASSERT_TRUE(service.LoadCellModel(c.name, &entry));
    ASSERT_EQ(entry.count, c.rocks.size());
    ASSERT_EQ(entry.models.size(), c.rocks.size());
    ASSERT_EQ(entry.variants.size(), c.rocks.size());
    for (size_t i = 0; i < c.rocks.size(); ++i) {
      EXPECT_EQ(entry.models[i].itemName.Text(), c.rocks[i]);
      // Weight, kind and variant words are the ones CellModel derives from the index: for rock 1
      // they are 2, 1 and 301. Matching them shows that the rocks kept their order.
      EXPECT_EQ(entry.models[i].weight, 1.0f + static_cast<float>(i));
      EXPECT_EQ(entry.models[i].kind, i);
      EXPECT_EQ(entry.models[i].maxSpinRate, 0.25f);
      EXPECT_EQ(entry.variants[i].words[2], 300u + i);
    }
    if (c.logged == nullptr) {
      EXPECT_TRUE(log.lines.empty());
    } else {
      // The one line has to give both the reason for the refusal and the name of the model used
      // instead.
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << log.lines[0];
      EXPECT_NE(log.lines[0].find("BasicAsteroidPocket"), std::string::npos) << log.lines[0];
    }
  }
  // Taking the fallback does not count as missing; that is kept for when there is no model at all.
  EXPECT_FALSE(service.ReportedMissing());

  RingCellModelContents contents;
  oStringA error;
  // ReadModel gives the whole contents, including the size classes, pockets and fog that the
  // entries above were not checked for. The lower-case name reaches the model filed from
  // "BasicAsteroidPocket".
  ASSERT_TRUE(service.ReadModel("basicasteroidpocket", &contents, &error)) << error.Text();
  ASSERT_EQ(contents.sizeClasses.size(), 1u);
  EXPECT_EQ(contents.sizeClasses[0].radius, 8.0f);
  EXPECT_EQ(contents.sizeClasses[0].baseCount, 24u);
  ASSERT_EQ(contents.pockets.size(), 1u);
  EXPECT_EQ(contents.pockets[0].xzScale, 1.5f);
  EXPECT_EQ(contents.fogFarSize, 900.0f);
  EXPECT_TRUE(contents.fogWanted);
  // The directory still holds this address, so nothing may look up "RockRingCell" after this.
  ResourceArena::Get()->Free(loose);
}

// Rock models by item name, each with its own LOD table and light word.
class RockModels final : public IRingRockModelSource {
 public:
  // Matches the item name exactly, case included, and leaves out untouched when the item is
  // unknown.
  bool FindRockModel(const char* itemName, RingRockModelFound* out) const override {
    const auto found = models.find(itemName);
    if (found == models.end()) return false;
    *out = found->second;
    return true;
  }
  std::map<std::string, RingRockModelFound> models;
};

// A loaded model's rock entries take the models the rock models' source
// has for their items (the fallback's too); an item it does not know, or
// no source at all, leaves the entry without a model.
TEST_F(CellModelOverlay, RockEntriesTakeTheirItemsModelsFromTheRockModelsSource) {
  Mount("Win32/Ring/RingCells", {Model("IceRingCell", CellModel({"IceRockA", "IceRockB", "IceRockC"})),
                                 Model("BasicAsteroidPocket", CellModel({"IceRockB"}))});
  // One array serves both records: the first counts two of its meshes, the second one.
  auto* meshes = static_cast<ModelMesh*>(ResourceArena::Get()->Allocate(2 * sizeof(ModelMesh), 16));
  ASSERT_NE(meshes, nullptr);
  std::memset(static_cast<void*>(meshes), 0, 2 * sizeof(ModelMesh));
  // The records live on the stack and are reached by address, so they have to outlive the
  // service's use of them.
  ModelRecord first{}, second{};
  first.meshCount = 2;
  first.meshes = Ptr32<ModelMesh>(meshes);
  second.meshCount = 1;
  second.meshes = Ptr32<ModelMesh>(meshes);
  RockModels rocks;
  rocks.models["IceRockA"].record = &first;
  rocks.models["IceRockA"].lods.count = 1;
  rocks.models["IceRockA"].lods.distances[0] = 400.0f;
  rocks.models["IceRockA"].lightWord = 7;
  rocks.models["IceRockB"].record = &second;

  RingCellModelService service(&directory_);
  RingCellModelEntry without;
  ASSERT_TRUE(service.LoadCellModel("IceRingCell", &without));
  // Without a source the load still succeeds; only the model of each rock is missing.
  for (const RingCellModelRef& rock : without.models) EXPECT_EQ(rock.model.Record(), nullptr);

  // Binding affects the loads that follow, so the entries are loaded again below.
  service.BindRockModels(&rocks);
  struct Case {
    const char* cellModel;
    std::vector<const ModelRecord*> records;
  } cases[] = {{"IceRingCell", {&first, &second, nullptr}}, {"DustRingCell", {&second}}};
  // "IceRockC" is unknown to the source and gives null without failing the load. "DustRingCell" is
  // not filed, so its one rock is the fallback's "IceRockB" and takes the second record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cellModel);
    RingCellModelEntry entry;
    ASSERT_TRUE(service.LoadCellModel(c.cellModel, &entry));
    ASSERT_EQ(entry.models.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(entry.models[i].model.Record(), c.records[i]);
    }
  }
  RingCellModelEntry entry;
  ASSERT_TRUE(service.LoadCellModel("IceRingCell", &entry));
  const RingRockModel& a = entry.models[0].model;
  // Two meshes with one switch distance come back as two levels; the second record, with one mesh
  // and no distance, comes back as one.
  EXPECT_EQ(a.LodCount(), 2u);
  EXPECT_EQ(a.LodSwitchDistance(0), 400.0f);
  EXPECT_EQ(a.LightWord(), 7u);
  EXPECT_EQ(entry.models[1].model.LodCount(), 1u);
  EXPECT_EQ(entry.models[1].model.LightWord(), 0u);
  ResourceArena::Get()->Free(meshes);
}

// A refused model with no fallback and a refused fallback both end in failure, and repeated calls
// add no further message.
TEST_F(CellModelOverlay, WithoutAUsableFallbackThereIsNoModelAndThatIsSaidOnce) {
  struct Case {
    const char* name;
    std::vector<StartupItem> items;
  };
  const Case cases[] = {
      {"no fallback filed", {Model("IceRingCell", CellModel({"IceRockA"}, 7))}},
      {"the fallback refused", {Model("BasicAsteroidPocket", CellModel({"PocketRock"}, 5))}},
  };
  int overlay = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Models filed by the previous case would otherwise still be found, and its overlay stays
    // loaded until TearDown, hence also the numbered path.
    directory_.models.clear();
    Mount("Win32/Ring/Cells" + std::to_string(overlay++), c.items);
    // Each case needs its own service, because the service remembers that it has reported the
    // missing model.
    RingCellModelService service(&directory_);
    LogLines log;
    // The first call asks for one name and the next two for another, so the single message holds
    // across names as well as repeats.
    for (int call = 0; call < 3; ++call) {
      RingCellModelEntry entry;
      // An arbitrary count that a failed load must leave in place.
      entry.count = 77;
      EXPECT_FALSE(service.LoadCellModel(call == 0 ? "IceRingCell" : "RockRingCell", &entry));
      EXPECT_EQ(entry.count, 77u);  // untouched
      EXPECT_TRUE(entry.models.empty());
    }
    EXPECT_TRUE(service.ReportedMissing());
    size_t missing = 0;
    // Refusals are logged too, so only the lines about having no model are counted.
    for (const std::string& line : log.lines) missing += line.find("no cell model") != std::string::npos ? 1 : 0;
    EXPECT_EQ(missing, 1u);
  }
  // A service without a directory fails every load, here with a name and with a null one.
  RingCellModelService none(nullptr);
  RingCellModelEntry entry;
  EXPECT_FALSE(none.LoadCellModel("IceRingCell", &entry));
  EXPECT_FALSE(none.LoadCellModel(nullptr, &entry));
}

// Checks the path from a ring's composition to its rocks: the provider picks the cell model's name
// and the service answers with that model or the fallback.
TEST_F(CellModelOverlay, ARingsCellsTakeTheirRocksThroughTheService) {
  Mount("Win32/Ring/RingCells", {Model("RockRingCell", CellModel({"Basalt", "Olivine", "Slag"})),
                                 Model("BasicAsteroidPocket", CellModel({"PocketRock"}))});
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, star, &system, 1.0e7, 2.0e7, 1000.0, Orbit());
  // The bodies are linked once both the star and the ring have been made.
  system.Link();
  RingCellModelService service(&directory_);
  const double half[3] = {2500.0, 2500.0, 2500.0};
  // The middle of the ring, halfway between its radii of 1.0e7 and 2.0e7.
  const double centre[3] = {1.5e7, 0.0, 0.0};
  struct Case {
    uint32_t composition;
    uint32_t rocks;
  };
  for (const Case c : {Case{1, 3}, Case{0, 1}}) {  // "RockRingCell", then "IceRingCell": the fallback
    SCOPED_TRACE(c.composition);
    // The composition is read from the ring, so it is set before the record and the provider are
    // made.
    ring->classBlock[0] = c.composition;
    // Declared before the provider and so destroyed after it, since the provider's cell is built
    // on this record.
    CellRecord record(ring, CellKey{1, 0, 0}, half, centre);
    RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring, &service);
    ASSERT_NE(provider.CreateCell(CellKey{1, 0, 0}, &record, false), nullptr);
    EXPECT_EQ(provider.EntryCount(c.composition), c.rocks);
    ASSERT_NE(provider.ModelRefs(c.composition), nullptr);
    ASSERT_EQ(provider.ModelRefs(c.composition)->size(), c.rocks);
    // The first rock's name tells the two models apart: "Basalt" from the filed model,
    // "PocketRock" from the fallback.
    EXPECT_STREQ((*provider.ModelRefs(c.composition))[0].itemName.Text(), c.rocks == 3 ? "Basalt" : "PocketRock");
  }
}

// The shipped stand-in cell models, written by the stand-in celestial
// writer from its source table, load through the service as their own
// models (never the fallback), with the values the table gives.
TEST_F(CellModelOverlay, TheStandInCellModelsLoadAsTheirOwnModels) {
  standin_celestial::CelestialSources sources;
  std::string error;
  ASSERT_TRUE(standin_celestial::ReadSources(STANDIN_CELESTIAL_SOURCE, &sources, &error)) << error;
  ASSERT_TRUE(standin_celestial::WriteCellModels(sources, temp_.Path(), &error)) << error;
  // The writer has already put the overlay under the temporary folder, so it is loaded without
  // going through Mount.
  Load("Win32/Celestial/RingCells");
  RingCellModelService service(&directory_);
  const char* kNames[] = {
      "IceRingCell",        "RockRingCell",        "MetalRichRingCell",        "MetalRingCell",
      "ClusterIceRingCell", "ClusterRockRingCell", "ClusterMetalRichRingCell", "ClusterMetalRingCell",
      "BasicAsteroidPocket"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const standin_celestial::CellModelSource* source = nullptr;
    // Keeps the last source of that name, and null if there is none.
    for (const auto& m : sources.cellModels) source = m.name == name ? &m : source;
    ASSERT_NE(source, nullptr);
    RingCellModelContents contents;
    oStringA refused;
    ASSERT_TRUE(service.ReadModel(name, &contents, &refused)) << refused.Text();
    ASSERT_EQ(contents.rocks.size(), source->rocks.size());
    // Guards against a model without rocks, for which the loop below would check nothing.
    ASSERT_FALSE(contents.rocks.empty());
    for (size_t i = 0; i < contents.rocks.size(); ++i) {
      EXPECT_EQ(contents.rocks[i].itemName.Text(), source->rocks[i].item);
      EXPECT_EQ(contents.rocks[i].weight, source->rocks[i].weight);
      EXPECT_EQ(contents.rocks[i].kind, source->rocks[i].kind);
      EXPECT_EQ(contents.rocks[i].flags, source->rocks[i].flags);
      EXPECT_EQ(contents.rocks[i].spinSpread, source->rocks[i].spinSpread);
      EXPECT_EQ(contents.variants[i].words[0], source->variants[i][0]);
      EXPECT_EQ(contents.variants[i].words[2], source->variants[i][2]);
    }
    ASSERT_EQ(contents.sizeClasses.size(), source->sizeClasses.size());
    // Only the last size class and the last pocket are compared in full; the asserted sizes make
    // both ends correspond.
    EXPECT_EQ(contents.sizeClasses.back().radius, source->sizeClasses.back().first);
    EXPECT_EQ(contents.sizeClasses.back().baseCount, source->sizeClasses.back().second);
    ASSERT_EQ(contents.pockets.size(), source->pockets.size());
    EXPECT_EQ(contents.pockets.back().yScale, source->pockets.back().second);
    EXPECT_EQ(contents.fogFarSize, source->fogFar);
    EXPECT_EQ(contents.fogWanted, source->fogWanted != 0);
    LogLines log;
    RingCellModelEntry entry;
    // An unfiled name falls back without logging, so the empty log alone would not prove the
    // point. ReadModel above shows that the name is filed and readable, and the empty log then
    // rules out a refusal.
    ASSERT_TRUE(service.LoadCellModel(name, &entry));
    EXPECT_EQ(entry.count, source->rocks.size());
    EXPECT_TRUE(log.lines.empty());  // no fallback taken
  }
}

// Lines the writer refuses, each with the file and line.
TEST(StandInCellModelSource, RefusesBadLinesNamingFileAndLine) {
  // The six tab-separated fields are the name, fog, size classes, pockets, rocks and variants.
  // "6:36" is a size class of radius 6 and base count 36.
  const std::string good = "RockRingCell\t150,900,1\t6:36\t1:0.25\tRock/3/1/0/0.1/0.05\t0,0,0\n";
  std::vector<standin_celestial::CellModelSource> models;
  std::string error;
  // The comment line is skipped, which leaves one model.
  ASSERT_TRUE(standin_celestial::ParseCellModels("# comment\n" + good, "cells.tsv", &models, &error)) << error;
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].rocks[0].item, "Rock");
  EXPECT_EQ(models[0].sizeClasses[0].second, 36u);
  struct Case {
    const char* line;
    const char* said;
  };
  // Each line spoils one thing in the good line: a field left out, a fog value short, a zero
  // radius, a negative pocket scale, an empty item name, a rock part short, a variant word short,
  // and two variants for one rock.
  const Case cases[] = {
      {"RockRingCell\t150,900,1\t6:36\t1:0.25\tRock/3/1/0/0.1/0.05\n", "6 fields"},
      {"RockRingCell\t150,900\t6:36\t1:0.25\tRock/3/1/0/0.1/0.05\t0,0,0\n", "bad fog"},
      {"RockRingCell\t150,900,1\t0:36\t1:0.25\tRock/3/1/0/0.1/0.05\t0,0,0\n", "bad size classes"},
      {"RockRingCell\t150,900,1\t6:36\t1:-1\tRock/3/1/0/0.1/0.05\t0,0,0\n", "bad pockets"},
      {"RockRingCell\t150,900,1\t6:36\t1:0.25\t/3/1/0/0.1/0.05\t0,0,0\n", "bad rock"},
      {"RockRingCell\t150,900,1\t6:36\t1:0.25\tRock/3/1/0/0.1\t0,0,0\n", "bad rock"},
      {"RockRingCell\t150,900,1\t6:36\t1:0.25\tRock/3/1/0/0.1/0.05\t0,0\n", "bad variant"},
      {"RockRingCell\t150,900,1\t6:36\t1:0.25\tRock/3/1/0/0.1/0.05\t0,0,0;1,0,1\n", "one variant per rock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    models.clear();
    EXPECT_FALSE(standin_celestial::ParseCellModels(good + c.line, "cells.tsv", &models, &error));
    EXPECT_NE(error.find("cells.tsv:2: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

}  // namespace ring_cell_model_service_test
