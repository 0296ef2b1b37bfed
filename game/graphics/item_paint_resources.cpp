/*
 * Reads paint jobs and decals out of loaded item data, and looks up loaded textures by name.
 * ReadPaintJob and ReadDecal both go through the Read template, which finds the record in its
 * arena block and passes its offset, with a checker for that block, to PaintRecordReader. The
 * reader checks bounds before it touches memory, then copies the record into a definition. A
 * failed read returns false, leaves the caller's definition unchanged, and puts the cause in
 * refusal_, which is also logged.
 */
#include "game/graphics/item_paint_resources.h"

#include <cstring>
#include <type_traits>

#include "engine/objects/arena_record_finder.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_texture_manager.h"
#include "game/interfaces/paint_job_record.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace item_paint {

// Returns false in every case, so a caller can record its reason and fail in one statement; a null
// reason just drops the text.
bool Refuse(oStringA* reason, const oStringA& text) {
  if (reason != nullptr) *reason = text;
  return false;
}

// A texture name slot: empty when null; false when set but not ending
// inside its block.
bool TextureName(const ArenaItemChecker& checker, const Ptr32<const char>& slot, oStringA* out) {
  if (slot.IsNull()) {
    *out = oStringA();
    return true;
  }
  // Checked before the slot is read as a string, since building the string runs on to the
  // terminator, which could lie beyond the block.
  if (!checker.Text(slot.Offset())) return false;
  *out = oStringA(slot.Get());
  return true;
}

}  // namespace item_paint

bool PaintRecordReader::ReadPaintJob(const ArenaItemChecker& checker, uint32_t offset, const char* name,
                                     PaintJobDefinition* out, oStringA* reason) {
  if (name == nullptr) name = "";
  // This has to pass before the offset becomes a pointer. Lying inside the block is not enough: an
  // offset of 6 is refused because it is not a multiple of 4.
  if (!checker.Inside(offset, sizeof(PaintJobRecord), 4)) {
    return item_paint::Refuse(
        reason,
        oStringA::FromFormat("the %s '%s' does not lie wholly inside its block at a 4-byte boundary (%zu bytes)",
                             LiveryKinds::kPaintJobType, name, sizeof(PaintJobRecord)));
  }
  const auto* record = static_cast<const PaintJobRecord*>(ResourceArena::Get()->PointerAt(offset));
  // Filled as a local and assigned to the output only at the end, so a refused texture name leaves
  // no half-read job with the caller.
  PaintJobDefinition job;
  if (!item_paint::TextureName(checker, record->textureName, &job.textureName)) {
    return item_paint::Refuse(reason,
                              oStringA::FromFormat("the texture name of the %s '%s' does not end inside its block",
                                                   LiveryKinds::kPaintJobType, name));
  }
  for (int k = 0; k < 3; ++k) {
    const PaintKeyRecord& from = record->keys[k];
    PaintJobDefinition::PaintKey& to = job.keys[k];
    // Copy sizes come from the destination arrays, so the record's arrays must have the same
    // layout and be at least as long; a change to one side needs the other changed too.
    std::memcpy(to.baseColour, from.baseColour, sizeof to.baseColour);
    std::memcpy(to.specularScales, from.specularScales, sizeof to.specularScales);
    to.specularFlag = from.specularFlag;
    to.distanceField = from.distanceField;
    to.sharpen = from.sharpen;
  }
  std::memcpy(job.background.baseColour, record->background.baseColour, sizeof job.background.baseColour);
  std::memcpy(job.background.specularScales, record->background.specularScales, sizeof job.background.specularScales);
  job.background.flag = record->background.flag;
  // There are four decal keys against three paint keys, so the two loops cannot share a bound.
  for (int k = 0; k < 4; ++k) {
    const PaintDecalKeyRecord& from = record->decalKeys[k];
    PaintJobDefinition::DecalKey& to = job.decalKeys[k];
    std::memcpy(to.baseColour, from.baseColour, sizeof to.baseColour);
    std::memcpy(to.specularScales, from.specularScales, sizeof to.specularScales);
    to.flag = from.flag;
  }
  *out = job;
  return true;
}

