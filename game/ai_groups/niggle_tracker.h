// NiggleTracker: the component that keeps, per other object, how much of a
// nuisance it has been to its ship. A new object enters with 1 and the
// ship's chatter says "NiggledByNewShip" to it; a known one gains 1, at
// most 10. Once a second, on the machine with authority over the ship,
// every value decays by 0.9 and is forgotten below 0.1 (1 lasts 22 steps,
// 10 lasts 44); an object that is no longer fully live is forgotten at the
// next step whatever its value.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/niggle_tracker.h"
#include "src/core/app/subscriber_hub.h"

class IChatterSpeaker;

class NiggleTracker final : public ComponentBase, public INiggleTracker {
 public:
  static constexpr const char* kClassName = "NiggleTracker";
  static constexpr uint32_t kClassKey = 0x88FA9CDFu;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr float kMaximum = 10.0f;
  static constexpr float kDecay = 0.9f;
  static constexpr float kForgetBelow = 0.1f;
  static constexpr const char* kNewShipEvent = "NiggledByNewShip";

  NiggleTracker(GameObject* owner, const void* data);
  ~NiggleTracker() override;

  void RecordNuisance(const GameObjectHandle& object) override;
  float NuisanceOf(const GameObjectHandle& object) const override;
  GameObjectHandle WorstObject() const override;
  void SetFlag(uint8_t flag) override { flag_ = flag; }
  uint8_t GetFlag() const override { return flag_; }
  void Forget(const GameObjectHandle& object) override;

  // The once-a-second decay; never ends the entry.
  bool Update(float dt);
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot slot_;
  static const UpdatePass<NiggleTracker, &NiggleTracker::slot_, float, &NiggleTracker::Update> kPass;

 private:
  struct Entry {
    GameObjectHandle object;
    float value;
  };
  int32_t Find(const GameObjectHandle& object) const;

  std::vector<Entry> entries_;
  IChatterSpeaker* chatter_ = nullptr;
  float countdown_ = 1.0f;
  uint8_t flag_ = 0;
};
