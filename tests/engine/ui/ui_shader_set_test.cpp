/*
 * Checks how a fill kind, a texture format and a batch type lead to a shader technique, to switch
 * bytes, and to vertex declaration slots and constant register counts. The format is first reduced
 * to a texture class, then class, fill and batch give a technique choice, and that choice with the
 * batch, flags and stream gives the switches. The expected results are literals in tables, so a
 * changed rule shows up as a failing row.
 */
#include "engine/ui/ui_shader_set.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Technique name of a fill drawn from a texture of a kit format, or "" when
// the fill cannot draw it.
std::string Technique(uint32_t fillKind, uint32_t kitFormat, UIBatchType batch = kUIBatchSingle) {
  UITextureClass textureClass;
  // Either step can refuse the fill: here the format has no texture class for it, below the choice
  // comes back with usable unset. Both end as "", so a row expecting "" does not tell which step
  // refused.
  if (!UITextureClassOf(fillKind, kitFormat, &textureClass)) return "";
  const UITechniqueChoice choice = UISelectTechnique(fillKind, textureClass, batch);
  return choice.usable ? kUITechniqueNames[choice.technique] : "";
}

TEST(UIShaderSet, TechniquesByFillAndTextureFormat) {
  const struct {
    uint32_t fill, format;
    const char* technique;
  } cases[] = {
      {0, 0, "NoneNoTex"},
      {2, 0, "SolidColorNoTex"},
      {4, 0, "VertexColorEdgeAANoTex"},
      {5, 1, "TextureRGBA"},
      {5, 201, "TextureYUV"},  // YUVA with kind 5: the YUV technique
      {5, 200, "TextureYUV"},
      {5, 9, ""},    // alpha-only with kind 5: skipped
      {6, 200, ""},  // edge anti-aliased textures are RGBA only
      {6, 2, "TextureEdgeAARGBA"},
      {8, 1, "TextureVertexColorEdgeAARGBA"},
      {10, 1, "Texture2EdgeAARGBA"},
      {11, 201, "UVTextureYUV"},
      {11, 1, "UVTextureRGBA"},
      {12, 9, "UVTextureAlphaVertexColorAlphaTex"},
      {12, 1, "UVTextureAlphaVertexColorRGBA"},
      {12, 200, ""},
      {13, 1, ""},  // no such kind
  };
  for (const auto& c : cases) EXPECT_EQ(Technique(c.fill, c.format), c.technique) << c.fill << "/" << c.format;
}

TEST(UIShaderSet, SwitchesFollowTheBatchAndTheFill) {
  const struct {
    uint32_t fill;
    UIBatchType batch;
    uint32_t flags;
    bool stream;
    uint8_t expected[kUISwitchCount];
  } cases[] = {
      {2, kUIBatchSingle, 0, false, {0, 0, 0, 0, 0, 0}},
      {2, kUIBatchBatched, 0, false, {1, 0, 0, 1, 0, 0}},
      {2, kUIBatchInstanced, 5, true, {1, 1, 1, 1, 1, 1}},
      {4, kUIBatchSingle, 1, false, {0, 0, 0, 1, 1, 0}},  // edge anti-aliasing always carries factors
  };
  for (const auto& c : cases) {
    const UITechniqueChoice choice = UISelectTechnique(c.fill, kUITextureNone, c.batch);
    const UISwitches s = UISwitchesFor(choice, c.batch, c.flags, c.stream);
    for (uint32_t i = 0; i < kUISwitchCount; ++i)
      EXPECT_EQ(s.bytes[i], c.expected[i]) << c.fill << " " << kUISwitchNames[i];
  }
}

TEST(UIShaderSet, DeclarationSlotsAndConstantRegisters) {
  EXPECT_EQ(UIVertexDeclarationSlot(0, kUIBatchSingle, 0), 0);
  EXPECT_EQ(UIVertexDeclarationSlot(13, kUIBatchInstanced, 1), 83);
  EXPECT_EQ(UIVertexDeclarationSlot(14, kUIBatchSingle, 0), -1);
  EXPECT_EQ(UIVertexDeclarationSlot(2, kUIBatchSingle, 2), -1);
  EXPECT_EQ(UIEntryRegisters(0), 4u);
  EXPECT_EQ(UIEntryRegisters(2), 8u);
  EXPECT_EQ(UIUploadRegisters(1, 1), 8u);  // 6 rounded up to 8
  // Rounding applies to the total, not to each entry: ten entries of 6 make 60, already a multiple
  // of 4, while rounding each to 8 first would make 80.
  EXPECT_EQ(UIUploadRegisters(1, 10), 60u);
}

}  // namespace
