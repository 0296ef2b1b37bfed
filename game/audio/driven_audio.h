// DrivenAudio: the sound of one continuously driven motion of an object (a
// weapon's aim, a model part's kinematic curve). It is a member of the
// object that owns the motion and owns an AudioComponent part with its own
// audio object, one latched start event, an RTPC set on every update to the
// percentage the driven value has reached within its range, an RTPC set
// once when configured and, on weapons, "ammo_loaded". Where the owner
// carries an IDrivenAudioRegistry the sound registers there, so that one
// RTPC can be set on every driven sound of the object at once.
//
// Owners: construct; Configure (or a variant) when the motion starts;
// UpdateRtpc once with the start input; Play; UpdateRtpc every frame; at
// the end UpdateRtpc with the value at rest, StopEvent, then Stop.
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/interface_names.h"
#include "game/audio/audio_component.h"
#include "src/core/memory/ptr32.h"

class ComponentBase;
class IDrivenAudioRegistry;
class IKinematicRig;
class IShipControl;
class ILocation;
class IWeaponAmmunition;

// The audio description of one driven motion (ten words of game data).
struct DrivenAudioDesc {
  enum ObjectMode : uint32_t { kOwnObject = 0, kAttachedObject = 1 };
  enum DriveMode : uint32_t { kRangeB = 0, kRangeA = 1 };
  enum InitialSource : uint32_t { kConstant = 0, kRigValue = 1 };

  Ptr32<const char> eventName;  // null: no audio object
  uint32_t objectMode = 0;
  Ptr32<const char> attachName;
  uint32_t driveMode = 0;
  Ptr32<const char> drivenRtpc;
  uint32_t initialSource = 0;
  float initialValue = 0.0f;
  Ptr32<const char> initialRtpc;
  uint32_t forAllShips = 0;  // non-zero: other ships sound too
  Ptr32<const AudioDescription> objectDesc;
};
static_assert(sizeof(DrivenAudioDesc) == 40);

// The same record without the drive mode (range A is driven).
struct DrivenAudioShortDesc {
  Ptr32<const char> eventName;
  uint32_t objectMode = 0;
  Ptr32<const char> attachName;
  Ptr32<const char> drivenRtpc;
  uint32_t initialSource = 0;
  float initialValue = 0.0f;
  Ptr32<const char> initialRtpc;
  uint32_t forAllShips = 0;
  Ptr32<const AudioDescription> objectDesc;
};
static_assert(sizeof(DrivenAudioShortDesc) == 36);

// The audio words of a kinematic curve's description (range A is driven;
// curves sound on the player's ship only).
struct DrivenAudioCurveDesc {
  Ptr32<const char> eventName;
  uint32_t objectMode = 0;
  Ptr32<const char> attachName;
  Ptr32<const char> drivenRtpc;
  uint32_t initialSource = 0;
  float initialValue = 0.0f;
  Ptr32<const char> initialRtpc;
  uint32_t curveWords[2] = {0, 0};
  Ptr32<const AudioDescription> objectDesc;
};
static_assert(sizeof(DrivenAudioCurveDesc) == 40);

// The caller's input: two ranges and a value in each.
struct DrivenAudioInput {
  float rangeAFirst = 0.0f;
  float rangeASecond = 0.0f;
  float rangeBFirst = 0.0f;
  float rangeBSecond = 0.0f;
  float valueA = 0.0f;
  float valueB = 0.0f;
};
static_assert(sizeof(DrivenAudioInput) == 24);

class DrivenAudio {
 public:
  static constexpr uint32_t kObjectFlags = 0x78;
  static constexpr uint32_t kEventFlags = AudioEvent::kSelfLetter | AudioEvent::kLatched;
  static constexpr const char* kAmmoRtpc = "ammo_loaded";

