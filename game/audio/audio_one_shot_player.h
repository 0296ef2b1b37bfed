// AudioOneShotPlayer: the one world-level component that plays configured
// one-shot sounds at the place of an object: ship explosions by size,
// munition explosions, mining impacts by material, and distant events whose
// parameters follow the listener. Game code reaches it as IGameAudio and
// IMiningAudio (a chunk's spawn is its mining impact; "inside" is the
// local player's own).
//
// Each sound gets an emitter of its own, placed once, whose audio object is
// named by the sound's entry; the emitter plays the one event (no base
// name) and lives for the entry's lifetime, stepped by the frame list.
// Deactivation ends every sound at once. A lifetime of 0 or less ends the
// sound in the next frame.
//
// Description words (after two unread ones): 2-4 the ship explosions
// "Small", "Medium", "Large"; 5 the default explosion; 6 the named
// explosion; 7-9 the configured sounds; 10-11 the "other" sounds; 12-13
// the distant sounds; 14 the mining impact: each the arena slot of an
// entry {event name, object name, lifetime (s), attenuation scale}; then
// 15-17 the parameter names of the distance (light-seconds), the arrival
// time and the behind factor.
//
// Bad input: an entry or a text that does not lie inside the arena, or a
// description shorter than its words, reads as none: that operation plays
// nothing.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/game_audio.h"
#include "game/interfaces/mining.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IAudioService;
class IPlayerService;

struct AudioOneShotEntry {
  Ptr32<const char> event;
  Ptr32<const char> object;
  float lifetime;
  float setting;
};
static_assert(sizeof(AudioOneShotEntry) == 16);

struct AudioOneShotPlayerData {
  uint32_t unread[2];
  Ptr32<const AudioOneShotEntry> shipExplosions[3];
  Ptr32<const AudioOneShotEntry> defaultExplosion;
  Ptr32<const AudioOneShotEntry> namedExplosion;
  Ptr32<const AudioOneShotEntry> configured[3];
  Ptr32<const AudioOneShotEntry> other[2];
  Ptr32<const AudioOneShotEntry> distant[2];
  Ptr32<const AudioOneShotEntry> miningImpact;
  Ptr32<const char> distanceParam;
  Ptr32<const char> arrivalParam;
  Ptr32<const char> behindParam;
};
static_assert(sizeof(AudioOneShotPlayerData) == 72);

class AudioOneShotPlayer final : public ComponentBase, public IGameAudio, public IMiningAudio {
 public:
  static constexpr const char* kClassName = "AudioOneShotPlayer";
  static constexpr uint32_t kClassKey = 0x9D24B750u;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr float kLightSpeed = 299792458.0f;

  // One sound now playing.
  struct Sound {
    CountedPtr<AudioEmitter> emitter;
    AudioEmitterHandle event;
    float lifetime = 0.0f;
    AudioEmitterHandle distance, arrival, behind;
  };

  AudioOneShotPlayer(GameObject* owner, const void* data);
  ~AudioOneShotPlayer() override;

  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IGameAudio.
  void PlayEndSound(const GameObjectHandle& object) override;
  void PlayNamedEndSound(const GameObjectHandle& object, const oStringA& name) override;
  void PlayShipExplosion(const GameObjectHandle& object, int32_t size) override;
  void PlayConfiguredSound(const GameObjectHandle& object, uint32_t which) override;
  void PlayOtherSound(const GameObjectHandle& object, uint32_t which) override;
  void PlayDistantSound(const GameObjectHandle& object, uint32_t which, const oMatrix44& transform) override;
  // IMiningAudio: material 0 rock, 1 ice, 2 metal (others rock); "i" inside,
  // "o" outside.
  void PlayChunkSpawnSound(const GameObjectHandle& chunk, ChunkKind material, const oMatrix44& transform,
                           bool inside) override;

  // One frame: every sound's emitter steps, and those whose lifetime ran out
  // end (the last sound takes the place of an ended one).
  bool Update(float dt);

  // The behind factor of a sound at a position for a listener: 1 in front,
  // falling to 0 straight behind.
  static float BehindFactor(const oVector4& listener, const oVector4& forward, const oVector4& position);

  bool Active() const { return active_; }
  const std::vector<Sound>& Sounds() const { return sounds_; }

 private:
  static const UpdatePassInvoker& PassKey();
  const AudioOneShotPlayerData* Description() const;
  // The entry or text of a description slot; null when it does not lie
  // inside the arena.
  static const AudioOneShotEntry* EntryAt(const Ptr32<const AudioOneShotEntry>& slot);
  static const char* TextAt(const Ptr32<const char>& slot);
  void PlayEntry(const AudioOneShotEntry* entry, const char* suffix, const GameObjectHandle& object);
  void OneShot(const oStringA& start, const GameObjectHandle& object, const oMatrix44& transform,
               const char* objectName, float lifetime, float setting, bool withParams);
  void EndSound(Sound& sound);

  SubscriberSlot slot_;
  IAudioService* audio_ = nullptr;
  IPlayerService* players_ = nullptr;
  bool active_ = false;
  std::vector<Sound> sounds_;
};
