// FragmentMaterial: the data of a "FragmentMaterial" resource (tag "fgm"):
// an effect name, a default technique name, texture parameters (a texture
// of the material's own or a constant colour) and value parameters, as the
// record lies in its packed file with its 32-bit slots; plus, per pass kind
// of the fragment render manager, the effect that draws the material in
// that pass and the instance filled with the material's parameters (built
// on first request into a side record in the resource arena, named by the
// record's passEffects slot).
//
// The record's load: the names block is read beside the record (the
// effect name, NUL, the technique name, NUL, then the parameter names at
// the offsets the records give), checked with the record, interned into
// symbols and freed; unload releases the symbols and the pass effects.
//
// Threads: loads and unloads run on the resource loader's thread under the
// resource lock; pass effects are built and read under the one materials
// lock (MaterialLock) from any thread that builds render items.
// Bad input: the record comes from a file. A count or array outside its
// block, a name offset outside the names block or without its NUL, a value
// offset plus its type's size outside the values' block, a texture number
// outside the texture array's block, a texture slot that is neither empty
// nor an import of a "tex" resource, a value type above 6, or a record,
// parameter array, texture slots or values sharing bytes with another (the
// fix-up rewrites names in place) fails the load with a note. Every index and slot is checked before it is read.
#pragma once

#include <cstdint>
#include <string>

#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_type_info.h"

class oCriticalSection;
class o3dTexture;
class o3dxEffect;
class PassKind;

struct FragmentMaterialTextureParam {
  static constexpr uint32_t kOwnTexture = 8;
  uint32_t name;  // names-block offset, after fix-up an oSymbol in the low 16 bits
  uint32_t kind;  // 8: texture number `value`; else constant colour `value` (ARGB)
  uint32_t value;
};
static_assert(sizeof(FragmentMaterialTextureParam) == 12);

struct FragmentMaterialValueParam {
  uint32_t name;  // as for textures
  uint32_t type;  // 0-3: 4-16 bytes, 4: four 16-byte rows, 5: int, 6: 32-bit value
  uint32_t valueOffset;
};
static_assert(sizeof(FragmentMaterialValueParam) == 12);

// One pass kind's pair: the library's pass effect and the instance the
// material draws with (each one reference).
struct FragmentMaterialPass {
  o3dxEffect* effect;
  o3dxEffect* instance;
};

// The native side record of a loaded material (in the resource arena). The
// pairs follow the count, aligned for their pointers: the count takes 8 bytes.
struct alignas(FragmentMaterialPass) FragmentMaterialPasses {
  uint32_t count;
  FragmentMaterialPass* Pairs() { return reinterpret_cast<FragmentMaterialPass*>(this + 1); }
};
static_assert(sizeof(FragmentMaterialPasses) == 8);

struct FragmentMaterial {
  static constexpr uint32_t kValueTypes = 7;
  static constexpr uint32_t kMissingTextureColour = 0xFF141414u;

  uint32_t textureParamCount;
  uint32_t valueParamCount;
  Ptr32<FragmentMaterialTextureParam> textureParams;
  Ptr32<FragmentMaterialValueParam> valueParams;
  Ptr32<Ptr32<const uint8_t>> textures;  // imports of "tex" resources, empty entries allowed
  Ptr32<uint8_t> values;
  Ptr32<FragmentMaterialPasses> passEffects;  // 0 until built
  uint32_t effectName;                        // oSymbol handle after fix-up
  uint32_t techniqueName;                     // oSymbol handle after fix-up

  // Bytes of a value of that type; 0 for an unknown type.
  static uint32_t ValueBytes(uint32_t type);

