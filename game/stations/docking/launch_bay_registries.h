// The three small directories that connect pads, docking controllers and
// the objects that look for them.
//
// LaunchPadRegistry (key 0xA24E3DDA) sits on a station and maps pad indices
// to the pad objects below it. A pad registers when it is initialised: its
// index is the station controller's FindPadByName of the pad object's name
// (0xFF for a name no route has, stored like any other), the array grows to
// hold it and the pad is told its index. A pad that unregisters leaves its
// place empty, so the other pads keep their indices; the registry's
// teardown waits until every pad has gone.
//
// LaunchBayList (key 0xE5719961) sits on an object that contains stations
// and lists the docking controllers below it, in the order they joined; it
// answers the nearest controller (closer than 20000 m from its first lane's
// start) and the first one with an available pad, and passes every join and
// leave on to the LaunchBayManager of its parents.
//
// LaunchBayManager (key 0x185CF857) sits higher up and lists every
// controller of its branch, so that traffic can pick one at random among
// those with an available pad.
//
// Available: ILaunchBay::FirstAvailablePad is not 0xFF. Objects that are
// not going live yet are skipped. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"

class IModule;

class LaunchPadRegistry final : public ComponentBase, public ILaunchPadRegistry {
 public:
  static constexpr const char* kClassName = "LaunchPadRegistry";
  static constexpr uint32_t kClassKey = 0xA24E3DDAu;
  static constexpr uint32_t kPoolElements = 20;

  struct Entry {
    GameObjectHandle pad;
    IModule* module = nullptr;
    GameObjectHandle padAgain;
  };

  LaunchPadRegistry(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void Register(const GameObjectHandle& pad) override;
  void Unregister(const GameObjectHandle& pad) override;
  ILaunchPad* GetPad(uint8_t index) const override;
  GameObjectHandle GetPadHandle(uint8_t index) const override;
  uint32_t GetPadCount() const override { return count_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  const std::vector<Entry>& Entries() const { return register_; }

 private:
  std::vector<Entry> register_;
  uint32_t count_ = 0;
};

class LaunchBayList final : public ComponentBase, public ILaunchBayList {
 public:
  static constexpr const char* kClassName = "LaunchBayList";
  static constexpr uint32_t kClassKey = 0xE5719961u;
  static constexpr uint32_t kPoolElements = 20;
  // Controllers at or beyond this distance are not near.
  static constexpr float kNearestRange = 20000.0f;

  LaunchBayList(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  GameObjectHandle GetHandle(uint32_t index) const override;
  bool FindNearest(const oMatrix44& transform, GameObjectHandle* out) const override;
  GameObjectHandle FirstWithAvailablePad() const override;
  void GetAll(std::vector<GameObjectHandle>& out) const override;
  uint32_t GetCount() const override { return static_cast<uint32_t>(entries_.size()); }
  bool AllFullyReady() const override;
  void Add(const GameObjectHandle& controller) override;
  void Remove(const GameObjectHandle& controller) override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 private:
  struct Entry {
    GameObjectHandle controller;
    GameObjectHandle list;
    GameObjectHandle controllerAgain;
  };
  ILaunchBayManager* Manager() const;

  std::vector<Entry> entries_;
};

class LaunchBayManager final : public ComponentBase, public ILaunchBayManager {
 public:
  static constexpr const char* kClassName = "LaunchBayManager";
  static constexpr uint32_t kClassKey = 0x185CF857u;
  static constexpr uint32_t kPoolElements = 20;

  LaunchBayManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  GameObjectHandle PickRandomWithAvailablePad() const override;
  ILaunchBay* FirstWithAvailablePad() const override;
  void Add(const GameObjectHandle& controller) override;
  void Remove(const GameObjectHandle& controller) override;
  uint32_t GetCount() const override { return static_cast<uint32_t>(entries_.size()); }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 private:
  struct Entry {
    GameObjectHandle controller;
    GameObjectHandle controllerAgain;
  };
  std::vector<Entry> entries_;
};

// A controller that is going live or later and has an available pad.
bool HasAvailablePad(const GameObjectHandle& controller);
