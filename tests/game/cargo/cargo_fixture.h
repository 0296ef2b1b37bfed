// A ship world for cargo tests: item overlays compiled from object
// sources (cargo items with physical records, rack items with capacities,
// a ship item with its spill record and scoop factor), the item database
// in the global registry with a telemetry recorder, and an object world
// whose ship objects carry a fake ship (control block, messages, mass
// contributions, modules, location information, drive) and a CargoHold.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/cargo/cargo_hold.h"
#include "game/cargo/cargo_module.h"
#include "game/cargo/cargo_rack.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/space_ship.h"
#include "game/items/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "src/core/serialisation/random.h"
#include "temp_folder.h"
#include "tests/game/drive_properties_stub.h"
#include "tools/objects/object_pack_compiler.h"

namespace cargo_test {

// An item whose physical record (word 3) is {0, mass, replacement, effect,
// 0, toxicity, flag}.
inline std::string CargoItem(const std::string& name, float mass, float toxicity = 0.0f, uint32_t flag = 0,
                             const char* replacement = nullptr) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Block><U32>0</U32><F32>" +
                  std::to_string(mass) + "</F32>";
  s += replacement != nullptr ? "<Text>" + std::string(replacement) + "</Text>" : "<Null/>";
  s += "<U32>0</U32><U32>0</U32><F32>" + std::to_string(toxicity) + "</F32><U32>" + std::to_string(flag) +
       "</U32></Block></Item>";
  return s;
}

// The sensor record of the default items' "Sensed".
extern const float kSensedRecord[4];

// A commodity whose sensor record (definition word 16) is the four floats.
inline std::string SensedItem(const std::string& name, const float sensor[4]) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Block><U32>0</U32><F32>1.0</F32></Block>";
  for (int w = 4; w < 16; ++w) s += "<Null/>";
  s += "<Block>";
  for (int i = 0; i < 4; ++i) s += "<F32>" + std::to_string(sensor[i]) + "</F32>";
  return s + "</Block></Item>";
}

// A rack item and its fitting record, whose word 36 points at the capacity.
inline std::string RackItem(const std::string& name, uint32_t capacity) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Null/></Item>";
  s += "<Fittable name=\"Fittable_" + name + "\">";
  for (int i = 0; i < 8; ++i) s += "<U32>0</U32>";
  s += "<Null/>";
  for (int i = 9; i < 36; ++i) s += "<U32>0</U32>";
  s += "<Block><U32>" + std::to_string(capacity) + "</U32></Block></Fittable>";
  return s;
}

// A refinery item whose fitting word 44 points at its bin count.
inline std::string RefineryItem(const std::string& name, uint32_t bins) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Null/></Item>";
  s += "<Fittable name=\"Fittable_" + name + "\">";
  for (int i = 0; i < 8; ++i) s += "<U32>0</U32>";
  s += "<Null/>";
  for (int i = 9; i < 44; ++i) s += "<U32>0</U32>";
  s += "<Block><U32>" + std::to_string(bins) + "</U32></Block></Fittable>";
  return s;
}

// A repair module item whose fitting word 37 points at its record.
inline std::string RepairItem(const std::string& name, float ammoPerSecond, float repairPerAmmo, uint32_t clip,
                              float reload, const std::string& ammo) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Null/></Item>";
  s += "<Fittable name=\"Fittable_" + name + "\">";
  for (int i = 0; i < 8; ++i) s += "<U32>0</U32>";
  s += "<Null/>";
  for (int i = 9; i < 37; ++i) s += "<U32>0</U32>";
  s += "<Block><F32>" + std::to_string(ammoPerSecond) + "</F32><F32>" + std::to_string(repairPerAmmo) + "</F32><U32>" +
       std::to_string(clip) + "</U32><U32>0</U32><F32>" + std::to_string(reload) + "</F32><Text>" + ammo +
       "</Text></Block></Fittable>";
  return s;
}

