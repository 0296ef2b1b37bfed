// The stand-in label font as the client meets it: the base overlay's label
// font source compiled by the object pack compiler and mounted over the
// stand-in effects archive and the pipeline's own pass groups. The font's
// material draws in the main group's sorted alpha layer only, with the
// pack's own glyph atlas bound; the atlas holds, cell by cell, the face of
// the characters the text layout's glyph table maps to each cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/pass_groups.h"
#include "engine/graphics/text_glyphs.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/xml/xml_document.h"
#include "tests/galaxy/bodyrender/standin_materials_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/fontwriter/font_writer.h"
#include "tools/objects/texture_source.h"

namespace standin_label_font_test {
namespace {

class StandInLabelFontTest : public standin_materials::StandInMaterialsTest {
 protected:
  void SetUp() override { SetUpWith({STANDIN_LABEL_FONT_SOURCE}, "LabelFont", true); }
};

TEST_F(StandInLabelFontTest, TheFontMaterialDrawsInTheSortedAlphaLayerWithItsOwnGlyphAtlas) {
  FragmentMaterial* material = FragmentMaterialHandle::FromName("StandInFont", node, true).Data();
  ASSERT_NE(material, nullptr) << "not in the label font set";
  EXPECT_STREQ(material->EffectNameText(), "StandInFont");
  o3dTexture* atlas = material->Texture(0);
  ASSERT_NE(atlas, nullptr) << "the material's import names the pack's own atlas";
  EXPECT_EQ(atlas->Width(), 64u);
  EXPECT_EQ(atlas->Height(), 48u);

  // Flags 1: no stand-in for a material that did not load.
  MaterialInstance* instance = manager->GetMaterialInstance(FragmentMaterialHandle(material), nullptr, nullptr, 1, 0);
  ASSERT_NE(instance, nullptr);
  PassKind* main = groups.MainGroup();
  ASSERT_NE(main, nullptr);
  for (uint32_t slot = 0; slot < manager->passKindCount; ++slot) {
    SCOPED_TRACE(slot);
    MaterialVariant* variant = instance->Variant(slot);
    if (slot != main->slot) {
      EXPECT_EQ(variant, nullptr) << "labels draw in no depth, shadow or other pass";
      continue;
    }
    ASSERT_NE(variant, nullptr) << "the archive has the font's pass effect";
    EXPECT_EQ(variant->layer, main->layers[PipelinePassGroups::kAlphaSortPass]);
    ASSERT_NE(variant->instance, nullptr);
    const o3dxEffectParam* glyphs = variant->instance->FindParameter("t_glyphs", false);
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(variant->instance->ReadObject(glyphs->handle), atlas) << "the pass samples the atlas";
  }
  instance->Release();
}

TEST(StandInLabelFontAtlas, EachCellHoldsTheFaceOfTheCharactersTheGlyphTableMapsToIt) {
  FontDesc face;
  std::string error;
  ASSERT_TRUE(FontWriter::Compile(test_support::ReadWholeFile(STANDIN_FONT_SOURCE), &face, &error)) << error;

  XmlDocument document;
  oStringA parseError;
  const std::string source = test_support::ReadWholeFile(STANDIN_LABEL_FONT_SOURCE);
  ASSERT_TRUE(document.Parse(oStringA(source.c_str()), &parseError)) << parseError.Text();
  TextureWriterDesc atlas;
  const XmlElementRef root = document.GetRootRef();
  for (uint32_t i = 0; i < root.CountChildren(nullptr); ++i) {
    const XmlElementRef child = root.GetChild(i);
    if (std::string(child.GetName().Text()) != "Texture") continue;
    // The source also holds the icon atlas: the glyphs' is the one named.
    TextureWriterDesc texture;
    ASSERT_TRUE(ReadTextureElement(child, &texture, &error)) << error;
    if (texture.name == "StandInGlyphs") atlas = texture;
  }
  ASSERT_EQ(atlas.name, "StandInGlyphs");
  ASSERT_EQ(atlas.coverage.size(), 64u * 48u);

  uint32_t cellsSeen = 0;
  std::vector<bool> seen(TextGlyphs::kGlyphCount, false);
  for (uint32_t code = 32; code < 127; ++code) {
    const uint8_t glyph = TextGlyphs::GlyphOf(static_cast<uint8_t>(code));
    if (glyph == TextGlyphs::kNoGlyph) continue;
    SCOPED_TRACE(std::string(1, static_cast<char>(code)));
    // Lower-case letters share their capital's cell; the face is the
    // capital's.
    const uint32_t faceCode = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    const uint16_t index = face.direct[faceCode][0];
    ASSERT_NE(index, 0xFFFF) << "the face has the character";
    const FontGlyphDesc& g = face.glyphs[index];
    ASSERT_LT(glyph, TextGlyphs::kGlyphCount);
    if (!seen[glyph]) ++cellsSeen;
    seen[glyph] = true;
    // The cell: column glyph mod 8, row glyph div 8, 8 x 8 texels; the face
    // one texel in from its left edge and at its top.
    const uint32_t cellX = (glyph % 8) * 8;
    const uint32_t cellY = (glyph / 8) * 8;
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        const bool inFace = x >= 1 && x < 1u + g.width && y < g.height;
        const uint8_t expected = inFace ? g.coverage[y * g.width + (x - 1)] : 0;
        ASSERT_EQ(atlas.coverage[(cellY + y) * 64 + cellX + x], expected) << "texel " << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(cellsSeen, TextGlyphs::kGlyphCount) << "every cell belongs to a character";
}

}  // namespace
}  // namespace standin_label_font_test
