// The UI shader set's choices: the twenty techniques of the two UI effects,
// their six switch parameters, the technique and texture format class of a
// fill, and the table slot of a vertex declaration.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

// Both UI effects hold the same techniques, kept by index.
constexpr uint32_t kUITechniqueCount = 20;
extern const char* const kUITechniqueNames[kUITechniqueCount];
// The switch parameters, set as one byte each before every application.
constexpr uint32_t kUISwitchCount = 6;
extern const char* const kUISwitchNames[kUISwitchCount];
// The effects: floats positions, 16-bit integer positions.
extern const char* const kUIEffectFloatPositions;
extern const char* const kUIEffectShortPositions;

enum UITextureClass : uint32_t {
  kUITextureNone = 0,
  kUITextureRGBA = 1,
  kUITextureAlpha = 2,
  kUITextureYUV = 3,
};

enum UIBatchType : uint32_t { kUIBatchSingle = 0, kUIBatchBatched = 1, kUIBatchInstanced = 2 };

// The texture class of a fill from the kit format of its first texture:
// false when the fill cannot draw that format (a YUV or alpha-only texture
// with a kind that has no technique for it). Kinds up to 4 have none.
bool UITextureClassOf(uint32_t fillKind, uint32_t kitFormat, UITextureClass* out);

struct UITechniqueChoice {
  bool usable = false;
  uint32_t technique = 0;
  // The value of "c_factors": the vertex carries the factor bytes.
  bool factors = false;
};
UITechniqueChoice UISelectTechnique(uint32_t fillKind, UITextureClass textureClass, UIBatchType batch);

// The switch bytes of a draw, in the order of kUISwitchNames.
struct UISwitches {
  uint8_t bytes[kUISwitchCount] = {};
};
UISwitches UISwitchesFor(const UITechniqueChoice& choice, UIBatchType batch, uint32_t fillFlags,
                         bool instanceStreamBound);

// The slot of a vertex declaration in the table of 84: fill group (0-13) x 6
// + batch type x 2 + position type; -1 outside.
int32_t UIVertexDeclarationSlot(uint32_t fillGroup, UIBatchType batch, uint32_t positionType);

// 16-byte registers of one entry's constant block: (textures + 2) x 2; a
// draw's upload is rounded up to a multiple of four registers.
constexpr uint32_t UIEntryRegisters(uint32_t textures) { return (textures + 2) * 2; }
constexpr uint32_t UIUploadRegisters(uint32_t textures, uint32_t entries) {
  return (UIEntryRegisters(textures) * entries + 3) & ~3u;
}
