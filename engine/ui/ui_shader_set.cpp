/*
 * Turns a fill's kind, texture format and batch type into the shader choices of one draw. The
 * class found by UITextureClassOf feeds UISelectTechnique, and its choice feeds UISwitchesFor,
 * while the name tables tie the resulting indices to names in the effects. Nothing is stored
 * between calls, so each result depends on its arguments alone.
 */
#include "engine/ui/ui_shader_set.h"

// UISelectTechnique returns positions in this list as bare numbers, so the order must not change:
// 7 has to stay TextureRGBA and 15 UVTextureRGBA.
const char* const kUITechniqueNames[kUITechniqueCount] = {
    "NoneNoTex",
    "MaskNoTex",
    "SolidColorNoTex",
    "VertexColorNoTex",
    "VertexColorEdgeAANoTex",
    "TextureYUV",
    "TextureYUVA",
    "TextureRGBA",
    "TextureEdgeAARGBA",
    "TextureVertexColorRGBA",
    "TextureVertexColorEdgeAARGBA",
    "Texture2RGBA",
    "Texture2EdgeAARGBA",
    "UVTextureYUV",
    "UVTextureYUVA",
    "UVTextureRGBA",
    "UVTextureAlphaVertexColorAlphaTex",
    "UVTextureAlphaVertexColorRGBA",
    "UVTextureDistanceFieldAlphaVertexColorAlphaTex",
    "UVTextureDistanceFieldAlphaVertexColorRGBA",
};

const char* const kUISwitchNames[kUISwitchCount] = {"c_batched", "c_instanced", "c_alphaWrite",
                                                    "c_factors", "c_multiply",  "c_instanceStream"};

const char* const kUIEffectFloatPositions = "omGFx4";
const char* const kUIEffectShortPositions = "omGFx4_DX11";

namespace {

constexpr uint32_t kFormatAlpha = 9;
constexpr uint32_t kFormatYUV = 200;
constexpr uint32_t kFormatYUVA = 201;

}  // namespace

// The class is written even when the answer is false: kind 6 with format 9 gives kUITextureAlpha
// and false.
bool UITextureClassOf(uint32_t fillKind, uint32_t kitFormat, UITextureClass* out) {
  *out = kUITextureNone;
  if (fillKind <= 4) return true;
  if (kitFormat == kFormatYUV || kitFormat == kFormatYUVA) {
    *out = kUITextureYUV;
    return fillKind == 5 || fillKind == 11;
  }
  if (kitFormat == kFormatAlpha) {
    *out = kUITextureAlpha;
    return fillKind == 12;
  }
  *out = kUITextureRGBA;
  return true;
}

// A kind above 12, or a class the kind has no case for, leaves usable false and technique 0. Index
// 0 is also a real technique, so test usable first. Kind 12 with an alpha texture in a batch gives
// technique 16 with factors on.
UITechniqueChoice UISelectTechnique(uint32_t fillKind, UITextureClass textureClass, UIBatchType batch) {
  const bool batched = batch != kUIBatchSingle;
  UITechniqueChoice c;
  auto pick = [&](uint32_t technique, bool factors) {
    c.usable = true;
    c.technique = technique;
    c.factors = factors;
  };
  const bool rgba = textureClass == kUITextureRGBA;
  switch (fillKind) {
    case 0:
    case 1:
    case 2:
    case 3:
      pick(fillKind, batched);
      break;
    case 4:
      // Kinds 4, 6, 8, 9 and 10 need the factors even in a single draw; the others only when
      // batched.
      pick(4, true);
      break;
    case 5:
      if (rgba) pick(7, batched);
      if (textureClass == kUITextureYUV) pick(5, batched);
      break;
    case 6:
      if (rgba) pick(8, true);
      break;
    case 7:
      if (rgba) pick(9, batched);
      break;
    case 8:
      if (rgba) pick(10, true);
      break;
    case 9:
      if (rgba) pick(11, true);
      break;
    case 10:
      if (rgba) pick(12, true);
      break;
    case 11:
      if (rgba) pick(15, batched);
      if (textureClass == kUITextureYUV) pick(13, batched);
      break;
    case 12:
      if (rgba) pick(17, batched);
      if (textureClass == kUITextureAlpha) pick(16, batched);
      break;
    default:
      break;
  }
  return c;
}

UISwitches UISwitchesFor(const UITechniqueChoice& choice, UIBatchType batch, uint32_t fillFlags,
                         bool instanceStreamBound) {
  UISwitches s;
  // An instanced batch with fill flags 5 (bits 0 and 2) sets bytes 0, 1, 2 and 4.
  s.bytes[0] = batch != kUIBatchSingle ? 1 : 0;
  s.bytes[1] = batch == kUIBatchInstanced ? 1 : 0;
  s.bytes[2] = (fillFlags >> 2) & 1;
  s.bytes[3] = choice.factors ? 1 : 0;
  s.bytes[4] = fillFlags & 1;
  s.bytes[5] = instanceStreamBound ? 1 : 0;
  return s;
}

int32_t UIVertexDeclarationSlot(uint32_t fillGroup, UIBatchType batch, uint32_t positionType) {
  if (fillGroup > 13 || batch > kUIBatchInstanced || positionType > 1) return -1;
  // The last slot is group 13, instanced, position type 1: 78 + 4 + 1 = 83.
  return static_cast<int32_t>(fillGroup * 6 + batch * 2 + positionType);
}
