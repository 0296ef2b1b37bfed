// A device with its effect system, and helpers that build effects from
// writer descriptions and load them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/file/memory_stream.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_draw_fixture.h"
#include "tools/effectwriter/effect_builder.h"

namespace o3dx_test {

using effectwriter::ConstantDescription;
using effectwriter::EffectDescription;
using effectwriter::FieldDescription;
using effectwriter::ParamDescription;
using effectwriter::StageDescription;
using effectwriter::TechniqueDescription;
using effectwriter::VariantDescription;

// Turns values into their raw memory bytes, the form in which descriptions hold default values.
// Bytes<int32_t>({1, 0}) gives 8 bytes. The type must be named when the literals differ from it,
// as in Bytes<float>({1, 2, 3, 4}), which gives 16 bytes of floats. It has to be a type that can
// be copied with memcpy.
template <class T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// The defaults describe a local scalar without a starting value. The count of elements comes after
// rows and columns, so an array of two ints is Param(name, 4, 1, 1, 2).
inline ParamDescription Param(const std::string& name, uint32_t kind, uint32_t rows = 1, uint32_t columns = 1,
                              uint32_t elements = 1, bool global = false, std::vector<uint8_t> value = {}) {
  ParamDescription p;
  p.name = name;
  p.kind = kind;
  p.rows = rows;
  p.columns = columns;
  p.elements = elements;
  p.global = global;
  p.value = std::move(value);
  return p;
}

// The order of the constants matters, because it decides where each one lands in the stage's
// constant memory.
inline StageDescription Stage(const std::string& kernel, std::vector<ConstantDescription> constants = {}) {
  StageDescription s;
  s.present = true;
  s.kernel = kernel;
  s.constants = std::move(constants);
  return s;
}

// Index 0 is the vertex stage and 1 the pixel stage, the same numbers the tests pass to GetShader,
// Constants and GetTextureBinding.
inline VariantDescription Variant(StageDescription vertex, StageDescription pixel) {
  VariantDescription v;
  v.stage[0] = std::move(vertex);
  v.stage[1] = std::move(pixel);
  return v;
}

// One technique "Main" drawing with a vertex and a pixel kernel.
inline EffectDescription SimpleEffect(const std::string& name) {
  EffectDescription e;
  e.name = name;
  e.source = "standin/" + name + ".fx";
  e.params.push_back(Param("c_colour", 8, 1, 4, 1, false, Bytes<float>({1, 0.5f, 0.25f, 1})));
  TechniqueDescription t;
  t.name = "Main";
  // The kernel names come from the effect's name, so effects with different names get different
  // kernels. c_colour is the pixel stage's first constant and fills the first 16 bytes after the
  // global registers.
  t.variants.push_back(Variant(Stage(name + "_vs"), Stage(name + "_ps", {{"c_colour"}})));
  e.techniques.push_back(t);
  return e;
}

// Gives a readable string on failure too: "(none)" for no shader, or the parser's error for bad
// byte code. A failed comparison then shows the cause.
inline std::string KernelOf(const o3dShader* shader) {
  if (shader == nullptr) return "(none)";
  sd3d::ShaderCode code;
  std::string error;
  if (!sd3d::ParseShaderCode(shader->ByteCode().data(), shader->ByteCode().size(), &code, &error)) return error;
  return code.kernel;
}

class EffectTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
  }
  // Goes in the reverse order of SetUp: effects first, then their system, then the device in the
  // base class. A failed load can leave null entries in the list, and the system is null if its
  // creation failed.
  void TearDown() override {
    for (o3dxEffect* e : loaded) {
      if (e != nullptr) e->Release();
    }
    loaded.clear();
    if (effects != nullptr) effects->Release();
    DrawTest::TearDown();
  }
  // The description's globals are added before the build because the image is built against the
  // register layout. The layout is kept for the whole test, so effects built one after another
  // agree on where a shared global lives.
  effectwriter::BuiltEffect Build(const EffectDescription& description) {
    registers.Add(description);
    effectwriter::BuiltEffect built;
    std::string error;
    EXPECT_TRUE(effectwriter::BuildEffect(description, registers, &built, &error)) << error;
    return built;
  }
  // Loads a stream of chunks; the effects are released at the end.
  std::vector<o3dxEffect*> Load(std::vector<uint8_t> bytes, bool onlyFirst = false) {
    oMemoryStream stream(bytes.data(), bytes.size(), bytes.size());
    std::vector<o3dxEffect*> out;
    effects->LoadEffects(stream, &out, onlyFirst);
    // The list takes over the references, so tests use the returned pointers without releasing
    // them.
    loaded.insert(loaded.end(), out.begin(), out.end());
    return out;
  }
  o3dxEffect* LoadOne(const EffectDescription& description) {
    // Null unless the stream gave exactly one effect, and that one may be null as well, so callers
    // check the result and print LastNote.
    const std::vector<o3dxEffect*> out = Load(Build(description).Image());
    return out.size() == 1 ? out[0] : nullptr;
  }

  o3dxEffectSystem* effects = nullptr;
  effectwriter::GlobalRegisters registers;
  // Holds one reference for each non-null entry. A test that releases an effect itself must take
  // it off this list first.
  std::vector<o3dxEffect*> loaded;
};

}  // namespace o3dx_test
