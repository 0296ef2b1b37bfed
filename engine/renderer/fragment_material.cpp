/*
 * Takes material records from loaded resource data to ready-to-draw effects. The loader's ReadStep
 * reads the names block and has Check validate the record against it; FinaliseStep then lets Fixup
 * replace name offsets with interned symbols and enter the record in gLoadedRecords. The table of
 * effects per pass kind is built later, on the first request for a pass, and goes away with Unload
 * or ReleaseAllPassEffects. Handles give out a record only while it is in the set. One lock guards
 * the set, the pass tables and the cached constant-colour textures.
 */
#include "engine/renderer/fragment_material.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <unordered_set>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/text/symbol.h"

namespace {

// Must be re-enterable by the thread that holds it: GetPassInstance takes it, calls
// BuildPassEffects, which takes it again, and that calls GetConstantColourTexture, which takes it
// a third time.
oCriticalSection gMaterialLock;
// Records whose names were checked and interned: only these are materials.
std::unordered_set<const FragmentMaterial*> gLoadedRecords;
// One texture per 32-bit colour; the map owns one reference to each until
// ReleaseConstantColourTextures.
std::map<uint32_t, o3dTexture*> gConstantColours;
FragmentMaterialType* gType = nullptr;
uint32_t gTypeHolds = 0;

// The parameter bit that marks a parameter settable by materials.
constexpr uint16_t kMaterialSettable = kO3dxReferenced;

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// The symbol is the low 16 bits of the word; the upper half is masked off here and wherever name
// words are compared or released.
const char* SymbolText(uint32_t word) {
  oSymbolTable* table = oSymbolTable::Global();
  return table != nullptr ? table->GetText(static_cast<uint16_t>(word & 0xFFFFu)) : "";
}

// Symbol 0 stands for no name: it is the answer for null or empty text and when there is no symbol
// table.
uint16_t InternText(const char* text) {
  oSymbolTable* table = oSymbolTable::Global();
  if (table == nullptr || text == nullptr || *text == '\0') return 0;
  return table->Intern(text, table->Hash(text), false);
}

void ReleaseSymbol(uint32_t word) {
  oSymbolTable* table = oSymbolTable::Global();
  if (table != nullptr) table->Release(static_cast<uint16_t>(word & 0xFFFFu));
}

// Under the materials lock.
void ReleasePasses(FragmentMaterial* r) {
  if (FragmentMaterialPasses* passes = r->passEffects.Get()) {
    for (uint32_t i = 0; i < passes->count; ++i) {
      FragmentMaterialPass& pair = passes->Pairs()[i];
      // Effect and instance each own a reference even when they are the same object, so both are
      // released.
      if (pair.effect != nullptr) pair.effect->Release();
      if (pair.instance != nullptr) pair.instance->Release();
    }
    if (ResourceArena* arena = ResourceArena::Get()) arena->Free(passes);
  }
  // A null table is what makes the next GetPassInstance or GetPassEffect build a new one.
  r->passEffects = nullptr;
}

// A name offset must start a NUL-terminated text inside the names block.
bool NameInBlock(uint32_t offset, const char* names, uint64_t namesBytes) {
  // The range test comes first, so the subtraction cannot wrap and the search stays inside the
  // block.
  return offset < namesBytes && std::memchr(names + offset, '\0', namesBytes - offset) != nullptr;
}

// Writes a parameter of a clone, making the clone on the first write; false
// when no clone can be had (the pass's writes are skipped).
bool EnsureClone(o3dxEffect* effect, o3dxEffect** working) {
  // The working pointer starts out equal to the effect; once they differ the clone exists and
  // later writes reuse it.
  if (*working != effect) return true;
  o3dxEffect* clone = o3dxEffect::Clone(effect);
  if (clone == nullptr) return false;
  *working = clone;
  return true;
}

// The texture an import slot names: a texture resource's data begins with
// the slot of its texture's outside-object cell.
o3dTexture* TextureOfResource(const void* data) {
  // The four bytes must lie inside the arena before they are read, and the number found there must
  // be a cell before it is followed. Any doubt gives null, which BuildPassEffects replaces with a
  // constant-colour texture.
  ResourceArena* arena = ResourceArena::Get();
  if (data == nullptr || arena == nullptr || !arena->Contains(data, 4)) return nullptr;
  uint32_t cell;
  std::memcpy(&cell, data, 4);
  if (cell == 0 || !arena->IsCell(cell)) return nullptr;
  return static_cast<OutsideCell<o3dTexture>*>(arena->PointerAt(cell))->object;
}

// The loader of one material item: its one load step carries the names
// block.
class FragmentMaterialLoader : public ResourceHandler {
 public:
  FragmentMaterialLoader(ResourceLoadInfo* info, FragmentMaterial* record) : info_(info), record_(record) {}
  ~FragmentMaterialLoader() override { FreeNames(); }

