// AudioStagedLoops: a ship's two staged loop sequences (A and B). A stage
// starts looping events, the next stage stops the earlier loops and starts
// new ones, and the end stops what remains after a five-second tail.
//
// The description holds sixteen loop entries, numbered 2 to 17, each naming
// an event and the audio object it plays on (a null entry is switched
// off). Every object name gets one emitter of its own, made at the first
// loop's place; loops that "follow" are moved every frame to one of three
// points on the line from the listener through the ship: 900 m in front of
// it, the ship itself, and 900 m behind it.
//
//   A: Begin 2; Advance 3-6 (2 stops); Place 7, 8, 9 at front, centre,
//      back; End stops 3, and after the tail 4-9.
//   B: Begin 10; Advance 11-14 and 15, 16, 17 at front, centre, back (10
//      stops); End stops 12-17, and after the tail 11.
//
// While neither sequence runs the emitters are shut down (they stay, for
// later loops of the same objects). Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/audio_staged_loops.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IAudioService;
class ILocation;

struct StagedLoopEntry {
  Ptr32<const char> event;
  Ptr32<const char> object;
};
static_assert(sizeof(StagedLoopEntry) == 8);

// Entries 2 to 17 in order.
struct AudioStagedLoopsDesc {
  Ptr32<const StagedLoopEntry> entries[16];
};
static_assert(sizeof(AudioStagedLoopsDesc) == 64);

class AudioStagedLoops final : public ComponentBase, public IAudioStagedLoops {
 public:
  static constexpr const char* kClassName = "AudioStagedLoops";
  static constexpr uint32_t kClassKey = 0xD93DA132u;
  static constexpr uint32_t kPoolBlock = 4;
  static constexpr uint32_t kFirstEntry = 2;
  static constexpr uint32_t kLastEntry = 17;
  static constexpr float kTailTime = 5.0f;
  static constexpr float kPlacementDistance = 900.0f;
  // The event flags of every loop: begin/end pair, no base name.
  static constexpr uint32_t kLoopFlags = 0x14;

  AudioStagedLoops(GameObject* owner, const void* data);
  ~AudioStagedLoops() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IAudioStagedLoops.
  void BeginSequenceA(const oMatrix44& transform) override;
  void AdvanceSequenceA(const oMatrix44& transform) override;
  void PlaceSequenceA() override;
  void EndSequenceA() override;
  void SetRampBaseA(float value) override { baseA_ = value; }
  void BeginSequenceB(const oMatrix44& transform) override;
  void AdvanceSequenceB(const oMatrix44& transform) override;
  void EndSequenceB() override;
  void SetRampBaseB(float value) override { baseB_ = 1.0f - value; }

  // One frame (the frame update hub runs it).
  bool Update(float dt);

  bool IsStarted(uint32_t entry) const { return Valid(entry) && started_[entry - kFirstEntry]; }
  bool SequenceARunning() const { return sequenceA_; }
  bool SequenceBRunning() const { return sequenceB_; }
  bool Holding() const { return hold_; }
  float TailTime() const { return rampTime_; }
  const oVector4& Front() const { return front_; }
  const oVector4& Centre() const { return centre_; }
  const oVector4& Back() const { return back_; }
  float BaseA() const { return baseA_; }
  float BaseB() const { return baseB_; }
  // The emitter of an object name (null before its first loop).
  AudioEmitter* EmitterOf(const char* object) const;

 private:
  enum Placing { kNone, kFront, kCentre, kBack };
  struct Manager {
    CountedPtr<AudioEmitter> emitter;
    bool follow = false;
    bool front = false, centre = false, back = false;
  };

  static const UpdatePassInvoker& PassKey();
  static bool Valid(uint32_t entry) { return entry >= kFirstEntry && entry <= kLastEntry; }
  const StagedLoopEntry* Entry(uint32_t entry) const;
  // Starts entry n's loop unless it is missing or started.
  void StartEntry(uint32_t entry, const oVector4& position, bool follow, Placing placing = kNone);
  void StopEntry(uint32_t entry);
  void StartStagedLoop(const oVector4& position, const char* event, const char* object, bool follow);
  void ComputePlacement();
  void ShutManagersDown();

  UpdateSlot slot_;
  IAudioService* audio_ = nullptr;
  ILocation* location_ = nullptr;
  bool active_ = false;
  bool sequenceA_ = false;
  bool sequenceB_ = false;
  GameObjectHandle ownerHandle_;
  bool started_[16] = {};
  oVector4 front_ = oVector4::Zero();
  oVector4 centre_ = oVector4::Zero();
  oVector4 back_ = oVector4::Zero();
  bool placingFront_ = false, placingCentre_ = false, placingBack_ = false;
  bool rampA_ = false;
  bool rampB_ = false;
  float rampTime_ = 0.0f;
  float baseA_ = 0.0f;
  float baseB_ = 0.0f;
  bool hold_ = false;
  std::map<std::string, AudioEmitterHandle> events_;
  std::map<std::string, Manager> managers_;
};
