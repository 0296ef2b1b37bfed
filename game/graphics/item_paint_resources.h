// ItemPaintResources: the paint node's view of the loaded item data
// (ShipPaintResources) over the item database's data units. A paint job
// item's data holds one "PaintJob" record, a decal item's data one
// "CustomisationDecal" record (layouts in game/interfaces/paint_job_record.h);
// the first record of the kind the unit delivers is read. Texture names
// resolve as "<name>:tex" in the texture scope given at construction.
//
// Bad input: every record is checked before it is read: it lies wholly
// inside its loaded block at a 4-byte boundary and its texture name, when
// set, ends inside that block. A refused record reads as no definition; the
// reason is logged and kept (LastRefusal). A texture resource that does not
// check reads as not loaded.
//
// Threads: the owning component's thread (the data visit takes the
// resource lock).
#pragma once

#include <cstdint>

#include "engine/objects/prototype_item.h"
#include "game/graphics/ship_paint_params.h"
#include "src/core/text/string.h"

class ResourceObject;

namespace PaintRecordReader {
// The record at an arena offset as the checker's blocks bound it; false
// with the reason (the record named by `name`) when it does not check.
bool ReadPaintJob(const ArenaItemChecker& checker, uint32_t offset, const char* name, PaintJobDefinition* out,
                  oStringA* reason);
bool ReadDecal(const ArenaItemChecker& checker, uint32_t offset, const char* name, DecalDefinition* out,
               oStringA* reason);
}  // namespace PaintRecordReader

class ItemPaintResources final : public ShipPaintResources {
 public:
  // Neither pointer is owned; either may be null (no textures resolve, no
  // default texture).
  ItemPaintResources(ResourceObject* textureScope, o3dTexture* defaultTexture)
      : textureScope_(textureScope), defaultTexture_(defaultTexture) {}
  ~ItemPaintResources() = default;

  bool ReadPaintJob(const ItemDataRef& data, PaintJobDefinition* out) override;
  bool ReadDecal(const ItemDataRef& data, DecalDefinition* out) override;
  o3dTexture* DefaultTexture() override { return defaultTexture_; }
  o3dTexture* LoadedTexture(const oStringA& name) override;

  // Why the last read gave no definition (empty after a read that did).
  const oStringA& LastRefusal() const { return refusal_; }

 private:
  // Finds the first record of the kind in the unit's data and reads it.
  template <class Definition>
  bool Read(const ItemDataRef& data, const char* typeName, Definition* out);

  ResourceObject* textureScope_;
  o3dTexture* defaultTexture_;
  oStringA refusal_;
};
