// CinematicActorComponent: the cinematic actor of an object whose animated
// model offers its animation instance through IAnimManagerProvider. It
// lends the sequence player its use count and readiness (ISequenceActor)
// and lets the cinematic tracks show clips on the model (ICinematicActor)
// through its CinematicActorController.
//
// Its data record: the actor id at 8, at 12 the slot of the name of the
// blend node whose animation it takes over (null or empty: the model's
// whole graph). It stays in its second readiness phase until the owner's
// provider has an instance. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/cameras/cinematic_actor_controller.h"
#include "game/interfaces/cinematic_actors.h"
#include "src/core/memory/ptr32.h"

struct CinematicActorData {
  uint32_t header[2];
  uint32_t actorId;
  Ptr32<const char> animationName;
};
static_assert(sizeof(CinematicActorData) == 16);

// The restart rule of an actor's Play: a clip other than the animation
// node's current one starts from its first frame (a play at time 0 before
// the one asked for) unless keepClip is set.
void PlayCinematicClip(CinematicActorController& controller, const void* clip, float normalisedTime, float weight,
                       const oMatrix44& baseTransform, bool keepClip);

class CinematicActorComponent final : public ComponentBase, public ISequenceActor, public ICinematicActor {
 public:
  static constexpr const char* kClassName = "CinematicActorComponent";
  static constexpr uint32_t kClassKey = 0x7E19F17Eu;
  static constexpr uint32_t kPoolElements = 16;

  CinematicActorComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // ISequenceActor: in use while a sequence holds a use; ready once the
  // object is live.
  bool IsPending() override { return useCount_ > 0; }
  bool IsReady() override;
  void Activate() override { ++useCount_; }
  void Deactivate() override {
    if (useCount_ > 0) --useCount_;
  }
  void AttachTrack(CinematicTrack*) override {}
  void DetachTrack(CinematicTrack*) override {}
  bool IsValid() const override { return true; }
  void* QueryActorInterface(InterfaceId id) const override { return LookupInterface(id); }

  // ICinematicActor
  bool StartFade(float seconds) override { return controller_.StartFade(seconds); }
  void Play(const void* clip, float normalisedTime, float weight, const oMatrix44& baseTransform,
            bool keepClip) override;
  void Stop() override { controller_.Stop(); }
  uint32_t GetActorId() const override;
  void GetHandle(GameObjectHandle* out) const override { *out = GetOwnerHandle(); }

  const CinematicActorController& Controller() const { return controller_; }
  int32_t UseCount() const { return useCount_; }

 private:
  // The record, null when the block is too short for it.
  const CinematicActorData* Record() const;

  int32_t useCount_ = 0;
  bool begun_ = false;
  CinematicActorController controller_;
};
