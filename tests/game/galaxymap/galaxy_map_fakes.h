// Stand-ins of the map renderer's neighbours for its tests: an item
// database of one item whose data loads on demand, the rendering service,
// the graphics manager's feature set, the skybox map and its queue
// (recording Reconfigure).
#pragma once

#include <string>
#include <vector>

#include "engine/graphics/render_feature_set.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/galaxymap/skybox_map_queue.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "tests/engine/graphics/null_graphics_manager.h"

namespace galaxy_map_fakes {

// Lives inside Items and is not counted: AddRef and Release do nothing, so dropping the last
// reference does not delete it. A test sets `loaded` and `scope` itself to play the moment the
// data arrives.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  bool loaded = false;
  ResourceObject* scope = nullptr;
  oStringA path = oStringA("Win32/Items/GalaxyMapResources/Data");
};

// The entry points at the unit in the same object, and handles are made from the entry's address.
// An instance must therefore stay where it was built: a copy's entry would still point at the
// first one's unit.
class Items final : public IItemDatabase {
 public:
  explicit Items(const char* name) {
    entry.name = oStringA(name);
    entry.key = ItemKeyOfName(name);
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  // A key other than the one item's gives an empty handle. The two look-ups by name turn the name
  // into a key and end here, so names are matched by key and not by text.
  ItemHandle FindItemByKey(uint32_t key) const override {
    return key == entry.key ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  // Empty although one item can be found, so code that walks the entries does not meet it.
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  Unit unit;
  // Mutable because the look-ups are const while the handle is made from a pointer to a non-const
  // entry.
  mutable ItemEntry entry;
};

// Hands back the device and manager a test puts in. Both start null and neither is owned here.
class Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device; }
  oFragmentRenderManager* GetRenderManager() const override { return manager; }
  o3dDevice* device = nullptr;
  oFragmentRenderManager* manager = nullptr;
};

class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  RenderFeatureSet* GetRenderFeatureSet() const override { return features; }
  RenderFeatureSet* features = nullptr;
};

class SkyMap final : public IKilnstarSkyboxMap {
 public:
  std::vector<SkyboxMapPosition> positions;
  void SetCentre(const oVector4&, bool) override {}
  const SkyOctant* Octants() const override { return nullptr; }
  bool IsSkyComplete() const override { return false; }
  bool AreNamesResolved() const override { return false; }
  // With no positions both ends are null, so a loop from begin to end runs zero times. The
  // pointers go into the vector and stop being valid when a test makes it grow.
  const SkyboxMapPosition* PositionsBegin() const override { return positions.empty() ? nullptr : positions.data(); }
  const SkyboxMapPosition* PositionsEnd() const override {
    return positions.empty() ? nullptr : positions.data() + positions.size();
  }
  bool IsStopping() const override { return false; }
  GalaxyOctree* Octree() override { return nullptr; }
  void SetClientFlag(bool) override {}
  bool ClientFlag() const override { return false; }
  // Leaves the caller's three vectors as they were.
  void GetBasis(oVector4[3]) const override {}
  void SetBasis(const oVector4[3]) override {}
  float ColourMix() const override { return 0.0f; }
  const std::vector<SkyOutlineSet>& ReadyOutlineSets() const override { return outlines; }
  void Lock() override {}
  void Unlock() override {}
  std::vector<SkyOutlineSet> outlines;
};

// The skybox map queue: its layer records once `ready` (none before), the
// budgets it was handed and the ages it was asked to wait for.
class Queue final : public ISkyboxMapQueue {
 public:
  void RequestLayerA(const oVector4&, uint32_t, bool) override {}
  void RequestLayerB(const oVector4&, uint32_t, bool) override {}
  // Until `ready` is set, begin and end are both null and the range is empty. After that set A
  // holds one record and set B three, with the end one past the last.
  milky_way::LayerRecord* SetABegin() override { return ready ? setA : nullptr; }
  milky_way::LayerRecord* SetAEnd() override { return ready ? setA + 1 : nullptr; }
  milky_way::LayerRecord* SetBBegin() override { return ready ? setB : nullptr; }
  milky_way::LayerRecord* SetBEnd() override { return ready ? setB + 3 : nullptr; }
  uint32_t StepBaseA() const override { return stepBaseA; }
  uint32_t StepBaseB() const override { return stepBaseB; }
  // Keeps the arguments in call order, so a test can check how often the queue was reconfigured
  // and with what budget.
  void Reconfigure(const oVector4& position, uint64_t budget) override { calls.push_back({position, budget}); }
  // There are no jobs here: the waits return at once, and two of them leave a trace for the test
  // to read.
  void WaitOldestJob() override { ++oldestWaits; }
  void WaitJobsOlderThan(uint64_t milliseconds) override { waitedOlderThan.push_back(milliseconds); }
  void WaitAllJobs() override {}
  struct Call {
    oVector4 position;
    uint64_t budget;
  };
  std::vector<Call> calls;
  bool ready = false;
  uint32_t stepBaseA = 1066, stepBaseB = 1066;
  milky_way::LayerRecord setA[1];
  milky_way::LayerRecord setB[3];
  std::vector<uint64_t> waitedOlderThan;
  int oldestWaits = 0;
};

}  // namespace galaxy_map_fakes