  bool AllocateStep(uint32_t, uint32_t) override { return true; }
  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t) override {
    // Drops the buffer of an earlier read, so a repeated step does not leak it.
    FreeNames();
    if (record_ == nullptr) return Refuse("no record");
    // One byte more, always NUL, so a text at the end stays inside.
    names_ = new (std::nothrow) char[uint64_t{byteCount} + 1];
    if (names_ == nullptr) return Refuse("no memory for the names");
    // The count leaves out the added NUL, so Check wants each name's own NUL among the bytes read:
    // with the four bytes a, b, NUL, c, a name at offset 3 is refused.
    namesBytes_ = byteCount;
    names_[byteCount] = '\0';
    if (!reader.Read(names_, byteCount)) return Refuse("short names block");
    // Answers Check's questions from the load in progress: how many bytes remain in the block from
    // an offset, and whether a texture import fills a slot.
    class LoadBlocks : public FragmentMaterial::Blocks {
     public:
      explicit LoadBlocks(ResourceLoadInfo* info) : info_(info) {}
      uint64_t BytesFrom(uint32_t offset) const override {
        if (info_ == nullptr || offset == 0) return 0;
        const ResourceLoadInfo::BlockSpan span = info_->FindBlock(offset);
        // Room left up to the block's end: for a block at 1000 with 200 bytes, offset 1050 leaves
        // 150. Zero means no room, so a loader created without load info has its record refused.
        return span.size == 0 ? 0 : uint64_t{span.start} + span.size - offset;
      }
      bool IsTextureImport(uint32_t slot) const override {
        if (info_ == nullptr) return false;
        const PackedResourceFile& file = info_->File();
        ResourceArena* arena = ResourceArena::Get();
        for (const ResourceImportRecord& r : file.Imports()) {
          uint32_t stream = 0, local = 0;
          if (!file.StreamOfGlobalBlock(r.blockIndex, &stream, &local)) continue;
          StreamLoadState* s = info_->Stream(stream);
          if (s == nullptr || local >= s->blockMemory.size() || s->blockMemory[local] == nullptr) continue;
          // The import's block and offset are turned into an arena offset, the same measure as the
          // slot, before the two are compared. Imports whose block is not in memory were passed
          // over above.
          if (uint64_t{arena->OffsetOf(s->blockMemory[local])} + r.blockOffset != slot) continue;
          const char* name = file.String(r.nameOffset);
          const char* colon = std::strrchr(name, ':');
          // The resource type is the text after the last colon, in either case: "rock:TEX" counts
          // as a texture. A match on the slot with another type does not end the search.
          if (colon != nullptr && strcasecmp(colon + 1, "tex") == 0) return true;
        }
        return false;
      }

     private:
      ResourceLoadInfo* info_;
    };
    std::string error;
    // Runs before anything in the record is rewritten. A failure ends the load step here, before
    // checked_ is set, and FinaliseStep calls Fixup only when it is.
    if (!FragmentMaterial::Check(record_, LoadBlocks(info_), names_, namesBytes_, &error)) return Refuse(error);
    checked_ = true;
    return true;
  }
  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t argument, SymbolRecord*, uint32_t) override { FinaliseStep(argument); }
  void FinaliseStep(uint32_t) override {
    if (checked_ && names_ != nullptr) FragmentMaterial::Fixup(record_, names_);
    checked_ = false;
    // Fixup keeps symbol numbers, not pointers into the names, so the buffer can go as soon as it
    // returns.
    FreeNames();
  }
  // Also fine for a record that was refused: Unload leaves alone what Fixup never entered in the
  // set.
  void UnloadStep(uint32_t) override { FragmentMaterial::Unload(record_); }
  uint32_t SymbolPass() override { return 0; }

 private:
  bool Refuse(const std::string& why) {
    o3dLog("FragmentMaterial: load refused: %s\n", why.c_str());
    return false;
  }
  void FreeNames() {
    delete[] names_;
    names_ = nullptr;
    namesBytes_ = 0;
  }

  ResourceLoadInfo* info_;
  FragmentMaterial* record_;
  char* names_ = nullptr;
  uint64_t namesBytes_ = 0;
  bool checked_ = false;
};

}  // namespace