// A mineral whose mining model record (definition word 10) names one model.
inline std::string MineralItem(const std::string& name, const std::string& model) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Block><U32>0</U32><F32>1.0</F32></Block>";
  for (int w = 4; w < 10; ++w) s += "<Null/>";
  s += "<Block><Block><Text>" + model + "</Text></Block><U32>1</U32></Block></Item>";
  return s;
}

// A mining weapon whose fitting word 31 points at a record with the mining
// rate and ejection speed at words 50 and 51.
inline std::string MiningLaserItem(const std::string& name, float rate, float speed) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Null/></Item>";
  s += "<Fittable name=\"Fittable_" + name + "\">";
  for (int i = 0; i < 8; ++i) s += "<U32>0</U32>";
  s += "<Null/>";
  for (int i = 9; i < 31; ++i) s += "<U32>0</U32>";
  s += "<Block>";
  for (int i = 0; i < 50; ++i) s += "<U32>0</U32>";
  s += "<F32>" + std::to_string(rate) + "</F32><F32>" + std::to_string(speed) + "</F32></Block></Fittable>";
  return s;
}

// A cargo item whose physical record names an explosion effect (word 3).
inline std::string ExplosiveItem(const std::string& name, uint32_t effect) {
  return "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Block><U32>0</U32><F32>1.0</F32><Null/><U32>" +
         std::to_string(effect) + "</U32><U32>0</U32><F32>0</F32><U32>0</U32></Block></Item>";
}

// A ship item whose ship record (word 11) holds the spill record at word
// 193 and the scoop factor at word 199.
inline std::string ShipItem(const std::string& name, float minFraction, float maxFraction, uint32_t minCount,
                            uint32_t maxCount, float scoopFactor) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Null/>";
  for (int w = 4; w < 11; ++w) s += "<Null/>";
  s += "<Block>";
  for (int w = 0; w < 200; ++w) {
    if (w == 193) {
      s += "<Block><F32>" + std::to_string(minFraction) + "</F32><F32>" + std::to_string(maxFraction) + "</F32><U32>" +
           std::to_string(minCount) + "</U32><U32>" + std::to_string(maxCount) + "</U32></Block>";
    } else if (w == 199) {
      s += "<F32>" + std::to_string(scoopFactor) + "</F32>";
    } else {
      s += "<U32>0</U32>";
    }
  }
  s += "</Block></Item>";
  return s;
}

class RecordingTelemetry final : public oWeb::ITelemetry {
 public:
  virtual ~RecordingTelemetry() = default;
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.push_back(std::to_string(code) + " " + data.Text());
  }
  void PostEvent(const oStringA& name, const oStringA& data) override {
    events.push_back(std::string(name.Text()) + " " + data.Text());
  }
  std::vector<std::string> events;
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return online; }
  bool online = false;
};

// What the ship world's fakes saw.
struct ShipRecord {
  std::vector<std::string> messages;
  std::vector<float> massReports;
  std::vector<float> scoopFactors;
  std::vector<uint64_t> missionEjects;
  int canistersSpawned = 0;
  std::vector<std::string> collisions;
};

// A ship module object's part: its item, and on demand a hatch or a
// damage receiver.
struct ModuleData {
  char item[24];
  uint8_t hatch;       // answers ICargoHatch
  uint8_t damageable;  // answers IDamageable
  uint8_t drones;      // answers IDroneControl
  uint8_t feedback;    // answers IThrusterFeedback (left out of toxic damage)
};