bool PaintRecordReader::ReadDecal(const ArenaItemChecker& checker, uint32_t offset, const char* name,
                                  DecalDefinition* out, oStringA* reason) {
  if (name == nullptr) name = "";
  if (!checker.Inside(offset, sizeof(interfaces::DecalRecord), 4)) {
    return item_paint::Refuse(
        reason,
        oStringA::FromFormat("the %s '%s' does not lie wholly inside its block at a 4-byte boundary (%zu bytes)",
                             LiveryKinds::kDecalType, name, sizeof(interfaces::DecalRecord)));
  }
  const auto* record = static_cast<const interfaces::DecalRecord*>(ResourceArena::Get()->PointerAt(offset));
  // Also a local until every check has passed, as in ReadPaintJob.
  DecalDefinition decal;
  if (!item_paint::TextureName(checker, record->textureName, &decal.textureName)) {
    return item_paint::Refuse(reason,
                              oStringA::FromFormat("the texture name of the %s '%s' does not end inside its block",
                                                   LiveryKinds::kDecalType, name));
  }
  std::memcpy(decal.distanceField, record->distanceField, sizeof decal.distanceField);
  decal.further = record->further;
  std::memcpy(decal.sharpen, record->sharpen, sizeof decal.sharpen);
  decal.alpha = record->alpha;
  *out = decal;
  return true;
}

// The type name picks which record is searched for and Definition picks how it is read, so the two
// must describe the same kind; the wrappers below pair them.
template <class Definition>
bool ItemPaintResources::Read(const ItemDataRef& data, const char* typeName, Definition* out) {
  // Cleared at the start of each read, so after a success it is empty and never holds the cause of
  // an earlier failure.
  refusal_ = oStringA();
  if (!data.IsLoaded()) {
    refusal_ = oStringA::FromFormat("the data of '%s' is not loaded", data.GetDataPath().Text());
  } else {
    ArenaRecordFinder finder(typeName);
    // The finder is handed the data's resources and keeps what it matched; its offset, name and
    // checker are used only once Found() is not null.
    data.DeliverResources(&finder);
    if (finder.Found() == nullptr) {
      refusal_ = oStringA::FromFormat("the data of '%s' holds no %s", data.GetDataPath().Text(), typeName);
    } else {
      const ArenaItemChecker checker = finder.Checker();
      bool read;
      // The branch must be chosen at compile time: with a plain if, both calls would be compiled
      // for each Definition, and the output pointer would have the wrong type in one of them.
      if constexpr (std::is_same_v<Definition, PaintJobDefinition>) {
        read = PaintRecordReader::ReadPaintJob(checker, finder.Offset(), finder.Name().Text(), out, &refusal_);
      } else {
        read = PaintRecordReader::ReadDecal(checker, finder.Offset(), finder.Name().Text(), out, &refusal_);
      }
      if (read) return true;
    }
  }
  // Unloaded data, a missing record and a refused record all end up here, so each failed read is
  // logged once.
  ObjectLogFormat(1, "ItemPaintResources: %s", refusal_.Text());
  return false;
}

bool ItemPaintResources::ReadPaintJob(const ItemDataRef& data, PaintJobDefinition* out) {
  return Read(data, LiveryKinds::kPaintJobType, out);
}

bool ItemPaintResources::ReadDecal(const ItemDataRef& data, DecalDefinition* out) {
  return Read(data, LiveryKinds::kDecalType, out);
}

o3dTexture* ItemPaintResources::LoadedTexture(const oStringA& name) {
  ResourceManager* manager = ResourceManager::Get();
  if (name.IsEmpty() || textureScope_ == nullptr || manager == nullptr) return nullptr;
  // The resource is named by the texture name plus a suffix, so "stripes" is looked up as
  // "stripes:tex" within textureScope_.
  const ResourceRef ref(name + oStringA(":tex"), textureScope_);
  // The lock spans both the header lookup and the read of its texture. Nothing returns in between,
  // so a missing header still reaches the unlock and yields null.
  manager->PlainLock();
  const TextureResourceHeader* header = UICheckedTextureHeader(&ref);
  o3dTexture* texture = header != nullptr ? header->Texture() : nullptr;
  manager->PlainUnlock();
  return texture;
}
