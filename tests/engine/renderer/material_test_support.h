// A renderer with the stand-in material effects, three pass kinds (depth,
// shadow and a lit pass kind of 25 layers) and material records built in
// the resource arena, checked and fixed up as the loader does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace material_test {

// The name goes into the names buffer, and the laid-out record holds its offset there. The kind
// and value are copied as they are.
struct TextureParamDescription {
  std::string name;
  uint32_t kind;
  uint32_t value;
};
// No offset is given here, because Lay derives it from the sizes of the values before this one.
struct ValueParamDescription {
  std::string name;
  uint32_t type;
  std::vector<uint8_t> bytes;
};
struct MaterialDescription {
  std::string effect;
  std::string technique = "Main";
  std::vector<TextureParamDescription> textures;
  std::vector<ValueParamDescription> values;
  // With 0 no slot block is made and the record's textures pointer stays null.
  uint32_t textureSlots = 0;
};

// Copies the values' bytes as they lie in memory, so T has to be trivially copyable. Two floats
// give 8 bytes.
template <class T>
std::vector<uint8_t> Raw(std::initializer_list<T> values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// Arena blocks as the loader's blocks, and the slots that are imports.
class TestBlocks : public FragmentMaterial::Blocks {
 public:
  // Gives the bytes left from the offset to the end of its span, or 0 outside them all. For a span
  // of 32 bytes at 100, offset 110 gives 22 and 132 gives 0. Testing offset >= start first keeps
  // the unsigned subtraction from wrapping, and the sum is made in 64 bits so that it can't
  // overflow.
  uint64_t BytesFrom(uint32_t offset) const override {
    for (const auto& [start, size] : spans) {
      if (offset >= start && offset - start < size) return uint64_t{start} + size - offset;
    }
    return 0;
  }
  bool IsTextureImport(uint32_t slot) const override { return imports.count(slot) != 0; }
  // Pairs of arena offset and size in bytes, added by ArenaBlock.
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  // Nothing here fills this set; a test has to insert the slots it wants treated as imports.
  std::set<uint32_t> imports;
};

// A record laid out like a writer's: record and parameter arrays in one
// block, the texture slots and the values in blocks of their own.
struct BuiltMaterial {
  FragmentMaterial* record = nullptr;
  // Holds the characters that the record's names refer to, so it has to live and stay unchanged as
  // long as the record is in use.
  std::string names;
  TestBlocks blocks;
  uint8_t* values = nullptr;
  Ptr32<const uint8_t>* slots = nullptr;
};

// Allocates zeroed memory, so pointers that Lay doesn't set stay null. A request for 0 bytes still
// gets 16, but no span is noted, and BytesFrom finds nothing there. The arena has to exist
// already, which SetUp asserts after RendererStartup.
inline void* ArenaBlock(TestBlocks& blocks, size_t bytes) {
  ResourceArena* arena = ResourceArena::Get();
  void* p = arena->Allocate(bytes == 0 ? 16 : bytes);
  std::memset(p, 0, bytes == 0 ? 16 : bytes);
  if (bytes != 0) blocks.spans.push_back({arena->OffsetOf(p), static_cast<uint32_t>(bytes)});
  return p;
}

inline std::unique_ptr<BuiltMaterial> Lay(const MaterialDescription& description) {
  auto built = std::make_unique<BuiltMaterial>();
  // The effect name comes first and the technique second, each ended by a zero byte. With effect
  // "A" and technique "Main" that takes 2 + 5 = 7 bytes, so the first parameter name is at 7. The
  // zero is added as a one-character string because a "\0" literal would append nothing.
  built->names = description.effect + std::string(1, '\0') + description.technique + std::string(1, '\0');
  auto nameAt = [&](const std::string& name) {
    const uint32_t at = static_cast<uint32_t>(built->names.size());
    built->names += name + std::string(1, '\0');
    return at;
  };
  const size_t tp = description.textures.size() * sizeof(FragmentMaterialTextureParam);
  const size_t vp = description.values.size() * sizeof(FragmentMaterialValueParam);
  // The record, its texture parameters and its value parameters follow each other in this one
  // block, in that order.
  auto* base = static_cast<uint8_t*>(ArenaBlock(built->blocks, sizeof(FragmentMaterial) + tp + vp));
  auto* r = reinterpret_cast<FragmentMaterial*>(base);
  auto* textures = reinterpret_cast<FragmentMaterialTextureParam*>(base + sizeof(FragmentMaterial));
  auto* values = reinterpret_cast<FragmentMaterialValueParam*>(base + sizeof(FragmentMaterial) + tp);
  r->textureParamCount = static_cast<uint32_t>(description.textures.size());
  r->valueParamCount = static_cast<uint32_t>(description.values.size());
  if (tp != 0) r->textureParams = textures;
  if (vp != 0) r->valueParams = values;
  for (size_t i = 0; i < description.textures.size(); ++i) {
    textures[i] = {nameAt(description.textures[i].name), description.textures[i].kind, description.textures[i].value};
  }
  size_t valueBytes = 0;
  // The sizes are summed first so that the values share one block. They are packed without
  // padding: values of 4 and 16 bytes get offsets 0 and 4 in a block of 20.
  for (const ValueParamDescription& v : description.values) valueBytes += v.bytes.size();
  uint8_t* block = valueBytes != 0 ? static_cast<uint8_t*>(ArenaBlock(built->blocks, valueBytes)) : nullptr;
  size_t at = 0;
  for (size_t i = 0; i < description.values.size(); ++i) {
    values[i] = {nameAt(description.values[i].name), description.values[i].type, static_cast<uint32_t>(at)};
    std::memcpy(block + at, description.values[i].bytes.data(), description.values[i].bytes.size());
    at += description.values[i].bytes.size();
  }
  if (block != nullptr) r->values = block;
  built->values = block;
  if (description.textureSlots != 0) {
    built->slots = static_cast<Ptr32<const uint8_t>*>(ArenaBlock(built->blocks, 4u * description.textureSlots));
    r->textures = built->slots;
  }
  built->record = r;
  return built;
}

class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class MaterialTest : public o3dx_test::EffectTest {
 protected:
  // These numbers are the slots in the order SetUp creates the kinds. The depth kind has to be
  // made first and the shadow kind second, and SetUp asserts both.
  static constexpr uint32_t kDepth = 0;
  static constexpr uint32_t kShadow = 1;
  static constexpr uint32_t kLit = 2;
  static constexpr uint32_t kLitLayers = 25;

  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    oStringA archive;
    NormalisePath(archive, oStringA(STANDIN_EFFECTS_ARCHIVE));
    // The manager gets the address of host, which is declared before it and so outlives it.
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, archive.Text(), 7, 24, 0x8000);
    RendererStartup(manager.get());
    ASSERT_NE(ResourceArena::Get(), nullptr);
    ASSERT_EQ(manager->CreateDepthPassKind()->slot, kDepth);
    ASSERT_EQ(manager->CreateShadowPassKind()->slot, kShadow);
    static const char* const kLitNames[] = {"HDR"};
    lit = std::make_unique<PassKind>(manager.get(), "Lit", kLit, kLitLayers, 1, kLitNames, 1);
    for (uint32_t l = 0; l < kLitLayers; ++l) {
      litLayers.push_back(std::make_unique<RenderLayer>(lit.get(), "", l, l, false));
    }
    lit->defaultLayer = 3;
  }
  // Runs SetUp backwards. Records are unloaded while the renderer is still up, layers go before
  // the pass kind they point to, and that goes before its manager.
  void TearDown() override {
    for (auto& m : materials) FragmentMaterial::Unload(m->record);
    materials.clear();
    RendererShutdown();
    litLayers.clear();
    lit.reset();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }

  // A checked, fixed-up record.
  FragmentMaterial* Material(const MaterialDescription& description) {
    std::unique_ptr<BuiltMaterial> built = Lay(description);
    std::string error;
    EXPECT_TRUE(FragmentMaterial::Check(built->record, built->blocks, built->names.data(), built->names.size(), &error))
        << error;
    // Fixup gets the address of the characters in names. Moving the unique_ptr afterwards doesn't
    // move the BuiltMaterial, so that address stays good even for a short string kept inside the
    // object.
    FragmentMaterial::Fixup(built->record, built->names.data());
    materials.push_back(std::move(built));
    return materials.back()->record;
  }
  static uint16_t Symbol(const char* text) {
    oSymbolTable* t = oSymbolTable::Global();
    // Looks the text up without interning it, so a test doesn't add names to the table by asking.
    return t->Find(text, t->Hash(text));
  }
  static float FloatAt(const o3dxEffect* e, const char* name, uint32_t element = 0) {
    const o3dxEffectParam* p = e->FindParameter(name, false);
    // A missing parameter gives -999, which keeps it apart from a stored 0.
    if (p == nullptr) return -999.0f;
    // Elements are taken as 4 bytes apart, so this suits packed floats such as a vector's
    // components. ReadInt gives the bits, which are copied into a float unchanged.
    const int32_t bits = e->ReadInt(static_cast<uint16_t>(p->handle + 4 * element));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  static o3dDeviceObject* ObjectAt(const o3dxEffect* e, const char* name) {
    const o3dxEffectParam* p = e->FindParameter(name, false);
    // Null can mean either that the parameter is missing or that nothing is bound.
    return p != nullptr ? e->ReadObject(p->handle) : nullptr;
  }

  NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<PassKind> lit;
  std::vector<std::unique_ptr<RenderLayer>> litLayers;
  std::vector<std::unique_ptr<BuiltMaterial>> materials;
};

}  // namespace material_test