oCriticalSection& MaterialLock() { return gMaterialLock; }

// Size in bytes of each value type. Type 4 is the sixteen floats BuildPassEffects writes as rows,
// type 5 the integer GetIntParameter reads. Zero marks an unknown type, which Check refuses.
uint32_t FragmentMaterial::ValueBytes(uint32_t type) {
  static const uint32_t kBytes[kValueTypes] = {4, 8, 12, 16, 64, 4, 4};
  return type < kValueTypes ? kBytes[type] : 0;
}

// Only reads the record, and in an order that matters: the record must fit its block before its
// fields are used, and each array must fit before its entries are. Fixup, Texture and
// BuildPassEffects later follow these offsets without testing them again. Sums and products are
// made in 64 bits, so large counts and offsets are caught instead of wrapping.
bool FragmentMaterial::Check(const FragmentMaterial* r, const Blocks& blocks, const char* names, uint64_t namesBytes,
                             std::string* error) {
  ResourceArena* arena = ResourceArena::Get();
  if (r == nullptr || arena == nullptr) return Fail(error, "no record");
  if (blocks.BytesFrom(arena->OffsetOf(r)) < sizeof(FragmentMaterial)) return Fail(error, "record outside its block");
  if (names == nullptr || !NameInBlock(0, names, namesBytes)) return Fail(error, "no effect name");
  // The block opens with the effect name, its NUL, then the technique name: for "fx" the technique
  // starts at 3. The test above has shown that strlen stops inside the block.
  const uint64_t techniqueAt = std::strlen(names) + 1;
  if (techniqueAt > namesBytes || !NameInBlock(static_cast<uint32_t>(techniqueAt), names, namesBytes)) {
    return Fail(error, "no technique name");
  }
  // An empty array passes whatever its offset; one with entries needs a non-zero offset and room
  // for all of them.
  auto arrayFits = [&](uint32_t offset, uint64_t count, uint64_t size) {
    return count == 0 || (offset != 0 && blocks.BytesFrom(offset) >= count * size);
  };
  if (!arrayFits(r->textureParams.Offset(), r->textureParamCount, sizeof(FragmentMaterialTextureParam))) {
    return Fail(error, "texture parameters outside their block (count " + std::to_string(r->textureParamCount) + ")");
  }
  if (!arrayFits(r->valueParams.Offset(), r->valueParamCount, sizeof(FragmentMaterialValueParam))) {
    return Fail(error, "value parameters outside their block (count " + std::to_string(r->valueParamCount) + ")");
  }
  for (uint32_t i = 0; i < r->textureParamCount; ++i) {
    const FragmentMaterialTextureParam& p = r->textureParams.Get()[i];
    if (!NameInBlock(p.name, names, namesBytes)) {
      return Fail(error, "texture parameter " + std::to_string(i) + ": name offset outside the names");
    }
    // For other kinds the value is a colour, not an index, so there is no slot to test.
    if (p.kind != FragmentMaterialTextureParam::kOwnTexture) continue;
    // Slots are four bytes each: with the array at 4096, texture 3 has its slot at 4108.
    const uint64_t slot = uint64_t{r->textures.Offset()} + 4ull * p.value;
    if (r->textures.IsNull() || slot > 0xFFFFFFFFull || blocks.BytesFrom(static_cast<uint32_t>(slot)) < 4) {
      return Fail(error, "texture parameter " + std::to_string(i) + ": texture " + std::to_string(p.value) +
                             " outside the texture array");
    }
    uint32_t held;
    std::memcpy(&held, arena->PointerAt(static_cast<uint32_t>(slot)), 4);
    // An empty slot is allowed, as BuildPassEffects then uses the missing-texture colour. A filled
    // one must be a texture import, because Texture later follows it as texture data.
    if (held != 0 && !blocks.IsTextureImport(static_cast<uint32_t>(slot))) {
      return Fail(error, "texture " + std::to_string(p.value) + " is not a texture import");
    }
  }
  uint64_t valuesEnd = 0;
  for (uint32_t i = 0; i < r->valueParamCount; ++i) {
    const FragmentMaterialValueParam& p = r->valueParams.Get()[i];
    if (!NameInBlock(p.name, names, namesBytes)) {
      return Fail(error, "value parameter " + std::to_string(i) + ": name offset outside the names");
    }
    const uint32_t bytes = ValueBytes(p.type);
    if (bytes == 0)
      return Fail(error, "value parameter " + std::to_string(i) + ": unknown type " + std::to_string(p.type));
    const uint64_t at = uint64_t{r->values.Offset()} + p.valueOffset;
    if (r->values.IsNull() || at > 0xFFFFFFFFull || blocks.BytesFrom(static_cast<uint32_t>(at)) < bytes) {
      return Fail(error, "value parameter " + std::to_string(i) + ": value outside the values block");
    }
    // Tracks the end of the furthest value, since the record stores no size for the block: a type
    // 4 value at offset 16 ends at 16 + 64 = 80.
    if (uint64_t{p.valueOffset} + bytes > valuesEnd) valuesEnd = uint64_t{p.valueOffset} + bytes;
  }
  // Fix-up rewrites the name words in place: the record, its parameter
  // arrays, the texture slots in use and the values must not share bytes.
  uint64_t slotsEnd = 0;
  for (uint32_t i = 0; i < r->textureParamCount; ++i) {
    const FragmentMaterialTextureParam& p = r->textureParams.Get()[i];
    // The same for the slots: texture 3 as the highest index in use means 16 bytes.
    if (p.kind == FragmentMaterialTextureParam::kOwnTexture && 4ull * p.value + 4 > slotsEnd)
      slotsEnd = 4ull * p.value + 4;
  }
  struct Span {
    uint64_t start;
    uint64_t bytes;
    const char* what;
  } spans[] = {
      {arena->OffsetOf(r), sizeof(FragmentMaterial), "record"},
      {r->textureParams.Offset(), uint64_t{r->textureParamCount} * sizeof(FragmentMaterialTextureParam),
       "texture parameters"},
      {r->valueParams.Offset(), uint64_t{r->valueParamCount} * sizeof(FragmentMaterialValueParam), "value parameters"},
      {r->textures.Offset(), slotsEnd, "texture slots"},
      {r->values.Offset(), valuesEnd, "values"},
  };
  for (size_t a = 0; a < 5; ++a) {
    for (size_t b = a + 1; b < 5; ++b) {
      // An empty span takes no bytes, so its offset may lie anywhere.
      if (spans[a].bytes == 0 || spans[b].bytes == 0) continue;
      // The ends are exclusive, so spans that only touch pass: 100 to 148 and 148 to 180 share
      // nothing.
      if (spans[a].start < spans[b].start + spans[b].bytes && spans[b].start < spans[a].start + spans[a].bytes) {
        return Fail(error, std::string(spans[a].what) + " and " + spans[b].what + " share bytes");
      }
    }
  }
  return true;
}

