// AudioMixRtpcComponent: two global game parameters of the mix, made from
// what the audio conditions say about the player's ship each frame.
//
// The first value is made of the cockpit feedback, the hull damage and
// whether the ship was hit by a shot within the description's window; the
// second of the ship's component value, the distances to the nearest nav
// beacon, force field and comms tower, and the drive's vector (lane 0 of
// each four-float answer; the hit as 0 or 1). Each reading is normalised
// to the minimum and maximum its description gives, (x - min) / (max - min)
// held to 0 to 1, so a minimum above the maximum turns a reading round (a
// near beacon loud, a far one silent) and equal limits make a step at the
// limit. The ship component value glides towards its normalised reading
// by at most sqrt(|difference|) * rate * dt a frame. The terms of each
// value are added, the sum held to 0 to 1 and sent times 100 under the
// description's name.
//
// PostStoredEvents posts the description's two event names on an audio
// object, in order, and marks the flag word; ClearFlag clears it.
//
// Bad input: a description shorter than its record sends nothing (said
// once); a name that does not end inside the resource arena is no name (its
// value is not sent, its event not posted); readings that are not numbers
// count as 0.
//
// Registered by the audio module under its class name (the key of the
// name), pool of 1. Game thread; the update runs in the frame list while
// the component is active.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IAudioConditionManager;
class IAudioObject;
class IAudioService;

struct AudioMixRtpcRange {
  float minimum;
  float maximum;
};

// The readings, in the order of the description's ranges: the first
// value's three, then the second value's five.
enum class AudioMixRtpcTerm : uint32_t {
  kCockpitFeedback,
  kHullDamage,
  kHitByShot,
  kShipComponent,
  kNavBeacon,
  kForceField,
  kCommsTower,
  kDrive,
  kCount,
};

struct AudioMixRtpcDesc {
  Ptr32<const char> events[2];  // posted by PostStoredEvents, in order
  Ptr32<const char> rtpcs[2];   // the first and second value's parameters
  float hitWindow;              // seconds, for the hit-by-shot reading
  float glideRate;              // of the ship component value
  AudioMixRtpcRange ranges[static_cast<uint32_t>(AudioMixRtpcTerm::kCount)];
};
static_assert(sizeof(AudioMixRtpcDesc) == 88);

// A reading normalised to its range and held to 0 to 1 (0 for a reading
// that is not a number).
float NormaliseMixReading(float reading, const AudioMixRtpcRange& range);

class AudioMixRtpcComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioMixRtpcComponent";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kFlagEventsPosted = 1u;

  AudioMixRtpcComponent(GameObject* owner, const void* data);
  ~AudioMixRtpcComponent() override;

  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  // Waits for the audio service, then for the conditions.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Reads the description and joins the frame list.
  void OnActivated() override;
  void OnDeactivated() override;

  void PostStoredEvents(IAudioObject& object);
  void ClearFlag() { flags_ = 0; }
  uint32_t Flags() const { return flags_; }

  // One frame.
  bool Update(float dt);

  // The last values sent (0 to 1) and the glided ship component term.
  float FirstValue() const { return values_[0]; }
  float SecondValue() const { return values_[1]; }
  float ShipComponentTerm() const { return shipComponent_; }

 private:
  static const UpdatePassInvoker& PassKey();
  bool ReadDescription();

  SubscriberSlot slot_;
  IAudioService* audio_ = nullptr;
  IAudioConditionManager* conditions_ = nullptr;
  bool described_ = false;
  bool toldShort_ = false;
  AudioMixRtpcDesc desc_{};
  oStringA events_[2];
  oStringA rtpcs_[2];
  uint32_t flags_ = 0;
  float shipComponent_ = 0.0f;
  float values_[2] = {0.0f, 0.0f};
};
