// The stand-in's sound bank format "SSB1" (version 1, little-endian) and its
// checked reader and writer.
//
// Header (56 bytes):
//   0  u32 magic "SSB1"   4 u32 version (1)   8 u32 bank id
//   12 u32 counts of: buses, sounds, containers, children, events, actions,
//      curves, points, states, markers (ten words)   52 u32 data size
// The tables follow in that order, then the sample data (16-bit PCM):
//   bus (20):       u32 id, u32 parent (0: master), f32 volume dB,
//                   u32 effect (0 none, 1 delay, 2 reverb), f32 effect value
//                   (delay seconds, reverb decay 0-1)
//   sound (60):     u32 id, u32 bus, u32 flags (1 loop, 2 streamed, 4 external
//                   source, 8 music segment, 16 audio input: no data, the
//                   audio-input source's callbacks feed it), u32 sample rate, u32 channels
//                   (1 or 2), u32 data offset (in the data, or in the
//                   streamed file), u32 frames, u32 streamed file id, f32
//                   volume dB, u32 loop start, u32 loop end (0: the end), f32
//                   attenuation radius (0: none), u32 exit cue frame (music),
//                   u32 aux bus (0: none), f32 aux send dB
//   container (20): u32 id, u32 switch group, u32 default child, u32 first
//                   child, u32 child count
//   child (8):      u32 switch state, u32 sound id
//   event (12):     u32 id, u32 first action, u32 action count
//   action (12):    u32 type (1 play, 2 stop, 3 set state, 4 set switch),
//                   u32 target (sound or container id; state or switch
//                   group), u32 value (state or switch)
//   curve (20):     u32 RTPC id, u32 target (sound or bus id), u32 property
//                   (0 volume dB, 1 pitch cents, 2 low-pass 0-100), u32 first
//                   point, u32 point count (at least 1)
//   point (8):      f32 x, f32 y (x ascending)
//   state (16):     u32 state group, u32 state, u32 bus, f32 volume dB
//   marker (12):    u32 sound, u32 frame, u32 marker id
// Every count, offset and size is checked with 64-bit sums before anything
// is used; a bank that fails a check is refused with a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ssnd {

constexpr uint32_t kBankMagic = 0x31425353;  // "SSB1"
constexpr uint32_t kBankVersion = 1;
constexpr uint32_t kBankHeaderSize = 56;
constexpr uint32_t kMaxBankCount = 1u << 20;

enum SoundFlags : uint32_t {
  kSoundLoop = 1,
  kSoundStreamed = 2,
  kSoundExternal = 4,
  kSoundMusic = 8,
  kSoundAudioInput = 16,
};
enum ActionType : uint32_t { kActionPlay = 1, kActionStop = 2, kActionSetState = 3, kActionSetSwitch = 4 };
enum CurveProperty : uint32_t { kPropertyVolume = 0, kPropertyPitch = 1, kPropertyLowPass = 2 };
enum BusEffect : uint32_t { kEffectNone = 0, kEffectDelay = 1, kEffectReverb = 2 };

struct BankBus {
  uint32_t id = 0, parent = 0;
  float volumeDb = 0;
  uint32_t effect = 0;
  float effectValue = 0;
};
struct BankSound {
  uint32_t id = 0, bus = 0, flags = 0, sampleRate = 48000, channels = 1, dataOffset = 0, frames = 0, fileId = 0;
  float volumeDb = 0;
  uint32_t loopStart = 0, loopEnd = 0;
  float radius = 0;
  uint32_t exitCue = 0, auxBus = 0;
  float auxDb = 0;
};
struct BankContainer {
  uint32_t id = 0, switchGroup = 0, defaultChild = 0, firstChild = 0, childCount = 0;
};
struct BankChild {
  uint32_t state = 0, sound = 0;
};
struct BankEvent {
  uint32_t id = 0, firstAction = 0, actionCount = 0;
};
struct BankAction {
  uint32_t type = 0, target = 0, value = 0;
};
struct BankCurve {
  uint32_t rtpc = 0, target = 0, property = 0, firstPoint = 0, pointCount = 0;
};
struct BankPoint {
  float x = 0, y = 0;
};
struct BankState {
  uint32_t group = 0, state = 0, bus = 0;
  float volumeDb = 0;
};
struct BankMarker {
  uint32_t sound = 0, frame = 0, id = 0;
};

// A bank's content, decoded.
struct BankContent {
  uint32_t id = 0;
  std::vector<BankBus> buses;
  std::vector<BankSound> sounds;
  std::vector<BankContainer> containers;
  std::vector<BankChild> children;
  std::vector<BankEvent> events;
  std::vector<BankAction> actions;
  std::vector<BankCurve> curves;
  std::vector<BankPoint> points;
  std::vector<BankState> states;
  std::vector<BankMarker> markers;
  std::vector<int16_t> samples;  // the data
};

// Reads an image; false with a message when any check fails.
bool ReadBank(const void* image, size_t size, BankContent* out, std::string* error);
// Writes the image of a content (the tables' references are the caller's).
std::vector<uint8_t> WriteBank(const BankContent& content);

}  // namespace ssnd
