// CockpitGlassEffects: the record of the effects on the cockpit's glass
// that the graphics manager makes with its pipeline and hands out
// (`IGraphicsManager::GetCockpitGlassEffects`): a clock, a value array and
// four lists of effect entries, each entry with its age and a finish
// operation. The cockpit advances it once a frame (the clock, the ages,
// finishing and dropping old entries); the record owns its entries and
// deletes those still held when it goes, without finishing them.
//
// RunLoop thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CockpitGlassEffect {
 public:
  virtual ~CockpitGlassEffect() = default;
  virtual void Finish() = 0;
  float age = 0.0f;
};

class CockpitGlassEffects {
 public:
  static constexpr uint32_t kLists = 4;

  float clock = 0.0f;
  std::vector<float> values;
  std::vector<std::unique_ptr<CockpitGlassEffect>> lists[kLists];
};
