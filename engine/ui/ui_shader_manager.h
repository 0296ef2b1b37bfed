// The UI shader manager: the two UI effects (compiled into the program),
// their twenty techniques and six switch parameters looked up once, the
// choice of technique and switches for each draw and the application of the
// chosen technique through the effect layer.
//
// Threads: the thread that renders the UI displays.
// Bad input: a technique or switch name an effect lacks is logged once at
// start-up; a draw whose technique handle is invalid is skipped.
#pragma once

#include <cstdint>

#include "engine/ui/ui_shader_set.h"

class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

class UIShaderManager {
 public:
  // Effect 0 draws float positions ("omGFx4"), effect 1 16-bit integer
  // positions ("omGFx4_DX11").
  static constexpr uint32_t kEffectCount = 2;

  explicit UIShaderManager(o3dxEffectSystem* effects);
  ~UIShaderManager();
  UIShaderManager(const UIShaderManager&) = delete;
  UIShaderManager& operator=(const UIShaderManager&) = delete;

  bool EffectLoaded(uint32_t effect) const { return effect < kEffectCount && effects_[effect] != nullptr; }
  int32_t TechniqueHandle(uint32_t effect, uint32_t technique) const;
  bool HasSwitch(uint32_t effect, uint32_t index) const;
  // Names the effects lack (counted at start-up).
  uint32_t MissingNames() const { return missing_; }

  // The technique and switches of a draw; false when the fill cannot draw
  // (its draws are skipped).
  bool Select(uint32_t fillKind, uint32_t kitFormat, UIBatchType batch, uint32_t fillFlags, bool instanceStream);
  // Applies the selected technique on the effect of the position type (0
  // 16-bit integers, 1 floats); false when its handle is invalid or the
  // effect is missing (the draw is skipped).
  bool Apply(uint32_t positionType);
  // Applies both effects once with technique 0 (the scene's start).
  void BeginScene();
  void SetSolidColour(uint32_t argb);
  bool ConstantsChanged() const { return constantsChanged_; }

  uint32_t CurrentTechnique() const { return technique_; }
  const UISwitches& Switches() const { return switches_; }
  bool SwitchesChanged() const { return switchesChanged_; }
  uint32_t Applications() const { return applications_; }

 private:
  static uint32_t EffectFor(uint32_t positionType) { return positionType == 1 ? 0 : 1; }
  o3dxEffect* effects_[kEffectCount] = {};
  int32_t techniques_[kEffectCount][kUITechniqueCount] = {};
  const o3dxEffectParam* switchParams_[kEffectCount][kUISwitchCount] = {};
  uint32_t missing_ = 0;
  UISwitches switches_;
  bool switchesChanged_ = true;
  uint32_t technique_ = 0;
  int32_t lastPositionType_ = -1;
  uint32_t solidColour_ = 0xFFFFFFFFu;
  bool constantsChanged_ = true;
  uint32_t applications_ = 0;
};