// Needs a record that passed Check with these same names. Each name word is read as an offset and
// overwritten with its symbol, so this may run only once per load; a second run would take symbols
// for offsets.
void FragmentMaterial::Fixup(FragmentMaterial* r, const char* names) {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  r->effectName = InternText(names);
  r->techniqueName = InternText(names + std::strlen(names) + 1);
  for (uint32_t i = 0; i < r->textureParamCount; ++i) {
    FragmentMaterialTextureParam& p = r->textureParams.Get()[i];
    p.name = InternText(names + p.name);
  }
  for (uint32_t i = 0; i < r->valueParamCount; ++i) {
    FragmentMaterialValueParam& p = r->valueParams.Get()[i];
    p.name = InternText(names + p.name);
  }
  // Whatever the loaded data held here is not a table from the arena, and ReleasePasses must not
  // see it as one.
  r->passEffects = nullptr;
  // Comes last and under the lock, so whoever finds the record in the set finds it finished.
  gLoadedRecords.insert(r);
}

// Undoes Fixup: out of the set first, then out of the manager's caches, then the symbols and pass
// effects are released. The words are zeroed, so no released symbol stays in the record.
void FragmentMaterial::Unload(FragmentMaterial* r) {
  if (r == nullptr) return;
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  if (gLoadedRecords.erase(r) == 0) return;  // never fixed up
  // The last record gives the table's memory back now: the heap it came
  // from is gone by the time static objects are destroyed.
  if (gLoadedRecords.empty()) std::unordered_set<const FragmentMaterial*>().swap(gLoadedRecords);
  oFragmentRenderManager* manager = GetFragmentRenderManager();
  if (manager != nullptr && manager->materialCaches != nullptr) manager->materialCaches->ForgetMaterial(r);
  ReleaseSymbol(r->effectName);
  ReleaseSymbol(r->techniqueName);
  r->effectName = r->techniqueName = 0;
  for (uint32_t i = 0; i < r->textureParamCount; ++i) {
    ReleaseSymbol(r->textureParams.Get()[i].name);
    r->textureParams.Get()[i].name = 0;
  }
  for (uint32_t i = 0; i < r->valueParamCount; ++i) {
    ReleaseSymbol(r->valueParams.Get()[i].name);
    r->valueParams.Get()[i].name = 0;
  }
  ReleasePasses(r);
}

