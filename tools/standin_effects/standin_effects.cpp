#include "tools/standin_effects/standin_effects.h"

#include <cstdio>
#include <cstring>

namespace standin_effects {
namespace {

using effectwriter::BindingSpec;
using effectwriter::ConstantSpec;
using effectwriter::EffectSpec;
using effectwriter::FieldSpec;
using effectwriter::ParamSpec;
using effectwriter::StageSpec;
using effectwriter::TechniqueSpec;
using effectwriter::VariantSpec;

// Kinds are raw numbers for the builder: below, 8 goes with four-column values, 10 with textures
// and 11 with the sampler. The default value stays unset here; Float4 adds one.
ParamSpec Param(const std::string& name, uint32_t kind, uint32_t rows = 1, uint32_t columns = 1,
                uint32_t elements = 1, bool global = false) {
  ParamSpec p;
  p.name = name;
  p.kind = kind;
  p.rows = rows;
  p.columns = columns;
  p.elements = elements;
  p.global = global;
  return p;
}

ParamSpec Float4(const std::string& name, float x, float y, float z, float w, bool global = false) {
  ParamSpec p = Param(name, 8, 1, 4, 1, global);
  const float v[4] = {x, y, z, w};
  p.value.resize(16);
  std::memcpy(p.value.data(), v, 16);
  return p;
}

// A point-sampling, clamping sampler state.
effectwriter::StateSpec PointClamp(const std::string& name) {
  auto word = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  return {name, 8, {FieldSpec{0, 2, 4, "", word(0)}, FieldSpec{4, 2, 4, "", word(2)}, FieldSpec{8, 2, 4, "", word(2)}}};
}

// Shared by every technique built here, since Technique puts it in stage 0; a changed input list
// changes all the images.
StageSpec CopyVertexStage() {
  StageSpec s;
  s.present = true;
  s.kernel = "copy";
  s.inputs = {{"POSITION0", 1, 0, 3}, {"TEXCOORD0", 6, 0, 3}};
  return s;
}

// Constants keep the order they are passed in, which matters to a kernel that reads them in a
// fixed order, as blit does.
StageSpec PixelStage(const std::string& kernel, std::vector<std::string> constants,
                     std::vector<effectwriter::SlotSpec> slots) {
  StageSpec s;
  s.present = true;
  s.kernel = kernel;
  for (const std::string& c : constants) s.constants.push_back(ConstantSpec{c});
  s.slots = std::move(slots);
  return s;
}

TechniqueSpec Technique(const std::string& name, StageSpec pixel) {
  TechniqueSpec t;
  t.name = name;
  VariantSpec v;
  v.stage[0] = CopyVertexStage();
  v.stage[1] = std::move(pixel);
  t.variants.push_back(std::move(v));
  return t;
}

}  // namespace

EffectSpec FragmentUtils() {
  EffectSpec e;
  e.name = "oFragmentUtils";
  e.source = "standin/effects/oFragmentUtils.fx";
  // The four dot rows default to the identity matrix and c_baseColour to zero, so the defaults
  // describe an unchanged colour.
  e.params = {Float4("c_clearColour", 0, 0, 0, 1), Param("c_srcTexture", 10), Param("c_srcSampler", 11),
              Float4("c_dotR", 1, 0, 0, 0),        Float4("c_dotG", 0, 1, 0, 0),  Float4("c_dotB", 0, 0, 1, 0),
              Float4("c_dotA", 0, 0, 0, 1),        Float4("c_baseColour", 0, 0, 0, 0), Param("c_srcTexture2", 10),
              Float4("c_diffScale", 1, 1, 1, 1),   Float4("c_bounds", 0, 1, 0, 0)};
  e.states.push_back(PointClamp("s_point"));
  e.bindings.push_back(BindingSpec{"b_src", "c_srcTexture", "s_point"});
  // The blit's pixel kernel reads its colour matrix and base colour in this order.
  const std::vector<std::string> matrix = {"c_dotR", "c_dotG", "c_dotB", "c_dotA", "c_baseColour"};
  // The position in the list matters as well as the name: t = 3 yields "Pass3" with the blit
  // kernel, t = 2 yields "Pass2" with clear. Indices that do not blit still get a technique, which
  // keeps the later ones in place.
  for (int t = 0; t < 10; ++t) {
    const std::string name = "Pass" + std::to_string(t);
    const bool blit = t == 1 || t == 3 || t == 4 || t == 8 || t == 9;
    if (blit) {
      e.techniques.push_back(Technique(name, PixelStage("blit", matrix, {{"b_src", 0}})));
    } else {
      e.techniques.push_back(Technique(name, PixelStage("clear", {"c_clearColour"}, {})));
    }
  }
  return e;
}

EffectSpec FragmentPipeline() {
  EffectSpec e;
  e.name = "oFragmentPipeline";
  e.source = "standin/effects/oFragmentPipeline.fx";
  e.params = {Param("c_srcDepthTexture", 10),  Param("c_srcBlendTexture", 10), Param("c_srcBlendTexture1", 10),
              Param("c_srcBlendTexture2", 10), Param("c_srcBlendTexture3", 10), Float4("c_projectionZScale", 1, 0, 0, 0),
              Float4("c_screenSizes", 1, 1, 0, 0), Param("c_srcMipLevel", 4)};
  e.states.push_back(PointClamp("s_point"));
  e.bindings.push_back(BindingSpec{"b_blend", "c_srcBlendTexture", "s_point"});
  e.bindings.push_back(BindingSpec{"b_depth", "c_srcDepthTexture", "s_point"});
  const std::vector<std::string> mip = {"c_screenSizes", "c_srcMipLevel"};
  // Indices 0 to 4 copy, 5 restores, 6 and 7 build mips. The last two replace the numbered name,
  // so there is no "Pass6" or "Pass7".
  for (int t = 0; t < 8; ++t) {
    std::string name = "Pass" + std::to_string(t);
    StageSpec pixel;
    if (t == 5) {
      pixel = PixelStage("restore", {}, {{"b_blend", 0}, {"b_depth", 1}});
    } else if (t == 6 || t == 7) {
      name = t == 6 ? "GenerateMip" : "GenerateMipBleed";
      pixel = PixelStage("mip", mip, {{"b_blend", 0}});
    } else {
      pixel = PixelStage("copy", {}, {{"b_blend", 0}});
    }
    e.techniques.push_back(Technique(name, pixel));
  }
  return e;
}

EffectSpec GlobalInclude() {
  EffectSpec e;
  e.name = "GlobalInclude";
  e.source = "standin/effects/GlobalInclude.fx";
  // The final true marks each parameter as global; the bare Param calls spell out rows, columns
  // and elements to reach that flag. gDirectionalLightDir is an array of four elements.
  e.params = {Float4("gCameraPos", 0, 0, 0, 0, true),    Float4("gCameraRight", 1, 0, 0, 0, true),
              Float4("gCameraUp", 0, 1, 0, 0, true),     Float4("gCameraForward", 0, 0, 1, 0, true),
              Float4("gCameraDistance", 0, 0, 1, 0, true), Float4("gCameraClipData", 0, 0, 0, 0, true),
              Float4("gCameraUnpackZData", 1, 0, 0, 0, true), Float4("gScreenSize", 1, 1, 1, 1, true),
              Param("gEnableHardSkinning", 4, 1, 1, 1, true), Param("gInstancingMode", 4, 1, 1, 1, true),
              Param("gOSIsLS", 4, 1, 1, 1, true),         Float4("gNoiseSize", 0, 0, 0, 0, true),
              Param("gNoiseTexture", 10, 1, 1, 1, true),  Param("gDirectionalLightDir", 8, 1, 4, 4, true),
              Param("gNumDirectionalLights", 4, 1, 1, 1, true), Param("gHasDirectionalLights", 4, 1, 1, 1, true)};
  e.techniques.push_back(Technique("Main", PixelStage("clear", {}, {})));
  return e;
}

std::vector<EffectSpec> ArchiveEffects() {
  std::vector<EffectSpec> out = {GlobalInclude()};
  // Library effects: names with folders and extensions; "Water" twice (the
  // first one is the one the library keeps).
  const char* const names[][2] = {{"Ship", "Materials/Ship.fx"},
                                  {"ShipDW", "Materials/Depth/ShipDW.fx"},
                                  {"Water", "Materials/Water.fx"},
                                  {"Water", "Other/Water.hlsl"}};
  int which = 0;
  for (const auto& n : names) {
    EffectSpec e;
    e.name = n[0];
    e.source = n[1];
    // The entry's index goes into the tint, so the two effects named "Water" can be told apart:
    // the first gets x = 2, the second x = 3.
    e.params = {Float4("c_tint", static_cast<float>(which), 0, 0, 1)};
    e.techniques.push_back(Technique("Main", PixelStage("clear", {"c_tint"}, {})));
    out.push_back(e);
    ++which;
  }
  return out;
}

bool BuildImage(const EffectSpec& spec, std::vector<uint8_t>* image, std::string* error) {
  effectwriter::GlobalRegisters registers;
  // Only this spec is registered, so the image does not depend on the archive's effects. On
  // failure *image keeps what it held.
  registers.Add(spec);
  effectwriter::BuiltEffect built;
  if (!effectwriter::BuildEffect(spec, registers, &built, error)) return false;
  *image = built.Image();
  return true;
}

bool BuildArchive(std::vector<uint8_t>* bytes, std::string* error) {
  const std::vector<EffectSpec> effects = ArchiveEffects();
  effectwriter::GlobalRegisters registers;
  // All effects register before the first is built, so every image is built against the same
  // complete set; merging the two loops would give early effects a partial one.
  for (const EffectSpec& e : effects) registers.Add(e);
  bytes->clear();
  for (const EffectSpec& e : effects) {
    effectwriter::BuiltEffect built;
    // A failure here leaves the images built so far in *bytes, so the caller must discard them.
    if (!effectwriter::BuildEffect(e, registers, &built, error)) return false;
    const std::vector<uint8_t> image = built.Image();
    bytes->insert(bytes->end(), image.begin(), image.end());
  }
  return true;
}

bool WriteImageSource(const std::string& path, std::string* error) {
  std::vector<uint8_t> utils, pipeline;
  // Both images are built before the file is opened, so a failed build leaves an existing file
  // untouched.
  if (!BuildImage(FragmentUtils(), &utils, error) || !BuildImage(FragmentPipeline(), &pipeline, error)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  auto array = [f](const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(f, "alignas(16) const unsigned char %s[%zu] = {", name, bytes.size());
    // Breaks the line before byte 0 and then before every 24th: byte 23 follows a plain comma,
    // byte 24 a comma and a line break. No comma follows the last byte.
    for (size_t i = 0; i < bytes.size(); ++i) std::fprintf(f, "%s%u", i == 0 ? "\n" : (i % 24 == 0 ? ",\n" : ","), bytes[i]);
    std::fprintf(f, "};\n");
  };
  std::fprintf(f, "// Written by standin_effects: the built-in effect images.\n");
  std::fprintf(f, "#include \"engine/renderer/builtin_effect_images.h\"\n\nnamespace {\n");
  // These names must match the ones in the getter text printed below, or the written source will
  // not compile.
  array("kUtils", utils);
  array("kPipeline", pipeline);
  std::fprintf(f, "}  // namespace\n\n");
  std::fprintf(f, "const void* FragmentUtilsEffectImage(uint64_t* bytes) {\n  *bytes = sizeof(kUtils);\n  return kUtils;\n}\n");
  std::fprintf(f,
               "const void* FragmentPipelineEffectImage(uint64_t* bytes) {\n  *bytes = sizeof(kPipeline);\n  return "
               "kPipeline;\n}\n");
  // Closing flushes buffered bytes and can itself fail, so success is answered only afterwards.
  const bool ok = std::fclose(f) == 0;
  if (!ok) *error = "cannot finish " + path;
  return ok;
}

}  // namespace standin_effects