class FakeModule final : public ComponentBase,
                         public IModule,
                         public ICargoHatch,
                         public IDamageable,
                         public IDroneControl,
                         public IThrusterFeedback,
                         public IModuleState {
 public:
  FakeModule(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleState>(registry, this, clearing);
    if (data_.hatch != 0) RegisterInterface<ICargoHatch>(registry, this, clearing);
    if (data_.damageable != 0) RegisterInterface<IDamageable>(registry, this, clearing);
    if (data_.drones != 0) RegisterInterface<IDroneControl>(registry, this, clearing);
    if (data_.feedback != 0) RegisterInterface<IThrusterFeedback>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  bool IsItemDataReady() const override { return itemReady; }
  oStringA GetMountName() const override { return oStringA(mountName.c_str()); }
  bool IsOn() const override { return on; }
  int32_t GetState() const override { return moduleState; }
  // ICargoHatch.
  void EjectUnit(const CargoEntry& unit, uint8_t flag) override {
    queued.push_back(unit.line.unitId);
    flags.push_back(flag);
  }
  bool IsOperational() const override { return operational; }
  bool TestCondition(float level) const override { return level == 4.0f && condition; }
  int32_t GetPendingEjectCount() const override { return pending; }
  void SetPendingEjectCount(int32_t count) override { pending = count; }
  void RequestState(int32_t state) override { requested = state; }
  void ClearStateRequest() override { requested = -1; }
  bool AreDoorsOpen() const override { return doorsOpen; }
  bool IsOpenOrMalfunctioning() const override { return doorsOpen || malfunctioning; }
  void QueueEject(float cone, uint32_t, uint32_t, const CargoEntry& unit, uint8_t, uint32_t) override {
    queued.push_back(unit.line.unitId);
    lastCone = cone;
  }
  // IDamageable.
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return this; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose, uint16_t,
                   HitRecord&) override {
    impacts.push_back(dose.amounts[5]);
    impactFlags.push_back(dose.isDirect ? 1 : 0);
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }

  std::vector<uint64_t> queued;
  std::vector<uint8_t> flags;
  std::vector<float> impacts;
  std::vector<uint8_t> impactFlags;
  bool operational = true;
  bool itemReady = true;
  std::string mountName;
  bool on = true;
  int32_t moduleState = 6;
  bool condition = true;
  bool doorsOpen = true;
  bool malfunctioning = false;  // the hatch machine in "Malfunction"
  int32_t pending = -1;
  int32_t requested = -1;
  float lastCone = 0.0f;

 private:
  ModuleData data_{};
  ItemHandle item_;
};

struct ShipData {
  char item[24];
  uint8_t owned;
};