// The records stay loaded and keep their symbols; only the pass tables go, and the next request
// for a pass builds them again. The cast is needed because the set holds pointers to const.
void FragmentMaterial::ReleaseAllPassEffects() {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  for (const FragmentMaterial* record : gLoadedRecords) ReleasePasses(const_cast<FragmentMaterial*>(record));
}

// Compares the address alone and never reads the record, so a pointer to an unloaded one can be
// asked about.
bool FragmentMaterial::IsLoaded(const FragmentMaterial* record) {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  return record != nullptr && gLoadedRecords.count(record) != 0;
}

const char* FragmentMaterial::EffectNameText() const { return SymbolText(effectName); }
const char* FragmentMaterial::TechniqueNameText() const { return SymbolText(techniqueName); }

// The index is not tested here. Check has vouched only for slots named by an own-texture
// parameter.
o3dTexture* FragmentMaterial::Texture(uint32_t n) const {
  const Ptr32<const uint8_t>* slots = textures.Get();
  return slots != nullptr ? TextureOfResource(slots[n].Get()) : nullptr;
}

// Takes the first type 5 value with this symbol; when there is none, the output is left untouched.
bool FragmentMaterial::GetIntParameter(uint16_t symbol, int32_t* out) const {
  for (uint32_t i = 0; i < valueParamCount; ++i) {
    const FragmentMaterialValueParam& p = valueParams.Get()[i];
    if (p.type != 5 || static_cast<uint16_t>(p.name & 0xFFFFu) != symbol) continue;
    std::memcpy(out, values.Get() + p.valueOffset, 4);
    return true;
  }
  return false;
}

