// CockpitGlassEffects: the record of the effects on the cockpit's glass
// that the graphics manager makes with its pipeline and hands out
// (`IGraphicsManager::GetCockpitGlassEffects`).
//
// Its four values (ice scale, condensation scale, crack amount and the
// state: 0 none, 1 ice dominates, 2 condensation dominates) reach every
// shader drawing the glass through the global parameters
// "gCockpitGlassIceScale", "gCockpitGlassCondensationScale",
// "gCockpitGlassCrackAmount" and "gCockpitGlassState" when Publish runs;
// the activities that drive them change the values and publish.
//
// It also holds a clock, a value array and four lists of effect entries,
// each entry with its age and a finish operation. The cockpit advances
// them once a frame (the clock, the ages, finishing and dropping old
// entries); the record owns its entries and deletes those still held when
// it goes, without finishing them.
//
// The record goes by the debug name "CockpitGlassEffects".
//
// RunLoop thread. Without the global parameters Publish only works out the
// state.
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

class o3dxEffect;
struct o3dxEffectParam;

class CockpitGlassEffects {
 public:
  static constexpr const char* kDebugName = "CockpitGlassEffects";
  static constexpr uint32_t kLists = 4;
  enum State : int32_t { kStateNone = 0, kStateIce = 1, kStateCondensation = 2 };
  static constexpr const char* kParamNames[4] = {"gCockpitGlassIceScale", "gCockpitGlassCondensationScale",
                                                 "gCockpitGlassCrackAmount", "gCockpitGlassState"};

  CockpitGlassEffects() = default;
  // Looks the four parameters up in the shader globals; values 0.
  explicit CockpitGlassEffects(o3dxEffect* globals);

  // State 0 when ice and condensation are both at most 2^-23, else 2 when
  // the ice is below the condensation, else 1; then the four values go to
  // the global parameters.
  void Publish();

  const char* DebugName() const { return kDebugName; }

  float iceScale = 0.0f;
  float condensationScale = 0.0f;
  float crackAmount = 0.0f;
  int32_t state = kStateNone;

  float clock = 0.0f;
  std::vector<float> values;
  std::vector<std::unique_ptr<CockpitGlassEffect>> lists[kLists];

 private:
  o3dxEffect* globals_ = nullptr;
  const o3dxEffectParam* params_[4] = {};
};