  // Binds the owner's ship control and location (its hierarchy) and its
  // registry, kinematic rig and ammunition (its own registry).
  explicit DrivenAudio(ComponentBase* owner);
  ~DrivenAudio();
  DrivenAudio(const DrivenAudio&) = delete;
  DrivenAudio& operator=(const DrivenAudio&) = delete;

  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void Configure(const DrivenAudioDesc& desc);
  void ConfigureShort(const DrivenAudioShortDesc& desc);
  void ConfigureFromCurve(const DrivenAudioCurveDesc& desc);
  // The driven value (0 to 100), also without an audio object.
  float UpdateRtpc(const DrivenAudioInput& input);
  void Play();
  void StopEvent();
  bool IsStopped() const { return stopped_; }
  // Back to unconfigured: the event, the registration and the audio object
  // go; the description and the stopped mark stay.
  void Stop();
  // One RTPC on the audio object (the registry's broadcast).
  void SetRtpc(float value, const char* name);

  // The value's percentage of the way from the smaller bound to the larger,
  // 0 to 100; 0 for an empty range.
  static float RangePercent(float first, float second, float value);

  const DrivenAudioDesc& Desc() const { return desc_; }
  bool HasAudioObject() const;
  bool HasEvent() const { return event_ != nullptr; }
  bool IsRegistered() const { return registered_; }
  AudioComponent& Audio() { return audio_; }
  const AudioComponent& Audio() const { return audio_; }

 private:
  void SetObjectRtpc(const char* name, float value);
  float InitialValue() const;

  InterfaceRef<IShipControl> shipControl_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IDrivenAudioRegistry> registry_;
  InterfaceRef<IKinematicRig> rig_;
  InterfaceRef<IWeaponAmmunition> ammunition_;
  DrivenAudioDesc desc_;
  AudioComponent audio_;
  AudioEvent* event_ = nullptr;
  bool stopped_ = false;
  bool registered_ = false;
};

// DrivenAudioChannels: the sound of a motion of several channels at once
// (a kinematic playback). Started with the channel list and the list of its
// sound definitions (kinematic curve audio descriptions), it makes one
// DrivenAudio on the owner for each definition, configures it from the
// curve and plays it; every channel value set while it plays goes to the
// RTPC named like the channel's input on each of those sounds, and is kept
// as the parameter's last value. Stop stops and releases the sounds.
// Game thread.
class DrivenAudioChannels {
 public:
  explicit DrivenAudioChannels(ComponentBase* owner) : owner_(owner) {}
  ~DrivenAudioChannels();
  DrivenAudioChannels(const DrivenAudioChannels&) = delete;
  DrivenAudioChannels& operator=(const DrivenAudioChannels&) = delete;

  // sounds: soundCount descriptions (null: none; the channels still keep
  // their values).
  void Start(const void* channels, uint32_t channelCount, const DrivenAudioCurveDesc* sounds, uint32_t soundCount);
  void SetParameter(const char* name, float value);
  void Stop();

  bool IsPlaying() const { return playing_; }
  uint32_t ChannelCount() const { return channelCount_; }
  const void* Channels() const { return channels_; }
  // The driven sounds made at the start (one per definition).
  uint32_t SoundCount() const { return static_cast<uint32_t>(sounds_.size()); }
  DrivenAudio& SoundAt(uint32_t i) { return *sounds_[i]; }
  const DrivenAudio& SoundAt(uint32_t i) const { return *sounds_[i]; }
  // The last value set for the parameter (null when none was).
  const float* Parameter(const char* name) const;
  // Binds the sounds' unbound services through the finder (tools and
  // tests); sounds made later are bound too.
  void BindServices(const ServiceFinder* finder) { finder_ = finder; }

 private:
  ComponentBase* owner_;
  const ServiceFinder* finder_ = nullptr;
  const void* channels_ = nullptr;
  uint32_t channelCount_ = 0;
  bool playing_ = false;
  std::vector<std::unique_ptr<DrivenAudio>> sounds_;
  std::map<std::string, float> values_;
};
