// Fuzzes material records and their names blocks as the loader meets them:
// the record's block, its texture-slot and values blocks and the names
// block come from the input and lie in the resource arena; the record's
// four array slots name places in those blocks (or raw arena offsets), and
// filled texture slots are imports or not. A record that passes the
// loader's check is fixed up, its pass effects are built over the stand-in
// effect library, instances and variants are made, and it is unloaded.
//
// Input: u16 sizes of the record block, the texture-slot block, the values
// block and the names block, then their bytes (missing bytes read as 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"

namespace {

class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class FuzzBlocks : public FragmentMaterial::Blocks {
 public:
  uint64_t BytesFrom(uint32_t offset) const override {
    for (const auto& [start, size] : spans) {
      if (offset >= start && offset - start < size) return uint64_t{start} + size - offset;
    }
    return 0;
  }
  bool IsTextureImport(uint32_t slot) const override { return imports.count(slot) != 0; }
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  std::set<uint32_t> imports;
};

NoScenes gHost;
oFragmentRenderManager* gManager = nullptr;
uint32_t gTextureData = 0;  // a texture resource's data whose cell names no texture

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(true);
  oSymbolTable::Acquire();
  ThreadRegistry::RegisterCurrent(-1);
  o3dxEffectSystem* effects = o3dxEffectSystem::Create(nullptr, 65536);
  oStringA archive;
  NormalisePath(archive, oStringA(STANDIN_EFFECTS_ARCHIVE));
  gManager = new oFragmentRenderManager(&gHost, nullptr, effects, archive.Text(), 7, 24, 0x8000);
  RendererStartup(gManager);
  gManager->CreateDepthPassKind();
  gManager->CreateShadowPassKind();
  static const char* const kLit[] = {"HDR"};
  auto* lit = new PassKind(gManager, "Lit", 2, 25, 1, kLit, 1);
  for (uint32_t l = 0; l < 25; ++l) new RenderLayer(lit, "", l, l, false);
  ResourceArena* arena = ResourceArena::Get();
  auto* data = static_cast<uint32_t*>(arena->Allocate(16));
  data[0] = arena->NewCellOffset(nullptr);
  gTextureData = arena->OffsetOf(data);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || size < 8) return 0;
  uint16_t sizes[4];
  std::memcpy(sizes, data, 8);
  data += 8;
  size -= 8;
  auto take = [&](uint8_t* to, size_t n) {
    const size_t k = n < size ? n : size;
    if (k != 0) std::memcpy(to, data, k);
    data += k;
    size -= k;
  };
  FuzzBlocks blocks;
  uint8_t* parts[3] = {};
  const size_t bytes[3] = {sizes[0] < sizeof(FragmentMaterial) ? sizeof(FragmentMaterial) : sizes[0], sizes[1],
                           sizes[2]};
  for (int b = 0; b < 3; ++b) {
    parts[b] = static_cast<uint8_t*>(arena->Allocate(bytes[b] == 0 ? 16 : bytes[b]));
    if (parts[b] == nullptr) {
      for (int f = 0; f < b; ++f) arena->Free(parts[f]);
      return 0;
    }
    std::memset(parts[b], 0, bytes[b] == 0 ? 16 : bytes[b]);
    take(parts[b], bytes[b]);
    if (bytes[b] != 0) blocks.spans.push_back({arena->OffsetOf(parts[b]), static_cast<uint32_t>(bytes[b])});
  }
  std::vector<char> names(sizes[3]);
  take(reinterpret_cast<uint8_t*>(names.data()), names.size());
  // The record's array slots: a block and an offset in it, or a raw offset.
  for (uint32_t at = 8; at <= 20; at += 4) {
    uint32_t word;
    std::memcpy(&word, parts[0] + at, 4);
    const uint32_t selector = word >> 30;
    if (selector != 0) word = arena->OffsetOf(parts[selector - 1]) + (word & 0xFFFFu);
    std::memcpy(parts[0] + at, &word, 4);
  }
  // Filled texture slots: odd words are imports naming a texture resource,
  // even ones stay as they are (no import).
  for (size_t at = 0; at + 4 <= bytes[1]; at += 4) {
    uint32_t word;
    std::memcpy(&word, parts[1] + at, 4);
    if ((word & 1u) == 0) continue;
    std::memcpy(parts[1] + at, &gTextureData, 4);
    blocks.imports.insert(arena->OffsetOf(parts[1] + at));
  }
  auto* record = reinterpret_cast<FragmentMaterial*>(parts[0]);
  std::string error;
  if (FragmentMaterial::Check(record, blocks, names.data(), names.size(), &error)) {
    FragmentMaterial::Fixup(record, names.data());
    for (uint32_t slot = 0; slot < 4; ++slot) {
      record->GetPassInstance(slot);
      record->GetPassEffect(slot);
    }
    int32_t value = 0;
    record->GetIntParameter(gManager->renderLayerSymbol.Handle(), &value);
    for (uint32_t t = 0; t < record->textureParamCount; ++t) {
      const FragmentMaterialTextureParam& p = record->textureParams.Get()[t];
      if (p.kind == FragmentMaterialTextureParam::kOwnTexture) record->Texture(p.value);
    }
    MaterialInstance* instance = gManager->GetMaterialInstance(FragmentMaterialHandle(record), nullptr, nullptr, 0, 0);
    if (instance != nullptr) instance->Release();
    FragmentMaterial::Unload(record);
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }
  for (uint8_t* p : parts) arena->Free(p);
  return 0;
}
