/*
 * Picks and applies the effect technique for a UI batch and binds the vertex layouts, instance
 * stream, textures and constants it draws with. Select turns a fill and batch type into a
 * technique and a set of switches; Apply then chooses the effect by position type, sends the
 * switches if they changed and applies whatever technique was stored last, so Select has to come
 * first. Declarations and the instance buffer are made on first use and kept until destruction.
 * Texture bindings are remembered per slot to skip repeated sets, and the last context seen is
 * kept so the destructor can unbind from it.
 */
#include "engine/ui/ui_shader_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/ui/ui_kernels.h"
#include "engine/ui/ui_texture_manager.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/text/string.h"

namespace {

void Note(const oStringA& text) {
  if (LogFile* log = LogFile::Instance()) log->Write(0, text);
}

}  // namespace

UIShaderManager::UIShaderManager(o3dxEffectSystem* effects, o3dDevice* device) : device_(device) {
  const char* const names[kEffectCount] = {kUIEffectFloatPositions, kUIEffectShortPositions};
  for (uint32_t e = 0; e < kEffectCount; ++e) {
    // Set to -1 before the effect is looked up, so a missing effect reads as having no technique
    // and Apply refuses it.
    for (int32_t& t : techniques_[e]) t = -1;
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage(names[e]);
    if (effects != nullptr && image != nullptr) effects_[e] = effects->GetEffect(image->bytes, image->size);
    if (effects_[e] == nullptr) {
      Note(oStringA::FromFormat("UI shaders: effect \"%s\" is missing", names[e]));
      // A missing effect counts as all its techniques and switches missing, the same total as if
      // each lookup had failed.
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
  // On the recording device the effects' kernels draw the UI into its
  // targets; they need where the shaders' own registers begin.
  if (device_ != nullptr && effects_[0] != nullptr) {
    // The first technique's first variant serves as the sample; an empty technique or variant list
    // or a null variant leaves the kernels unregistered.
    const auto& techniques = effects_[0]->Definition()->Techniques();
    const o3dShader* shader = !techniques.empty() && !techniques[0].variants.empty() && techniques[0].variants[0]
                                  ? techniques[0].variants[0]->stage[0].shader
                                  : nullptr;
    if (shader != nullptr) RegisterUIKernels(shader->OwnStart());
  }
}

UIShaderManager::~UIShaderManager() {
  // Whatever is still bound leaves its slot before it goes.
  if (lastContext_ != nullptr) {
    UnbindTextures(lastContext_);
    UnbindInstanceStream(lastContext_);
  }
  for (o3dVertexDeclaration*& d : declarations_) {
    if (d != nullptr) d->Release();
    d = nullptr;
  }
  if (instanceBuffer_ != nullptr) instanceBuffer_->Release();
  if (instanceDeclaration_ != nullptr) instanceDeclaration_->Release();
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

// A false return leaves the earlier technique and switches in place, so a caller that went on to
// Apply would draw with the previous choice.
bool UIShaderManager::Select(uint32_t fillKind, uint32_t kitFormat, UIBatchType batch, uint32_t fillFlags,
                             bool instanceStream) {
  UITextureClass textureClass;
  if (!UITextureClassOf(fillKind, kitFormat, &textureClass)) return false;
  const UITechniqueChoice choice = UISelectTechnique(fillKind, textureClass, batch);
  if (!choice.usable) return false;
  const UISwitches fresh = UISwitchesFor(choice, batch, fillFlags, instanceStream);
  // Compared by bytes so that a run of batches with equal switches sends them once.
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
    // The switches go to each loaded effect, not just the one about to be applied, as one changed
    // flag stands for them all.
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
  // Makes the first Apply of the scene send the switches again, even if Select finds them equal to
  // the last ones.
  switchesChanged_ = true;
}

void UIShaderManager::SetSolidColour(uint32_t argb) {
  if (argb == solidColour_) return;
  solidColour_ = argb;
  constantsChanged_ = true;
}

o3dVertexDeclaration* UIShaderManager::Declaration(const sui::VertexFormat* format, UIBatchType batch) {
  if (format == nullptr || device_ == nullptr) return nullptr;
  const int32_t slot = UIVertexDeclarationSlot(format->fillGroup, batch, format->positionType);
  if (slot < 0 || slot >= static_cast<int32_t>(kDeclarationSlots)) return nullptr;
  // Formats that map to the same slot share the first declaration made for it, so the slot has to
  // tell apart everything that changes the elements or the stride.
  if (declarations_[slot] != nullptr) return declarations_[slot];
  o3dVertexElement elements[4];
  uint32_t count = 0;
  // Elements after the fourth are ignored, and an unknown kind is skipped without using up an
  // output entry.
  for (uint32_t i = 0; i < format->elementCount && i < 4; ++i) {
    switch (format->elements[i].kind) {
      case sui::kElementPosition16:
        elements[count++] = o3dVertexElement{o3dFormat_R16G16s_In16, "position", 0};
        break;
      case sui::kElementPosition32:
        elements[count++] = o3dVertexElement{o3dFormat_R32G32f_In32, "position", 0};
        break;
      case sui::kElementColour:
        elements[count++] = o3dVertexElement{o3dFormat_B8G8R8A8un_In32, "color", 0};
        break;
      case sui::kElementFactors:
        elements[count++] = o3dVertexElement{o3dFormat_R8G8B8A8un_In8, "color", 1};
        break;
      case sui::kElementUV:
        elements[count++] = o3dVertexElement{o3dFormat_R32G32f_In32, "texcoord", 0};
        break;
      default:
        break;
    }
  }
  declarations_[slot] = device_->GetVertexDeclaration(elements, count, 1, format->stride);
  return declarations_[slot];
}

bool UIShaderManager::BindInstanceStream(o3dDeviceContext* context) {
  if (context == nullptr || device_ == nullptr) return false;
  lastContext_ = context;
  if (instanceBuffer_ == nullptr) {
    const o3dVertexElement element{o3dFormat_R8G8B8A8u_In8, "color", 2};
    instanceDeclaration_ = device_->GetVertexDeclaration(&element, 1, 2, 4);
    if (instanceDeclaration_ == nullptr) return false;
    instanceBuffer_ = device_->CreateVertexBuffer(instanceDeclaration_, kInstanceEntries, 0);
    auto* bytes =
        instanceBuffer_ != nullptr ? static_cast<uint8_t*>(instanceBuffer_->Lock(0, kInstanceEntries, 3)) : nullptr;
    if (bytes == nullptr) {
      if (instanceBuffer_ != nullptr) instanceBuffer_->Release();
      instanceBuffer_ = nullptr;
      return false;
    }
    // Each four-byte entry holds its own index in all four bytes: bytes 0 to 3 are 0, bytes 4 to 7
    // are 1. The value is one byte, so the index would wrap if kInstanceEntries went past 256.
    for (uint32_t i = 0; i < kInstanceEntries * 4; ++i) bytes[i] = static_cast<uint8_t>(i / 4);
    o3dStreamBuffer::Unlock(instanceBuffer_, 0xFFFFFFFFu);
  }
  context->SetStreamSource(1, instanceBuffer_, 0, instanceDeclaration_);
  streamMode_ = 2;
  return true;
}

void UIShaderManager::UnbindInstanceStream(o3dDeviceContext* context) {
  // streamMode_ is 0 while no instance stream is bound from here, which spares the call.
  if (context != nullptr && streamMode_ != 0) context->SetStreamSource(1, nullptr, 0, nullptr);
  streamMode_ = 0;
}

void UIShaderManager::BindFill(o3dDeviceContext* context, const sui::PrimitiveFill& fill) {
  if (context == nullptr) return;
  lastContext_ = context;
  // Slots run on across textures and planes: a three-plane texture takes 0 to 2 and the next
  // starts at 3, as far as kTextureSlots allows.
  uint32_t slot = 0;
  auto bind = [&](sui::Texture* kit, uint8_t sampling) {
    auto* texture = dynamic_cast<UITexture*>(kit);
    if (texture == nullptr) return;
    // Bit 1 of the sampling byte picks the filter and bit 0 the address mode; a value of 3 gives
    // filter 6 and address 2.
    const uint32_t filter = (sampling & 2) != 0 ? 6 : 0;
    const uint32_t address = (sampling & 1) != 0 ? 2 : 0;
    const uint32_t planes = std::max<uint32_t>(texture->PlaneCount(), 1);
    for (uint32_t p = 0; p < planes && slot < kTextureSlots; ++p, ++slot) {
      o3dTextureBinding* binding = texture->Binding(device_, texture->DrawnTexture(p), filter, address);
      // The remembered bindings are not kept per context and hold only while nothing else sets
      // these slots. UnbindTextures forgets them, so the next fill binds afresh.
      if (binding == bound_[slot]) continue;
      bound_[slot] = binding;
      context->SetTexture(1, slot, binding);
    }
  };
  // The order of the fill kinds matters: those below kFillTexture are taken as having no texture.
  if (fill.kind >= sui::kFillTexture && fill.textureCount > 0) {
    bind(fill.textures[0], fill.sampling[0]);
    if ((fill.kind == sui::kFillTexture2 || fill.kind == sui::kFillTexture2EAlpha) && fill.textureCount > 1) {
      bind(fill.textures[1], fill.sampling[1]);
    }
  }
}

void UIShaderManager::UnbindTextures(o3dDeviceContext* context) {
  if (context == nullptr) return;
  for (uint32_t slot = 0; slot < kTextureSlots; ++slot) {
    context->SetTexture(0, slot, nullptr);
    context->SetTexture(1, slot, nullptr);
    bound_[slot] = nullptr;
  }
}

void UIShaderManager::UploadConstants(o3dDeviceContext* context, const float* blocks, uint32_t registers) {
  if (context == nullptr) return;
  lastContext_ = context;
  // Registers are 16 bytes each and rounded up to groups of four: 5 become 8, so 128 bytes are
  // written if kRegisterBytes allows, of which 80 are copied and the rest stay zero. At least 64
  // bytes go out, even for 0 registers.
  const uint32_t rounded = (registers + 3) & ~3u;
  float vertex[o3dDeviceContext::kRegisterBytes / sizeof(float)] = {};
  const uint32_t bytes = std::min<uint32_t>(rounded * 16, o3dDeviceContext::kRegisterBytes);
  std::memcpy(vertex, blocks, std::min<uint32_t>(registers * 16, bytes));
  context->WriteConstants(0, 0, vertex, std::max<uint32_t>(bytes, 64));
  // The colour comes in as alpha, red, green, blue from the top byte down and goes out red first
  // and alpha last; the other 12 floats are zero.
  float pixel[16] = {sui::ChannelOf(solidColour_, 16), sui::ChannelOf(solidColour_, 8), sui::ChannelOf(solidColour_, 0),
                     sui::ChannelOf(solidColour_, 24)};
  context->WriteConstants(1, 0, pixel, sizeof(pixel));
}
