// AudioReverbZoneComponent: where one reverb (an auxiliary bus) applies and
// how strongly. It owns one zone shape of the kind its description names,
// registers with the owner's reverb manager (audio_reverb_manager.h) while
// it is active, follows the listener in the audio service's update list,
// and answers the manager: is the zone active, and what weight it gives a
// sounding object at a position.
//
//   0 station interior  active while "PlayerIsInStation" holds; its weight
//                       fades in and out over one second
//   1 station exterior  active while it does not; the curve of the distance
//                       to the owner's location
//   2 location sphere   active while the listener is within twice the
//                       radius of the owner's location; the curve of the
//                       distance to it
//   3 locator sphere    the same about a node of the owner's rig
//   4 planet ring       active while the body the player's ship was at
//                       when the zone was activated is a ring or a belt;
//                       the curve of the distance to its nearest ring point
//   5 docking bay       active while the player is in a docking bay; the
//                       curve of the distance to the assigned pad, whose
//                       larger size is the radius
// The curve: ((r - d) / r) raised to e^k for a distance d up to the radius
// r (exponent k), else 0.
//
// Description: kind (i32), the bus name (its id is the kit's name hash),
// radius, exponent, priority (floats), the locator name (kind 3).
//
// Bad input: a kind outside these, a description shorter than its record,
// or a locator the rig lacks makes a zone that is never active and weighs
// 0; each is logged once.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "game/audio/audio_reverb_manager.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/ptr32.h"

class IAudioConditionManager;
struct AudioUpdateArgument;

struct AudioReverbZoneData {
  int32_t kind;
  Ptr32<const char> auxBus;
  float radius;
  float exponent;
  float priority;
  Ptr32<const char> locator;
};
static_assert(sizeof(AudioReverbZoneData) == 24);

// The curve of a distance within a radius.
float ReverbZoneCurve(float distance, float radius, float exponent);

// One of the zone kinds.
class ReverbZoneShape {
 public:
  explicit ReverbZoneShape(int32_t zoneId) : zoneId_(zoneId) {}
  virtual ~ReverbZoneShape() = default;
  ReverbZoneShape(const ReverbZoneShape&) = delete;
  ReverbZoneShape& operator=(const ReverbZoneShape&) = delete;

  virtual void Bind() {}
  virtual void Unbind() {}
  virtual void Update(float dt, const oMatrix44& listener) {
    (void)dt;
    (void)listener;
  }
  virtual bool IsActive(float dt, const oMatrix44& listener) = 0;
  virtual float GetWeight(const oVector4& position) const = 0;

  int32_t ZoneId() const { return zoneId_; }

 private:
  int32_t zoneId_;
};

class AudioReverbZoneComponent final : public ComponentBase, public IAudioReverbZone {
 public:
  static constexpr const char* kClassName = "AudioReverbZoneControl";
  static constexpr uint32_t kClassKey = 0xA2707EDAu;
  static constexpr uint32_t kPoolBlock = 20;
  enum Kind : int32_t {
    kStationInterior = 0,
    kStationExterior = 1,
    kLocationSphere = 2,
    kLocatorSphere = 3,
    kPlanetRing = 4,
    kDockingBay = 5,
  };

  AudioReverbZoneComponent(GameObject* owner, const void* data);
  ~AudioReverbZoneComponent() override;

  // Makes the shape with a new zone id and sets the bus id.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Destroys the shape.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The listener's update (the audio update list runs it).
  bool ListenerUpdate(const AudioUpdateArgument& argument);

  // IAudioReverbZone.
  bool IsActive() const override { return active_; }
  int32_t GetZoneId() const override { return shape_ != nullptr ? shape_->ZoneId() : 0; }
  uint32_t GetAuxBusId() const override { return auxBusId_; }
  float GetWeight(const oVector4& position) override;
  float GetPriority() const override;

  const ReverbZoneShape* Shape() const { return shape_.get(); }

 private:
  static const UpdatePassInvoker& PassKey();
  const AudioReverbZoneData* Record() const;
  std::unique_ptr<ReverbZoneShape> MakeShape(const AudioReverbZoneData& record, int32_t zoneId);

  UpdateSlot update_;
  IAudioReverbManager* manager_ = nullptr;
  std::unique_ptr<ReverbZoneShape> shape_;
  uint32_t auxBusId_ = 0;
  bool active_ = false;
  bool registered_ = false;
};
