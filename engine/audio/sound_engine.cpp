/*
 * Starts and stops the sound engine kit for the whole process and holds the objects that live
 * while it runs. StartUp copies the settings into one record and calls Start, which brings the
 * layers up one by one and sets a state bit as streaming, sound engine and music come up. Stop
 * reads those bits and the held pointers, so it can undo a complete start as well as one that
 * broke off halfway. RenderAudio checks the same bits.
 */
#include "engine/audio/sound_engine.h"

#include <new>

#include "engine/audio/bank_loader.h"
#include "engine/audio/bank_resources.h"
#include "engine/audio/low_level_io.h"
#include "engine/audio/pool_registry.h"
#include "src/core/platform/virtual_memory.h"
#include "src/core/window/window_system.h"

namespace {

int32_t startCount = 0;
omWiseSoundEngineSettings* current = nullptr;
omWisePoolRegistry* registryInForce = nullptr;
omWiseFileResolver* resolver = nullptr;
omWiseBankLoader* loader = nullptr;
omWiseAudioBankType* audioBankType = nullptr;
omWiseExternSourceType* externSourceType = nullptr;
// Whether this process initialised the kit's memory manager (and so terminates it).
bool memoryUp = false;

void IgnoreAssert(const char*, const char*, int) {}

// The kit's memory hooks: the engine allocator at 16-byte alignment, and the
// platform's virtual memory.
void* AllocateHook(size_t size) { return ::operator new(size, std::align_val_t(16), std::nothrow); }
// Memory from the aligned operator new has to go back through the aligned delete with the same
// 16-byte alignment.
void FreeHook(void* address) { ::operator delete(address, std::align_val_t(16)); }
void* VirtualAllocateHook(void* address, size_t size, uint32_t, uint32_t) {
  // A given address lies in a range reserved earlier and is only committed. Without one, a new
  // range is reserved and committed, and released again if the commit fails.
  if (address) return VirtualCommit(address, size) ? address : nullptr;
  void* reserved = VirtualReserve(size);
  if (reserved && !VirtualCommit(reserved, size)) {
    VirtualRelease(reserved, size);
    return nullptr;
  }
  return reserved;
}
void VirtualFreeHook(void* address, size_t size, uint32_t) { VirtualRelease(address, size); }

void InstallHooks() {
  ssnd::MemoryHooks hooks;
  hooks.allocate = AllocateHook;
  hooks.free = FreeHook;
  hooks.virtualAllocate = VirtualAllocateHook;
  hooks.virtualFree = VirtualFreeHook;
  ssnd::memory::SetHooks(hooks);
}

}  // namespace

// Overrides follow the call that fills their block, so the kit's defaults do not overwrite them.
omWiseSoundEngineSettings::omWiseSoundEngineSettings() {
  ssnd::stream::GetDefaultSettings(&streamManager);
  ssnd::stream::GetDefaultDeviceSettings(&device);
  ssnd::engine::GetDefaultInitSettings(&init);
  init.assertHook = IgnoreAssert;
  ssnd::engine::GetDefaultPlatformSettings(&platform);
  platform.window = WindowSystem::GetRootWindow();
  ssnd::music::GetDefaultInitSettings(&music);
}

// On success the registry belongs to the engine and Stop deletes it. On failure, or when another
// is already in force, the one passed in is not taken over.
bool omWiseSoundEngine::InitMemory(omWiseSoundEngineSettings* settings, omWisePoolRegistry* registry) {
  if (registryInForce) return true;
  InstallHooks();
  if (ssnd::memory::Init(settings ? settings->maxPoolCount : 32) != ssnd::kSuccess) return false;
  memoryUp = true;
  registryInForce = registry;
  return true;
}

void omWiseSoundEngine::StartUp(const omWiseSoundEngineSettings* settings) {
  // Later calls only count, and their settings are ignored. Two StartUps need two ShutDowns: the
  // count goes 2, 1, 0, and the kit stops at 0.
  if (startCount > 0) {
    ++startCount;
    return;
  }
  audioBankType = new omWiseAudioBankType;
  externSourceType = new omWiseExternSourceType;
  current = new omWiseSoundEngineSettings;
  // The copy takes over the pointers too: a file I/O object or registry passed in is later deleted
  // by the engine, not by the caller.
  if (settings) *current = *settings;
  Start();
  ++startCount;
}

void omWiseSoundEngine::ShutDown() {
  if (startCount <= 0) return;
  if (--startCount > 0) return;
  // Stop works on the settings record, so that is deleted only afterwards.
  Stop();
  delete externSourceType;
  externSourceType = nullptr;
  delete audioBankType;
  audioBankType = nullptr;
  delete current;
  current = nullptr;
}