class FakeShip final : public ComponentBase,
                       public IShipControl,
                       public ISpaceShip,
                       public IShipMessages,
                       public IMassContributions,
                       public IModuleProvider,
                       public DrivePropertiesStub,
                       public IMissionService,
                       public ILocationInformation,
                       public IShipAudio {
 public:
  FakeShip(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<IMassContributions>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, static_cast<IDriveProperties*>(this), clearing);
    RegisterInterface<IMissionService>(registry, this, clearing);
    RegisterInterface<ILocationInformation>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
  }
  void OnCargoSpawned(const GameObjectHandle&) override { ++Record().canistersSpawned; }
  bool IsFlownByLocalPlayer() const override { return false; }
  ItemHandle GetShipItem() const override { return item_; }
  void IgnoreCollisionsWith(const GameObjectHandle&) override { Record().collisions.push_back("ignore"); }
  void RestoreCollisionsWith(const GameObjectHandle&) override { Record().collisions.push_back("restore"); }
  void Broadcast(int32_t channel, const oStringA& message) override {
    Record().messages.push_back(std::to_string(channel) + " " + message.Text());
  }
  std::shared_ptr<MassContribution> AddContribution(float mass, uint32_t bits) override {
    contribution_ = std::make_shared<MassContribution>();
    contribution_->id = 7;
    contribution_->value = mass;
    contribution_->categoryBits = bits;
    contribution_->owner = this;
    return contribution_;
  }
  void ContributionChanged(uint32_t id) override {
    if (id == 7 && contribution_ != nullptr) Record().massReports.push_back(contribution_->value);
  }
  // IModuleProvider over the modules the test hands in.
  int32_t GetModuleIndex(const char* name) const override {
    for (size_t i = 0; i < moduleNames.size(); ++i) {
      if (moduleNames[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 && static_cast<size_t>(index) < modules.size() ? modules[static_cast<size_t>(index)]
                                                                     : GameObjectHandle();
  }
  void SetCargoScoopFactor(float factor) override { Record().scoopFactors.push_back(factor); }
  void CargoEjected(uint64_t missionId) override { Record().missionEjects.push_back(missionId); }
  const std::vector<oStringA>* GetFirstMarketExports() const override { return hasExports ? &exports : nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override {
    return hasIllegal ? &illegal : nullptr;
  }
  oStringA GetMinorFactionState() const override { return factionState; }

  static ShipRecord& Record() {
    static ShipRecord record;
    return record;
  }

  std::vector<GameObjectHandle> modules;
  std::vector<std::string> moduleNames;
  std::vector<oStringA> exports;
  std::vector<oStringA> illegal;
  bool hasExports = true;
  bool hasIllegal = true;
  oStringA factionState;

 private:
  ItemHandle item_;
  std::shared_ptr<MassContribution> contribution_;
};

// An object's signature: the providers registered with it.
class RecordingSignature final : public ComponentBase, public ISignature {
 public:
  RecordingSignature(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISignature>(registry, this, clearing);
  }
  float GetChannel0() const override { return 0.0f; }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel1() const override { return 0.0f; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource* source) override { providers.push_back(source); }
  void RemoveProvider(ISignatureSource* source) override {
    providers.erase(std::remove(providers.begin(), providers.end(), source), providers.end());
  }
  std::vector<ISignatureSource*> providers;
};

// The hold's data: two words, then the toxic check interval.
struct HoldData {
  uint32_t words[2];
  float toxicInterval;
};

class CargoWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The item overlay of the test (written before SetUp builds the
  // database); the default holds the items the tests share.
  virtual std::string Items() const;

  // A live ship with a hold (and racks of the given items as children).
  GameObjectHandle MakeShip(const std::vector<std::string>& racks = {}, bool owned = false, float toxicInterval = 5.0f,
                            const char* shipItem = "TestShip");
  // A live module object under the ship, added to the ship's modules.
  GameObjectHandle AddModule(const GameObjectHandle& ship, const char* name, const char* item, bool hatch,
                             bool damageable = false, bool drones = false, bool feedback = false);
  // A live ship with a hold of 16 slots (a "Rack16" rack), the refinery
  // registry and a three-bin "Refinery3" refinery module, whose object
  // goes to *refinery.
  GameObjectHandle MakeRefineryShip(GameObjectHandle* refinery);
  // The "MiningChunk" prototype: lifetime 10 s, replication every 0.5 s,
  // the one default model "DefaultRock".
  std::unique_ptr<ObjectPrototype> MakeChunkPrototype() const;
  GameObjectHandle GoLive(GameObjectHandle handle);
  void Frames(int count, float seconds = 0.016f);

  static CargoHold* HoldOf(const GameObjectHandle& ship) {
    return static_cast<CargoHold*>(
        static_cast<ICargoContainer*>(ship.QueryInterface(InterfaceIdFor<ICargoContainer>())));
  }
  static FakeShip* ShipOf(const GameObjectHandle& ship) {
    return static_cast<FakeShip*>(static_cast<IShipControl*>(ship.QueryInterface(InterfaceIdFor<IShipControl>())));
  }
  static FakeModule* ModuleOf(const GameObjectHandle& module) {
    return static_cast<FakeModule*>(static_cast<IModule*>(module.QueryInterface(InterfaceIdFor<IModule>())));
  }
  ItemHandle Item(const char* name) const { return database_->FindItem(name); }

  test_support::TempFolder temp_{"game_cargo_"};
  oStringA root_;
  RecordingTelemetry telemetry_;
  Flow flow_;
  std::unique_ptr<ItemDatabase> database_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<HoldData> holdData_;
  std::unique_ptr<ComponentType<FakeShip>> shipType_;
  std::unique_ptr<ComponentType<FakeModule>> moduleType_;
  ComponentType<RecordingSignature> signatureType_{"RecordingSignature", 2};
  std::vector<GameObjectHandle> objects_;
  std::vector<GameObjectHandle> rackObjects_;  // in the order made
};

}  // namespace cargo_test
