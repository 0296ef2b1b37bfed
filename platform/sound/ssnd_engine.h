// The kit's sound engine and music engine: initialisation, rendering, game
// objects and the listener, events, RTPCs, switches, states, banks, limits
// and registrations, over the small mixer of ssnd_mixer.h.
//
// Threads: calls come from any thread (one engine lock). With a render
// thread ("ssnd render"), blocks of BlockFrames are mixed and written to the
// output paced by the clock and RenderAudio only counts; in manual mode
// each RenderAudio mixes one block on the caller's thread. Event callbacks
// come from the rendering thread, bank callbacks from the "ssnd bank"
// thread, never under the engine lock. Calls that change state while the
// engine is down return kFail (or 0 for playing ids).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/ssnd_types.h"

namespace ssnd {

using AssertHook = void (*)(const char* expression, const char* file, int line);

struct InitSettings {
  PoolId preparePoolId = kInvalidPoolId;
  uint32_t commandQueueSize = 256 * 1024;
  uint32_t monitorPoolSize = 256 * 1024;
  uint32_t monitorQueuePoolSize = 64 * 1024;
  uint32_t maxVoices = 256;
  AssertHook assertHook = nullptr;
  // The stand-in's own: where blocks go, and how they are made.
  std::string output = "null";
  uint32_t sampleRate = 48000;
  uint32_t channels = 2;
  uint32_t blockFrames = 1024;
  bool manualRender = false;
};

struct PlatformSettings {
  uint32_t refillsInVoice = 4;
  void* window = nullptr;
};

struct MusicSettings {
  float streamingLookAheadRatio = 1.0f;
};

enum PreparationType : uint32_t { kPreparationLoad = 0, kPreparationUnload = 1 };
enum BankContentKind : uint32_t { kBankContentAll = 0 };

namespace engine {

void GetDefaultInitSettings(InitSettings* out);
void GetDefaultPlatformSettings(PlatformSettings* out);
// Needs the memory manager; refuses a second start, an unknown output or
// an output that does not open, with LastError.
Result Init(const InitSettings& init, const PlatformSettings& platform);
bool IsInitialised();
void Term();
Result RenderAudio();
// Blocks rendered and posts accepted since Init; the most voices that
// played at once.
uint64_t BlocksRendered();
uint64_t EventsPosted();
uint32_t MaxVoices();
const std::string& LastError();

Result RegisterGameObj(GameObjectId object, const char* name = nullptr);
Result UnregisterGameObj(GameObjectId object);
Result SetPosition(GameObjectId object, const Transform& transform);
Result SetListenerPosition(const Transform& transform);
// Factors of 0 or below (and non-finite ones) are refused.
Result SetAttenuationScalingFactor(GameObjectId object, float factor);
struct AuxSend {
  UniqueId bus = 0;
  float value = 1;  // 0-1
};
// At most 4 sends; more are refused.
Result SetGameObjectAuxSendValues(GameObjectId object, const AuxSend* sends, uint32_t count);
Result SetObjectObstructionAndOcclusion(GameObjectId object, GameObjectId listener, float obstruction, float occlusion);

// 0 when refused: engine down, unknown event or object, or a scripted
// "PostEvent" fault. The end-of-event callback is called once every voice
// of the post has ended (at the next block for events that play nothing).
PlayingId PostEvent(UniqueId event, GameObjectId object, uint32_t flags = 0, EventCallback callback = nullptr,
                    void* cookie = nullptr, uint32_t externalCount = 0, const ExternalSource* externals = nullptr);
PlayingId PostEvent(const char* event, GameObjectId object, uint32_t flags = 0, EventCallback callback = nullptr,
                    void* cookie = nullptr, uint32_t externalCount = 0, const ExternalSource* externals = nullptr);
void StopPlayingID(PlayingId playing);
// kGlobalObject stops everything.
void StopAll(GameObjectId object = kGlobalObject);
void CancelEventCallbackCookie(void* cookie);
void CancelEventCallback(PlayingId playing);

// Non-finite values are refused (kInvalidParameter).
Result SetRTPCValue(UniqueId rtpc, float value, GameObjectId object = kGlobalObject, int32_t timeMs = 0,
                    CurveInterpolation curve = kCurveLinear);
Result SetRTPCValue(const char* rtpc, float value, GameObjectId object = kGlobalObject, int32_t timeMs = 0,
                    CurveInterpolation curve = kCurveLinear);
// The value last set on the object (kGlobalObject: the global value);
// kFail when none was set.
Result GetRTPCValue(UniqueId rtpc, GameObjectId object, float* value);
Result SetSwitch(UniqueId group, UniqueId state, GameObjectId object);
Result SetSwitch(const char* group, const char* state, GameObjectId object);
Result SetState(UniqueId group, UniqueId state);
Result SetState(const char* group, const char* state);
// The state now set for a group (0: none).
UniqueId GetState(UniqueId group);
// Whether a loaded bank names the id (event, RTPC, switch or state group or value, bus).
bool IsKnownId(UniqueId id);
UniqueId GetIDFromString(const char* name);
// Replaces the effect of an aux bus (kEffectNone, kEffectDelay, kEffectReverb).
Result SetBusEffect(UniqueId bus, uint32_t effect);
// A share set, named by its id, into an effect slot of a bus: the stand-in's
// share sets are "Delay" and "Reverb", id 0 clears the slot; buses have one
// slot (0). Other ids and slots are refused (kInvalidParameter).
Result SetBusEffect(UniqueId bus, uint32_t slot, UniqueId shareSet);
Result SetMaxNumVoicesLimit(uint16_t voices);
Result SetVolumeThreshold(float db);
Result RegisterCodec(uint32_t company, uint32_t codec);
Result RegisterPlugin(uint32_t type, uint32_t company, uint32_t plugin);
// The audio-input source plug-in (source plug-in 200 of company 0, which
// must be registered): a sound flagged kSoundAudioInput plays what the
// program's callbacks give. On the rendering thread, never under the
// engine lock, a new voice is asked its format once, then each block is
// filled with as many frames as the block needs. The format must be 32-bit
// float samples (sample type 1, block alignment 4 × channels) with the
// sound's channel count; another ends the voice. A fill answering
// kAudioInputReady with fewer frames than asked is padded with silence (the
// voice plays on); any other status ends the voice once what it gave has
// played.
constexpr int32_t kAudioInputReady = 45;
struct AudioInputFormat {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
  uint32_t blockAlign = 0;
  uint32_t sampleType = 0;  // 0 integer, 1 float
  bool interleaved = true;
};
struct AudioInputBuffer {
  float* samples = nullptr;
  uint32_t maxFrames = 0;
  uint32_t validFrames = 0;
  int32_t status = 0;
};
using AudioInputFillCallback = void (*)(PlayingId playing, AudioInputBuffer* buffer);
using AudioInputFormatCallback = void (*)(PlayingId playing, AudioInputFormat* format);
// Null callbacks: audio-input voices end at once.
void SetAudioInputCallbacks(AudioInputFillCallback fill, AudioInputFormatCallback format);

// Stream voices: samples the program writes (32-bit float, interleaved, at
// the voice's own rate) played centred on the master bus, as a player's
// own audio renderer does. At most kMaxStreamSeconds are queued (more is
// not taken); a voice with nothing queued plays silence; closing lets the
// queue play out. 0 when refused (engine down, rate or channels out of
// range).
using StreamVoiceId = uint32_t;
constexpr uint32_t kMaxStreamSeconds = 4;
StreamVoiceId OpenStreamVoice(uint32_t sampleRate, uint32_t channels);
// The frames taken.
uint32_t WriteStreamVoice(StreamVoiceId voice, const float* samples, uint32_t frames);
// The frames queued and not yet played.
uint32_t StreamVoiceQueued(StreamVoiceId voice);
// Linear gain, 0-1 (others are clamped; non-finite refused).
Result SetStreamVoiceVolume(StreamVoiceId voice, float gain);
void CloseStreamVoice(StreamVoiceId voice);

// Speaker mask of the output: 0x4 mono, 0x3 stereo.
uint32_t GetSpeakerConfiguration();

// Banks. By name: the file "<name>.bnk" through the stream manager, its
// memory from the pool. From memory: the image in place. Prepared: by
// name, its events kept until unprepared. Blocking forms return the result;
// the others queue on the bank thread and call back with the result.
Result LoadBank(const char* name, PoolId pool, BankId* out);
Result LoadBank(const char* name, BankCallback callback, void* cookie, PoolId pool, BankId* out);
Result LoadBank(const void* memory, uint32_t size, BankId* out);
Result LoadBank(const void* memory, uint32_t size, BankCallback callback, void* cookie, BankId* out);
Result PrepareBank(PreparationType type, const char* name, BankContentKind content);
Result PrepareBank(PreparationType type, const char* name, BankCallback callback, void* cookie,
                   BankContentKind content);
// Unloads by bank id (a prepared bank too).
Result UnloadBank(BankId bank, const void* memory);
Result UnloadBank(BankId bank, const void* memory, BankCallback callback, void* cookie);
bool IsBankLoaded(BankId bank);

}  // namespace engine

namespace music {
void GetDefaultInitSettings(MusicSettings* out);
// Needs the sound engine.
Result Init(const MusicSettings& settings);
void Term();
bool IsInitialised();
}  // namespace music

}  // namespace ssnd