  // Where the record's arrays may lie: the bytes from an arena offset to
  // the end of the loaded block holding it (0 when none holds it), and
  // whether a slot is an import of a texture resource.
  class Blocks {
   public:
    virtual ~Blocks() = default;
    virtual uint64_t BytesFrom(uint32_t arenaOffset) const = 0;
    virtual bool IsTextureImport(uint32_t slotOffset) const = 0;
  };
  // Checks the record (before fix-up) against its blocks and names block.
  static bool Check(const FragmentMaterial* record, const Blocks& blocks, const char* names, uint64_t namesBytes,
                    std::string* error);
  // Interns the names of a checked record and clears passEffects.
  static void Fixup(FragmentMaterial* record, const char* names);
  // Releases the symbols and the pass effects (the record goes).
  static void Unload(FragmentMaterial* record);
  // Releases the pass effects of every loaded record (the renderer shuts
  // down before its effects go; the records stay loaded and build them
  // again under a new renderer).
  static void ReleaseAllPassEffects();
  // True between Fixup and Unload: only such records are materials.
  static bool IsLoaded(const FragmentMaterial* record);

  // The instance of a pass-kind slot, building the pass effects on first
  // request; null when the pass kind has none (no reference added).
  o3dxEffect* GetPassInstance(uint32_t passKindSlot);
  o3dxEffect* GetPassInstance(const PassKind* passKind);
  // The library's pass effect of a slot (built as above; no reference).
  o3dxEffect* GetPassEffect(uint32_t passKindSlot);
  // The value of the first type-5 value record with that name.
  bool GetIntParameter(uint16_t symbol, int32_t* out) const;
  // The texture of texture number n (null when empty or not loaded); n is
  // the value of a kind-8 texture record (checked at load).
  o3dTexture* Texture(uint32_t n) const;
  const char* EffectNameText() const;
  const char* TechniqueNameText() const;

  void BuildPassEffects();
};
static_assert(sizeof(FragmentMaterial) == 36);

// The materials lock: guards the pass effects, the manager's instance and
// variant caches, the layers' variant lists and the constant-colour cache.
// Recursive.
oCriticalSection& MaterialLock();

// The cached 1 x 1 texture of a colour (format 74), made on first request
// by the effect system's device; null without a device. No reference added.
o3dTexture* GetConstantColourTexture(uint32_t colour);
// Releases every cached constant-colour texture (renderer shutdown).
void ReleaseConstantColourTextures();

// A reference to a material: a resource ref ("name:fgm" when qualified) or
// a record in memory. Data() is the record, or null while not loaded.
class FragmentMaterialHandle {
 public:
  FragmentMaterialHandle() = default;
  explicit FragmentMaterialHandle(FragmentMaterial* record) : record_(record) {}
  FragmentMaterialHandle(const FragmentMaterialHandle&) = default;
  FragmentMaterialHandle& operator=(const FragmentMaterialHandle&) = default;

  // A handle over a ResourceRef to the "FragmentMaterial" resource; with
  // qualify the name is the type's qualified name (name + ":fgm").
  static FragmentMaterialHandle FromName(const char* name, ResourceObject* owner, bool qualify);

  FragmentMaterial* Data() const;
  // The same for a caller that holds MaterialLock.
  FragmentMaterial* DataLocked() const;
  ResourceRef& Ref() { return ref_; }
  const ResourceRef& Ref() const { return ref_; }

 private:
  ResourceRef ref_;
  FragmentMaterial* record_ = nullptr;
};

// The "FragmentMaterial" registration (group "OMNIX", tag "fgm", kind 3):
// one loader per item load step. Counted: RendererStartup registers it,
// RendererShutdown lets it go, and a process that loads materials before
// its renderer starts (the client's base overlay) holds one registration
// of its own; the type goes with the last.
class FragmentMaterialType : public ResourceTypeInfo {
 public:
  static constexpr const char* kGroup = "OMNIX";
  static constexpr const char* kTypeName = "FragmentMaterial";
  static constexpr const char* kTag = "fgm";
  static constexpr uint32_t kVersion = 3;

  FragmentMaterialType() : ResourceTypeInfo(kGroup, kTypeName, kVersion, kTag) {}
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(void* context, const char* itemName, void* itemData) override;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
};
// The registration (null while nobody holds one).
FragmentMaterialType* GetFragmentMaterialType();
void RegisterFragmentMaterialType();
void UnregisterFragmentMaterialType();
