// The sound side that impacts post to (minimal; the audio subsystem extends
// it): IAudioService makes counted AudioObjects, which post named sound
// events at a position. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class AudioObject {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual void PostEvent(const char* name) = 0;
  virtual void SetPositionVectors(oVector4 position) = 0;
  // Stops everything playing on the object.
  virtual void StopAll() = 0;

 protected:
  ~AudioObject() = default;
};

class IAudioService {
 public:
  static constexpr const char* kInterfaceName = "IAudioService";

  // A new object with one reference for the caller; null when none can be
  // made.
  virtual AudioObject* CreateAudioObject(const char* name, uint32_t flags) = 0;

 protected:
  ~IAudioService() = default;
};
