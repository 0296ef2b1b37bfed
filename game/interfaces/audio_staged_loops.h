// IAudioStagedLoops: how a ship component drives the two staged loop
// sequences of its sound (AudioStagedLoops): each stage starts loops at a
// place, the next stops the earlier ones, and an end lets the rest play a
// five-second tail. Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class IAudioStagedLoops {
 public:
  static constexpr const char* kInterfaceName = "IAudioStagedLoops";

  virtual void BeginSequenceA(const oMatrix44& transform) = 0;
  virtual void AdvanceSequenceA(const oMatrix44& transform) = 0;
  virtual void PlaceSequenceA() = 0;
  virtual void EndSequenceA() = 0;
  virtual void SetRampBaseA(float value) = 0;
  virtual void BeginSequenceB(const oMatrix44& transform) = 0;
  virtual void AdvanceSequenceB(const oMatrix44& transform) = 0;
  virtual void EndSequenceB() = 0;
  virtual void SetRampBaseB(float value) = 0;

 protected:
  ~IAudioStagedLoops() = default;
};