// Gives each pass kind an effect and an instance. The instance is the effect itself when no
// material parameter applies to it, otherwise a clone carrying the material's values. An early
// return leaves the table null, so a later request tries again.
void FragmentMaterial::BuildPassEffects() {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  if (!passEffects.IsNull()) return;
  oFragmentRenderManager* manager = GetFragmentRenderManager();
  ResourceArena* arena = ResourceArena::Get();
  const int32_t capacity = GetRendererPassKindCapacity();
  if (manager == nullptr || arena == nullptr || capacity <= 0) return;
  const size_t bytes = sizeof(FragmentMaterialPasses) + sizeof(FragmentMaterialPass) * static_cast<size_t>(capacity);
  auto* passes = static_cast<FragmentMaterialPasses*>(arena->Allocate(bytes));
  if (passes == nullptr) return;
  // Zeroed pairs stand for passes without an effect. With a capacity of 32 and 20 pass kinds, the
  // last 12 stay that way; the getters return null for them and ReleasePasses steps over them.
  std::memset(passes, 0, bytes);
  passes->count = static_cast<uint32_t>(capacity);
  // Set before the loop, so a nested request that comes back to this record finds a table instead
  // of starting a second build.
  passEffects = passes;
  const char* effectText = EffectNameText();
  const uint32_t count = manager->passKindCount < passes->count ? manager->passKindCount : passes->count;
  for (uint32_t i = 0; i < count; ++i) {
    FragmentMaterialPass& pair = passes->Pairs()[i];
    bool takeOver = false;
    o3dxEffect* e =
        manager->shaderGlobals != nullptr ? manager->shaderGlobals->FindPassEffect(&takeOver, i, effectText) : nullptr;
    if (takeOver) {
      FragmentMaterial* other = manager->DefaultMaterial(1);
      // The default material lends its instance only if it is another record with another effect
      // name. Asking this record for its own instance would read a pair that is still empty.
      if (other != nullptr && other != this && (other->effectName & 0xFFFFu) != (effectName & 0xFFFFu)) {
        o3dxEffect* instance = other->GetPassInstance(i);
        if (instance != nullptr) {
          // One reference for each of the two pointers, as ReleasePasses releases both.
          instance->AddRef();
          instance->AddRef();
          pair.effect = pair.instance = instance;
        }
      }
      continue;
    }
    if (e == nullptr) continue;
    e->AddRef();
    pair.effect = e;
    o3dxEffect* w = e;
    bool skip = false;
    o3dxEffectSystem* system = e->Definition()->System();
    for (uint32_t t = 0; t < textureParamCount && !skip; ++t) {
      const FragmentMaterialTextureParam& p = textureParams.Get()[t];
      const o3dxEffectParam* param = e->FindParameter(SymbolText(p.name), false);
      // A parameter the effect lacks, or does not let materials set, is passed over without
      // costing a clone.
      if (param == nullptr || (param->flags & kMaterialSettable) == 0) continue;
      if (!EnsureClone(e, &w)) {
        // Cloning can fail only while w is still e, so a skipped pass ends with the unchanged
        // effect as its instance.
        skip = true;
        break;
      }
      o3dTexture* texture = nullptr;
      if (p.kind == FragmentMaterialTextureParam::kOwnTexture) {
        texture = Texture(p.value);
        if (texture == nullptr) texture = GetConstantColourTexture(kMissingTextureColour);
      } else {
        texture = GetConstantColourTexture(p.value);
      }
      if (system != nullptr && system->GlobalStorage() != nullptr) w->SetTexture(param, texture);
    }
    for (uint32_t v = 0; v < valueParamCount && !skip; ++v) {
      const FragmentMaterialValueParam& p = valueParams.Get()[v];
      const o3dxEffectParam* param = e->FindParameter(SymbolText(p.name), false);
      if (param == nullptr || (param->flags & kMaterialSettable) == 0) continue;
      if (!EnsureClone(e, &w)) {
        skip = true;
        break;
      }
      const uint8_t* value = values.Get() + p.valueOffset;
      // A matrix goes through a float array and is written row by row; the other types are sent as
      // raw bytes of their own size.
      if (p.type == 4) {
        float rows[16];
        std::memcpy(rows, value, sizeof(rows));
        w->SetRawVectors(param, rows);
      } else {
        w->SetBytes(param, value, ValueBytes(p.type));
      }
    }
    if (w == e) {
      // Nothing was written, so the pair shares the effect; the instance pointer still needs a
      // reference of its own.
      e->AddRef();
      pair.instance = e;
    } else {
      // The pair keeps what Intern returns, not necessarily w, so w must not be used after this.
      pair.instance = system != nullptr ? system->Intern(w) : w;
    }
  }
}

// The lock covers both the build and the read, so the table cannot be released in between. No
// reference is added for the caller. Null means the slot is out of range, the pass has no effect
// or the table could not be built.
o3dxEffect* FragmentMaterial::GetPassInstance(uint32_t slot) {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  if (passEffects.IsNull()) BuildPassEffects();
  FragmentMaterialPasses* passes = passEffects.Get();
  return passes != nullptr && slot < passes->count ? passes->Pairs()[slot].instance : nullptr;
}

