// ILightEmitter: a scenery object that the location's light-emitter
// service may take as a light source. The service reads the light
// description and kind, keeps its own word in the emitter's slot and marks
// the emitter registered once it has taken it. The service itself belongs
// to the game's lighting and is registered there.
//
// The thread that updates the emitter's owner.
#pragma once

#include <cstdint>

struct omModelLightDescription;

class ILightEmitter {
 public:
  virtual const omModelLightDescription* GetLightDescription() const = 0;
  // The service's light kind: 1, 2 or 3.
  virtual uint32_t GetLightKind() const = 0;
  // A word the service keeps in the emitter.
  virtual uint32_t* EmitterSlot() = 0;
  virtual void MarkRegistered() = 0;

 protected:
  ~ILightEmitter() = default;
};
