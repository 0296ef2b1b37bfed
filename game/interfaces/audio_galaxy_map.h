// The galaxy map's sound as the map reaches it: IAudioGalaxyMap opens and
// closes it and takes the stars nearest the camera each frame; the map's
// components answer IGalaxyMapSoundInputs with the two values the sound
// follows besides the camera, the view and the interface. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

// A star as the map hands it over: its position, its distance from the
// camera and three values carried along.
struct GalaxyMapStarRecord {
  oVector4 position;
  float distance;
  float carried[3];
};
static_assert(sizeof(GalaxyMapStarRecord) == 32);

class IAudioGalaxyMap {
 public:
  static constexpr const char* kInterfaceName = "IAudioGalaxyMap";

  virtual bool IsReady() const = 0;
  virtual void OpenMap() = 0;
  virtual void CloseMap() = 0;
  virtual bool IsClosed() const = 0;
  // The item data that describe the map's audio object (null before the
  // item is found).
  virtual const void* GetAudioDescription() const = 0;
  virtual int32_t GetMaxStarEmitters() const = 0;
  virtual float GetStarValue() const = 0;
  virtual const GalaxyMapStarRecord* GetStarsBegin() const = 0;
  virtual const GalaxyMapStarRecord* GetStarsEnd() const = 0;
  // Sorts the records in place, nearest first, and keeps the nearest; the
  // list stays as it was while no camera input is active.
  virtual void SetNearbyStars(GalaxyMapStarRecord* records, uint32_t count) = 0;

 protected:
  ~IAudioGalaxyMap() = default;
};

class IGalaxyMapSoundInputs {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapSoundInputs";

  virtual bool GetSoundFlag() const { return false; }
  // False, *value left, when there is none.
  virtual bool GetSoundValue(oVector4* value) const { return (void)value, false; }

 protected:
  ~IGalaxyMapSoundInputs() = default;
};
