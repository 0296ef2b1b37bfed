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
#include "platform/uikit/sui_render.h"

class o3dDevice;
class o3dDeviceContext;
class o3dTextureBinding;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

class UIShaderManager {
 public:
  // Effect 0 draws float positions ("omGFx4"), effect 1 16-bit integer
  // positions ("omGFx4_DX11").
  static constexpr uint32_t kEffectCount = 2;

  // Vertex declarations of the ten-entry table (fill group x 6 + batch type
  // x 2 + position type; group 13 is the mask clear rectangles).
  static constexpr uint32_t kDeclarationSlots = 84;
  // Texture slots the fills use and EndScene unbinds.
  static constexpr uint32_t kTextureSlots = 4;
  // Instances of the instance-index stream.
  static constexpr uint32_t kInstanceEntries = 10;

  // Without a device no declaration, stream or texture is made.
  explicit UIShaderManager(o3dxEffectSystem* effects, o3dDevice* device = nullptr);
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

  // The declaration of a vertex format and batch type, made on first use
  // and shared; null for a format outside the table.
  o3dVertexDeclaration* Declaration(const sui::VertexFormat* format, UIBatchType batch);
  // Binds the instance-index stream to stream 1 (made on first use), or
  // clears stream 1. The stream mode is 2 while bound, else 0.
  bool BindInstanceStream(o3dDeviceContext* context);
  void UnbindInstanceStream(o3dDeviceContext* context);
  bool InstanceStreamBound() const { return streamMode_ == 2; }
  o3dVertexBuffer* InstanceBuffer() const { return instanceBuffer_; }

  // Binds the planes of the fill's first texture (and the second texture of
  // two-texture fills) with their samplers: bit 1 of a texture's sampling
  // flags selects the smooth filter (device code 6), bit 0 the address mode
  // 2 on all axes. A slot is rebound only when its binding changes.
  void BindFill(o3dDeviceContext* context, const sui::PrimitiveFill& fill);
  // Unbinds texture slots 0 to 3 of both stages (the scene's end).
  void UnbindTextures(o3dDeviceContext* context);
  o3dTextureBinding* BoundTexture(uint32_t slot) const { return slot < kTextureSlots ? bound_[slot] : nullptr; }

  // Writes one draw's constant blocks (registers of 16 bytes, rounded up to
  // a multiple of four) to the vertex constants and the solid colour to the
  // pixel constants, each range at least 64 bytes.
  void UploadConstants(o3dDeviceContext* context, const float* blocks, uint32_t registers);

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
  o3dDevice* device_ = nullptr;
  o3dDeviceContext* lastContext_ = nullptr;
  o3dVertexDeclaration* declarations_[kDeclarationSlots] = {};
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  o3dVertexBuffer* instanceBuffer_ = nullptr;
  uint32_t streamMode_ = 0;
  o3dTextureBinding* bound_[kTextureSlots] = {};
};
