#include "engine/ui/ui_shader_manager.h"

#include <cstring>

#include "src/core/diagnostics/log_file.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/text/string.h"

namespace {

void Note(const oStringA& text) {
  if (LogFile* log = LogFile::Instance()) log->Write(0, text);
}

}  // namespace

UIShaderManager::UIShaderManager(o3dxEffectSystem* effects) {
  const char* const names[kEffectCount] = {kUIEffectFloatPositions, kUIEffectShortPositions};
  for (uint32_t e = 0; e < kEffectCount; ++e) {
    for (int32_t& t : techniques_[e]) t = -1;
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage(names[e]);
    if (effects != nullptr && image != nullptr) effects_[e] = effects->GetEffect(image->bytes, image->size);
    if (effects_[e] == nullptr) {
      Note(oStringA::FromFormat("UI shaders: effect \"%s\" is missing", names[e]));
      missing_ += kUITechniqueCount + kUISwitchCount;
      continue;
    }
    for (uint32_t t = 0; t < kUITechniqueCount; ++t) {
      techniques_[e][t] = effects_[e]->FindTechnique(kUITechniqueNames[t]);
      if (techniques_[e][t] < 0) {
        ++missing_;
        Note(oStringA::FromFormat("UI shaders: \"%s\" has no technique \"%s\"", names[e], kUITechniqueNames[t]));
      }
    }
    for (uint32_t s = 0; s < kUISwitchCount; ++s) {
      switchParams_[e][s] = effects_[e]->FindParameter(kUISwitchNames[s], false);
      if (switchParams_[e][s] == nullptr) {
        ++missing_;
        Note(oStringA::FromFormat("UI shaders: \"%s\" has no switch \"%s\"", names[e], kUISwitchNames[s]));
      }
    }
  }
}

UIShaderManager::~UIShaderManager() {
  for (o3dxEffect*& effect : effects_) {
    if (effect != nullptr) effect->Release();
    effect = nullptr;
  }
}

int32_t UIShaderManager::TechniqueHandle(uint32_t effect, uint32_t technique) const {
  return effect < kEffectCount && technique < kUITechniqueCount ? techniques_[effect][technique] : -1;
}

bool UIShaderManager::HasSwitch(uint32_t effect, uint32_t index) const {
  return effect < kEffectCount && index < kUISwitchCount && switchParams_[effect][index] != nullptr;
}

bool UIShaderManager::Select(uint32_t fillKind, uint32_t kitFormat, UIBatchType batch, uint32_t fillFlags,
                             bool instanceStream) {
  UITextureClass textureClass;
  if (!UITextureClassOf(fillKind, kitFormat, &textureClass)) return false;
  const UITechniqueChoice choice = UISelectTechnique(fillKind, textureClass, batch);
  if (!choice.usable) return false;
  const UISwitches fresh = UISwitchesFor(choice, batch, fillFlags, instanceStream);
  if (std::memcmp(fresh.bytes, switches_.bytes, sizeof(fresh.bytes)) != 0) {
    switches_ = fresh;
    switchesChanged_ = true;
  }
  technique_ = choice.technique;
  return true;
}

bool UIShaderManager::Apply(uint32_t positionType) {
  if (static_cast<int32_t>(positionType) != lastPositionType_) {
    lastPositionType_ = static_cast<int32_t>(positionType);
    switchesChanged_ = true;
  }
  const uint32_t e = EffectFor(positionType);
  o3dxEffect* effect = effects_[e];
  const int32_t handle = techniques_[e][technique_];
  if (effect == nullptr || handle < 0) return false;
  if (switchesChanged_) {
    for (uint32_t i = 0; i < kEffectCount; ++i) {
      if (effects_[i] == nullptr) continue;
      for (uint32_t s = 0; s < kUISwitchCount; ++s) {
        if (switchParams_[i][s] != nullptr) effects_[i]->SetInt(switchParams_[i][s], switches_.bytes[s]);
      }
    }
    switchesChanged_ = false;
  }
  effect->SetTechnique(handle);
  const bool applied = effect->Apply();
  if (applied) ++applications_;
  constantsChanged_ = false;
  return applied;
}

void UIShaderManager::BeginScene() {
  technique_ = 0;
  for (uint32_t e = 0; e < kEffectCount; ++e) {
    if (effects_[e] == nullptr || techniques_[e][0] < 0) continue;
    effects_[e]->SetTechnique(techniques_[e][0]);
    if (effects_[e]->Apply()) ++applications_;
  }
  constantsChanged_ = true;
  switchesChanged_ = true;
}

void UIShaderManager::SetSolidColour(uint32_t argb) {
  if (argb == solidColour_) return;
  solidColour_ = argb;
  constantsChanged_ = true;
}