o3dxEffect* FragmentMaterial::GetPassInstance(const PassKind* passKind) {
  return passKind != nullptr ? GetPassInstance(passKind->slot) : nullptr;
}

// Like GetPassInstance, but answers with the effect as found, without the material's values,
// except where the default material's instance was taken over for both.
o3dxEffect* FragmentMaterial::GetPassEffect(uint32_t slot) {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  if (passEffects.IsNull()) BuildPassEffects();
  FragmentMaterialPasses* passes = passEffects.Get();
  return passes != nullptr && slot < passes->count ? passes->Pairs()[slot].effect : nullptr;
}

// Creates a one-pixel texture on the first request for a colour and returns the same one
// afterwards. The caller gets no reference of its own. A missing device or failed creation is not
// remembered, so the next call tries again.
o3dTexture* GetConstantColourTexture(uint32_t colour) {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  const auto it = gConstantColours.find(colour);
  if (it != gConstantColours.end()) return it->second;
  oFragmentRenderManager* manager = GetFragmentRenderManager();
  o3dDevice* device =
      manager != nullptr && manager->effectSystem != nullptr ? manager->effectSystem->Device() : nullptr;
  if (device == nullptr) return nullptr;
  o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 1, 1, 1, 0);
  if (texture == nullptr) return nullptr;
  if (texture->EnsureResource()) {
    if (o3dSurface* level = texture->GetSurface(0, 0)) {
      const o3dLockedRect locked = level->Lock(nullptr, 2);
      if (locked.bits != nullptr) {
        std::memcpy(locked.bits, &colour, 4);
        level->Unlock();
      }
      level->Release();
    }
  }
  gConstantColours.emplace(colour, texture);
  return texture;
}

// Gives up the map's references and empties it, so a later request creates a new texture instead
// of returning a released one.
void ReleaseConstantColourTextures() {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  for (auto& [colour, texture] : gConstantColours) texture->Release();
  gConstantColours.clear();
}

// With qualify set, the type tag is added after a colon, so "rock" becomes "rock:" followed by
// kTag; without it the name must already be complete. A null name is taken as empty text.
FragmentMaterialHandle FragmentMaterialHandle::FromName(const char* name, ResourceObject* owner, bool qualify) {
  FragmentMaterialHandle handle;
  oStringA full(name != nullptr ? name : "");
  if (qualify) {
    full.AppendCString(":");
    full.AppendCString(FragmentMaterialType::kTag);
  }
  handle.ref_ = ResourceRef(full, owner);
  return handle;
}

FragmentMaterial* FragmentMaterialHandle::Data() const {
  oScopedLock<oCriticalSection> guard(gMaterialLock);
  return DataLocked();
}

// The caller must hold the materials lock, as Data does. A directly held record comes before the
// resource reference. Either way the pointer is only looked up in the set, not read, so a record
// not yet fixed up or already unloaded gives null.
FragmentMaterial* FragmentMaterialHandle::DataLocked() const {
  FragmentMaterial* record = record_;
  if (record == nullptr) {
    const uintptr_t address = ref_.DataAddress();
    if (address < 4) return nullptr;
    record = reinterpret_cast<FragmentMaterial*>(address);
  }
  return gLoadedRecords.count(record) != 0 ? record : nullptr;
}

ResourceHandler* FragmentMaterialType::Create(void* context, const char*, void* itemData) {
  return new FragmentMaterialLoader(static_cast<ResourceLoadInfo*>(context), static_cast<FragmentMaterial*>(itemData));
}

// Without a load context the loader cannot place the record in a block, so its ReadStep refuses
// the data.
ResourceHandler* FragmentMaterialType::Create(const char* itemName, void* itemData) {
  return Create(nullptr, itemName, itemData);
}

FragmentMaterialType* GetFragmentMaterialType() { return gType; }

// Registrations are counted: after two calls the type lasts until the second Unregister.
void RegisterFragmentMaterialType() {
  if (gTypeHolds++ == 0) gType = new FragmentMaterialType();
}

void UnregisterFragmentMaterialType() {
  // The test for zero comes first, so an extra call cannot wrap the unsigned count.
  if (gTypeHolds == 0 || --gTypeHolds != 0) return;
  delete gType;
  gType = nullptr;
}