void omWiseSoundEngine::RenderAudio() {
  if (SoundStateFlags(current) & kSoundEngineUp) ssnd::engine::RenderAudio();
}

int32_t omWiseSoundEngine::StartCount() { return startCount; }
const omWiseSoundEngineSettings* omWiseSoundEngine::Settings() { return current; }
omWisePoolRegistry* omWiseSoundEngine::PoolRegistry() { return registryInForce; }
omWiseFileResolver* omWiseSoundEngine::FileResolver() { return resolver; }
omWiseBankLoader* omWiseSoundEngine::BankLoader() { return loader; }
ResourceTypeInfo* omWiseSoundEngine::GetAudioBankType() { return audioBankType; }
ResourceTypeInfo* omWiseSoundEngine::GetExternSourceType() { return externSourceType; }

bool omWiseSoundEngine::Start() {
  omWiseSoundEngineSettings& s = *current;
  if (!s.poolRegistry) {
    s.poolRegistry = new omWisePoolRegistry;
    // A maximum of 0 leaves the registry at its own default limit of 16.
    if (s.maxPoolCount != 0) s.poolRegistry->SetLimit(s.maxPoolCount);
  }
  if (!registryInForce) {
    if (!InitMemory(&s, s.poolRegistry)) {
      // The registry was never put in force: it is still the settings' own.
      delete s.poolRegistry;
      s.poolRegistry = nullptr;
      Stop();
      return false;
    }
  }
  if (!s.fileIo) s.fileIo = new omWiseLowLevelIO;

  // Streaming.
  resolver = new omWiseFileResolver(s.fileIo);
  if (!ssnd::stream::CreateStreamManager(s.streamManager)) {
    // The streaming bit is not set yet, so Stop would skip the resolver; it has to be deleted
    // here.
    delete resolver;  // deletes the file I/O object too
    resolver = nullptr;
    s.fileIo = nullptr;
    Stop();
    return false;
  }
  ssnd::stream::SetFileLocationResolver(resolver);
  // The thread settings and the granularity replace whatever the device block in the settings
  // holds.
  ssnd::DeviceSettings device = s.device;
  device.threadProperties.priority = s.ioThreadPriority;
  device.threadProperties.affinityMask = s.ioThreadAffinity;
  device.threadProperties.stackSize = s.ioThreadStackSize;
  device.granularity = 32768;
  s.fileIo->CreateDevice(device);  // its result does not stop the start
  // From here on a failed step needs nothing but Stop, which finds streaming by this bit.
  SetSoundStateFlag(s, kSoundStreamingUp, true);

  // The bank loader (its thread starts at once), then the sound engine.
  loader = new omWiseBankLoader(registryInForce, current);
  ssnd::InitSettings init = s.init;
  ssnd::PlatformSettings platform = s.platform;
  init.assertHook = nullptr;
  if (ssnd::engine::Init(init, platform) != ssnd::kSuccess) {
    Stop();
    return false;
  }
  SetSoundStateFlag(s, kSoundEngineUp, true);

  // The music engine.
  if (ssnd::music::Init(s.music) != ssnd::kSuccess) {
    Stop();
    return false;
  }
  SetSoundStateFlag(s, kSoundMusicUp, true);
  return true;
}

void omWiseSoundEngine::Stop() {
  omWiseSoundEngineSettings& s = *current;
  if (SoundStateFlags(&s) & kSoundMusicUp) {
    ssnd::music::Term();
    SetSoundStateFlag(s, kSoundMusicUp, false);
  }
  // The loader's thread ends before the sound engine, streaming and the pool registry are taken
  // down.
  if (loader) {
    loader->Stop();
    delete loader;
    loader = nullptr;
  }
  if (SoundStateFlags(&s) & kSoundEngineUp) {
    ssnd::engine::Term();
    SetSoundStateFlag(s, kSoundEngineUp, false);
  }
  if (SoundStateFlags(&s) & kSoundStreamingUp) {
    if (s.fileIo) s.fileIo->DestroyDevice();
    ssnd::stream::DestroyStreamManager();
    delete resolver;  // deletes the file I/O object too
    resolver = nullptr;
    s.fileIo = nullptr;
    SetSoundStateFlag(s, kSoundStreamingUp, false);
  }
  if (registryInForce) {
    if (s.poolRegistry == registryInForce) s.poolRegistry = nullptr;
    // The registry's destructor destroys its pools through the kit, so it has to run before the
    // memory manager is terminated.
    delete registryInForce;
    registryInForce = nullptr;
  }
  if (memoryUp) {
    ssnd::memory::Term();
    memoryUp = false;
  }
}
