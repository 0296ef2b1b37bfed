// The program's start-up and shutdown of the sound engine kit.
//
// omWiseSoundEngineSettings is the one settings record: the kit's blocks
// with the program's overrides, the bank monitor hook and synchronous-load
// switches, the state bits of what is up (23 streaming, 24 sound engine, 25
// music engine), the pool registry and the file I/O object.
// omWiseSoundEngine::StartUp and ShutDown are counted: the first start-up
// starts the kit in a fixed order (memory, streaming, sound engine, music
// engine), the last shutdown stops it in the reverse order; a failed start
// leaves nothing running. StartUp, ShutDown and RenderAudio run on the
// audio service's thread.
#pragma once

#include <cstdint>

#include "platform/sound/ssnd_engine.h"
#include "platform/sound/ssnd_memory.h"
#include "platform/sound/ssnd_stream.h"
#include "src/core/text/symbol.h"

class omWisePoolRegistry;
class omWiseLowLevelIO;
class omWiseFileResolver;
class omWiseBankLoader;
class ResourceTypeInfo;

// Told of each bank request: (bank name, request kind, result, state).
using omWiseBankMonitorHook = void (*)(const oSymbol& name, int32_t kind, int32_t result, int32_t state);

enum : uint32_t {
  kSoundStreamingUp = 1u << 23,
  kSoundEngineUp = 1u << 24,
  kSoundMusicUp = 1u << 25,
};

struct omWiseSoundEngineSettings {
  // Fills the kit's defaults, then the program's: I/O thread priority 1,
  // affinity 0, stack 32768; the assert hook does nothing; the window is
  // the application's top-level window.
  omWiseSoundEngineSettings();

  uint32_t maxPoolCount = 32;
  ssnd::StreamManagerSettings streamManager;
  int32_t ioThreadPriority = 1;
  uint32_t ioThreadAffinity = 0;
  uint32_t ioThreadStackSize = 32768;
  ssnd::DeviceSettings device;
  ssnd::InitSettings init;
  ssnd::PlatformSettings platform;
  ssnd::MusicSettings music;
  omWiseBankMonitorHook monitorHook = nullptr;
  uint8_t synchronousBankLoads = 0;
  uint8_t synchronousBankUnloads = 0;
  // Written by the starting and stopping thread, read by the bank loader's
  // and the render threads: through the two helpers below.
  uint32_t stateFlags = 1;
  omWisePoolRegistry* poolRegistry = nullptr;
  omWiseLowLevelIO* fileIo = nullptr;
};

// The state flags of settings (0 for null), read while other threads may
// change them.
inline uint32_t SoundStateFlags(const omWiseSoundEngineSettings* settings) {
  return settings != nullptr ? __atomic_load_n(&settings->stateFlags, __ATOMIC_ACQUIRE) : 0u;
}
// Sets (on) or clears the flag in settings for every thread.
inline void SetSoundStateFlag(omWiseSoundEngineSettings& settings, uint32_t flag, bool on) {
  if (on) {
    __atomic_fetch_or(&settings.stateFlags, flag, __ATOMIC_ACQ_REL);
  } else {
    __atomic_fetch_and(&settings.stateFlags, ~flag, __ATOMIC_ACQ_REL);
  }
}

class omWiseSoundEngine {
 public:
  // Initialises the kit's memory manager and puts the registry in force,
  // unless one is in force already (true). False when the kit refuses.
  static bool InitMemory(omWiseSoundEngineSettings* settings, omWisePoolRegistry* registry);
  // Counted start; null settings start with the defaults. The count goes up
  // whether or not the start succeeded.
  static void StartUp(const omWiseSoundEngineSettings* settings);
  static void ShutDown();
  // The kit's per-frame processing while the sound engine is up.
  static void RenderAudio();

  // What the process holds (null or 0 when stopped).
  static int32_t StartCount();
  static const omWiseSoundEngineSettings* Settings();
  static omWisePoolRegistry* PoolRegistry();
  static omWiseFileResolver* FileResolver();
  // The two resource type registrations (null before start-up); other
  // subsystems compare a resource's type with them.
  static ResourceTypeInfo* GetAudioBankType();
  static ResourceTypeInfo* GetExternSourceType();
  // The bank loader while the engine is started (its thread runs).
  static omWiseBankLoader* BankLoader();

 private:
  static bool Start();
  static void Stop();
};
