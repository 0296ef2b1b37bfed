// The audio-state provider: the service asks it for a hook for every audio
// object made with flag 0x40, tells the hook the object's engine id, and the
// object passes each new position to it. Hooks are counted; the object
// holds one reference. The reverb manager implements the provider. Game
// thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class IAudioStateHook {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual void SetEngineId(uint64_t engineId) = 0;
  virtual void SetPosition(const oVector4& position) = 0;

 protected:
  ~IAudioStateHook() = default;
};

class IAudioStateProvider {
 public:
  static constexpr const char* kInterfaceName = "AudioStateProvider";

  // A new hook with one reference for the caller (null when none).
  virtual IAudioStateHook* CreateHook() = 0;

 protected:
  ~IAudioStateProvider() = default;
};
