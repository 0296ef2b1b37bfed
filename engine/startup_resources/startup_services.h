// The services the start-up resource manager waits for: the audio service's
// gate and the rendering service (rendering_service.h). Their subsystems
// implement them; the manager only asks whether they are ready (start-up)
// and whether they let the resource groups go (shutdown).
//
// The audio service also takes named values of the game's state ("pov":
// "in" or "out", set by the graphics manager every frame); the default
// keeps nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/startup_resources/rendering_service.h"

class IAudioServiceGate {
 public:
  static constexpr const char* kInterfaceName = "IAudioService";
  virtual bool IsReady() const = 0;
  virtual bool LetsResourcesGo() const = 0;
  // Sets a named value of the game's state.
  virtual void SetNamedValue(const char* name, const char* value) {
    (void)name;
    (void)value;
  }

 protected:
  ~IAudioServiceGate() = default;
};
