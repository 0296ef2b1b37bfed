// MixFocus: tells an object's mix how much the player's attention is on
// it. Every frame it sets the named source "MixFocus" of the object's
// IAudioMixerHelper to the target focus (while the object is the player's
// current target) plus the largest of its decaying pulses, which weapon
// impacts start through IMixFocus. On the player's own ship it is inert.
//
// MixFocusDirectory: keeps the IMixFocus of every active MixFocus under its
// owner's handle.
//
// Bad input: the definition data's pointers are outside data; one that
// does not lie in the resource arena counts as null (no target focus, or a
// pulse that does nothing). A pulse of no duration (or less) ends in its
// first frame and adds nothing.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_mixer_interface.h"
#include "game/interfaces/mix_focus.h"
#include "game/interfaces/ship_control.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IMixFocusDirectory {
 public:
  static constexpr const char* kInterfaceName = "IMixFocusDirectory";

  // Stores the focus under the handle (replacing what was there).
  virtual void Register(IMixFocus* focus, const GameObjectHandle& owner) = 0;
  // Removes the handle's entry; an unknown handle does nothing.
  virtual void Unregister(IMixFocus* focus, const GameObjectHandle& owner) = 0;

 protected:
  ~IMixFocusDirectory() = default;
};

// A pulse's settings: its start value and its duration in seconds.
struct MixFocusPulseSettings {
  float value;
  float duration;
};
static_assert(sizeof(MixFocusPulseSettings) == 8);

struct MixFocusData {
  uint32_t unread[2];
  Ptr32<const float> targetFocus;
  uint32_t unread3;
  Ptr32<const MixFocusPulseSettings> pulseA;
  Ptr32<const MixFocusPulseSettings> pulseB;
};
static_assert(sizeof(MixFocusData) == 24);

// The target focus while the owner is the player's current target, else 0.
struct TargetFocusSource {
  IAudioConditionManager* conditions = nullptr;
  GameObjectHandle owner;
  float value = 0.0f;

  float Value() const;
};

// A pulse that falls linearly from its start value to 0 over its duration.
struct FocusPulse {
  float start = 0.0f;
  float duration = 0.0f;
  float elapsed = 0.0f;

  // Advances by dt and answers the value there.
  float Advance(float dt);
  bool Finished() const { return !(elapsed < duration); }
};

// Advances every pulse by dt and answers the strongest value, not their sum;
// a finished pulse gives its last value (0) and leaves the list.
float AdvanceFocusPulses(std::vector<FocusPulse>& pulses, float dt);

class MixFocus final : public ComponentBase, public IMixFocus {
 public:
  static constexpr const char* kClassName = "AudioMixFocusControl";
  static constexpr uint32_t kClassKey = 0x753F7426u;
  static constexpr uint32_t kPoolBlock = 20;

  MixFocus(GameObject* owner, const void* data);
  ~MixFocus() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void StartPulseB() override;
  void StartPulseA() override;

  bool OnPlayersShip() const { return ownShip_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }
  const std::vector<FocusPulse>& Pulses() const { return pulses_; }

 private:
  bool Update(float seconds);
  void StartPulse(const MixFocusPulseSettings* settings);
  // The data's record at a word, null when there is none or it does not lie
  // in the arena.
  template <class T>
  const T* Record(Ptr32<const T> MixFocusData::*word) const;
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IMixFocusDirectory* directory_ = nullptr;
  InterfaceRef<IAudioMixerHelper> mixer_;
  InterfaceRef<IShipControl> shipControl_;
  bool ownShip_ = false;
  oStringA sourceName_{"MixFocus"};
  std::vector<TargetFocusSource> targets_;
  std::vector<FocusPulse> pulses_;
};

class MixFocusDirectory final : public ComponentBase, public IMixFocusDirectory {
 public:
  static constexpr const char* kClassName = "AudioMixFocusManager";
  static constexpr uint32_t kClassKey = 0x5652FFA0u;
  static constexpr uint32_t kPoolBlock = 1;

  MixFocusDirectory(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  void Register(IMixFocus* focus, const GameObjectHandle& owner) override;
  void Unregister(IMixFocus* focus, const GameObjectHandle& owner) override;

  // The focus registered under the handle; null when none.
  IMixFocus* Find(const GameObjectHandle& owner) const;
  uint32_t Count() const { return entries_.Count(); }

 private:
  struct HandleTraits {
    static uint32_t Hash(const GameObjectHandle& handle);
    static bool Equal(const GameObjectHandle& a, const GameObjectHandle& b) { return a == b; }
  };
  oHashMap<GameObjectHandle, IMixFocus*, HandleTraits> entries_;
};
