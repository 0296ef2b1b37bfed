// Basic types of the sound engine stand-in (namespace ssnd): result codes,
// ids, the case-insensitive name hash, callback kinds and the records the
// kit's calls pass. Plain data; any thread. The kit includes nothing of the
// tree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ssnd {

// Result codes of every kit call.
enum Result : int32_t {
  kSuccess = 1,
  kFail = 2,
  kInvalidParameter = 31,
  kInsufficientMemory = 52,
  kFileNotFound = 66,
};

using GameObjectId = uint64_t;
using PlayingId = uint32_t;
using UniqueId = uint32_t;
using BankId = uint32_t;
using PoolId = int32_t;
using DeviceId = int32_t;
using FileId = uint32_t;

constexpr PoolId kInvalidPoolId = -1;
constexpr DeviceId kInvalidDeviceId = -1;
constexpr PlayingId kInvalidPlayingId = 0;
constexpr UniqueId kInvalidUniqueId = 0;
// Game object that addresses every object at once (global RTPC values).
constexpr GameObjectId kGlobalObject = ~0ull;
// The one listener.
constexpr GameObjectId kListenerObject = 0;

// Pool attributes: memory from the allocation hook (1) or the virtual-memory
// hook (2), plus kFixedSizeBlocks for pools of one block size.
enum PoolAttributes : uint32_t {
  kPoolMalloc = 1,
  kPoolVirtual = 2,
  kFixedSizeBlocks = 8,
};

// Callback kinds of PostEvent (flags) and of the callback it calls (type).
enum CallbackType : uint32_t {
  kEndOfEvent = 0x1,
  kMarker = 0x4,
  kMusicSyncEntry = 0x400,
  kMusicSyncExit = 0x800,
  kMusicSyncUserCue = 0x2000,
};

// What a callback receives: the cookie first, as the kit's callers rely on.
struct CallbackInfo {
  void* cookie = nullptr;
  GameObjectId gameObject = 0;
  PlayingId playingId = 0;
  UniqueId eventId = 0;
  uint32_t markerId = 0;  // kMarker and kMusicSyncUserCue
};
using EventCallback = void (*)(CallbackType type, CallbackInfo* info);

// Bank callbacks: (bank id, result, pool id, cookie).
using BankCallback = void (*)(BankId bank, int32_t result, PoolId pool, void* cookie);

// An external source passed with PostEvent: the cookie names the sound of
// the bank that takes it; the media is in memory (16-bit little-endian PCM
// at the sound's rate and channel count) or a file named for the stream
// manager (opened by name with the codec id).
struct ExternalSource {
  UniqueId cookie = 0;
  uint32_t codec = 1;
  const char* file = nullptr;
  const void* memory = nullptr;
  uint32_t memorySize = 0;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

// A game object's (or the listener's) place: position, front and top.
struct Transform {
  Vector3 position;
  Vector3 front{0, 0, 1};
  Vector3 top{0, 1, 0};
};

// Curves of an RTPC change's interpolation.
enum CurveInterpolation : int32_t { kCurveLinear = 4 };

// The kit's id of a name: 32-bit FNV-1 of the lower-cased text (ASCII
// letters only are folded).
uint32_t HashName(const char* name);
uint32_t HashName(const char16_t* name);

}  // namespace ssnd
