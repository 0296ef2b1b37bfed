// Thruster sound. AudioThrusterControl, on the ship, gives every thruster
// module that registers its own positional emitter (named after the
// description's emitter name and the number of thrusters registered before
// it: "Thruster_0", "Thruster_1", ...) and keeps it placed where the module
// is, in the ship's frame. AudioThrusterReporter, run for each thruster
// module object, plays the module's event while a generic parameter of the
// module lies within the description's range, and follows the parameter
// with an RTPC.
//
// Reporter words (arena slots for names): 0 event, 1 RTPC, 2 RTPC rate
// (float), 3 generic parameter, 4 and 5 the lower and upper bound of the
// playing range (floats, both included), 6 and 7 the event's flags (6: the
// self/other suffix, 7: the emitter's base name kept), 8 always (else the
// player's ship only).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/ship_audio.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"

class IAudioEmitterManager;
class IItemDatabase;
class IShipControl;
class ILocation;
class GenericParamTable;

// The component's description: the emitters' name, a soundbank item (may
// be empty) and the emitters' radius.
struct AudioThrusterControlDesc {
  Ptr32<const char> emitterName;
  Ptr32<const char> soundbank;
  float radius = 0.0f;
};
static_assert(sizeof(AudioThrusterControlDesc) == 12);

class AudioThrusterControl final : public ComponentBase, public IAudioThrusterControl {
 public:
  static constexpr const char* kClassName = "AudioThrusterControl";
  static constexpr uint32_t kPoolBlock = 32;

  AudioThrusterControl(GameObject* owner, const void* data);
  ~AudioThrusterControl() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  void RegisterThruster(const GameObjectHandle& module, const oStringA& baseName) override;
  void SetThrusterTransform(const GameObjectHandle& module, const oMatrix44& world) override;
  bool IsThrusterRegistered(const GameObjectHandle& module) const override;
  AudioEmitter* GetThrusterEmitter(const GameObjectHandle& module) const override;
  bool IsReady(ReadinessReporter& reporter) override;

  uint32_t ThrusterCount() const { return thrusters_.Count(); }

 private:
  struct HandleTraits {
    static uint32_t Hash(const GameObjectHandle& handle);
    static bool Equal(const GameObjectHandle& a, const GameObjectHandle& b) { return a == b; }
  };
  bool CheckReady(ReadinessReporter& reporter);
  const AudioThrusterControlDesc* Desc() const;
  const char* Text(Ptr32<const char> slot) const;

  IItemDatabase* items_ = nullptr;
  IShipControl* control_ = nullptr;
  ILocation* location_ = nullptr;
  IAudioEmitterManager* emitters_ = nullptr;
  oHashMap<GameObjectHandle, CountedPtr<AudioEmitter>, HandleTraits> thrusters_;
  uint32_t registered_ = 0;
  bool ready_ = false;
};

class AudioThrusterReporter final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioThrusterReporter";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 32;
  static constexpr const char* kWaitReason =
      "Waiting for ThrusterModule to register on ship's AudioThrusterControl component.";

  AudioThrusterReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioThrusterReporter() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  // One frame (the class's frame-update list runs it).
  bool Update(float dt);

  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }
  bool Playing() const { return playing_; }
  const AudioEmitterHandle& Event() const { return event_; }
  const AudioEmitterHandle& Rtpc() const { return rtpc_; }

 private:
  static const UpdatePassInvoker& PassKey();
  GameObjectHandle OwnerHandle() const;

  SubscriberSlot slot_;
  IShipControl* control_;
  IAudioThrusterControl* thrusters_;
  GenericParamTable* params_;
  AudioEmitterHandle event_;
  AudioEmitterHandle rtpc_;
  const float* value_ = nullptr;
  bool playing_ = false;
};
