#include "engine/objects/prototype_item.h"

#include <cstring>

#include "engine/objects/object_prototype.h"
#include "src/core/app/factory_registry.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"

ArenaBlockSpan FindLoadedBlock(const void* loadInfo, uint32_t arenaOffset) {
  const ResourceLoadInfo::BlockSpan span = static_cast<const ResourceLoadInfo*>(loadInfo)->FindBlock(arenaOffset);
  return {span.start, span.size};
}

bool ArenaItemChecker::Inside(uint32_t offset, uint64_t bytes, uint32_t alignment) const {
  if (offset == 0 || (alignment > 1 && offset % alignment != 0)) return false;
  const ArenaBlockSpan span = finder_(context_, offset);
  if (span.size == 0 || offset < span.start) return false;
  return uint64_t{offset} - span.start + bytes <= span.size;
}

bool ArenaItemChecker::Text(uint32_t offset) const {
  if (offset == 0) return false;
  const ArenaBlockSpan span = finder_(context_, offset);
  ResourceArena* arena = ResourceArena::Get();
  if (span.size == 0 || offset < span.start || arena == nullptr) return false;
  const uint32_t left = span.size - (offset - span.start);
  const void* text = arena->PointerAt(offset);
  return text != nullptr && std::memchr(text, 0, left) != nullptr;
}

namespace {

bool Refuse(oStringA* error, const oStringA& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

bool ValidatePrototypeItem(uint32_t arenaOffset, const ArenaItemChecker& checker, oStringA* error) {
  if (!checker.Inside(arenaOffset, sizeof(PrototypeItemData), 4)) {
    return Refuse(error, oStringA("the item does not lie wholly inside a loaded block"));
  }
  const auto* item = Ptr32<PrototypeItemData>::FromOffset(arenaOffset).Get();
  if (item->name.Offset() != 0 && !checker.Text(item->name.Offset())) {
    return Refuse(error, oStringA("the name does not end inside its block"));
  }
  if (item->componentCount != 0 &&
      !checker.Inside(item->components.Offset(), uint64_t{item->componentCount} * sizeof(PrototypeComponentData), 4)) {
    return Refuse(error, oStringA::FromFormat("%u components do not lie inside a loaded block", item->componentCount));
  }
  if (item->setupCount != 0 &&
      !checker.Inside(item->setups.Offset(), uint64_t{item->setupCount} * sizeof(PrototypeSetupData), 4)) {
    return Refuse(error, oStringA::FromFormat("%u set-up records do not lie inside a loaded block", item->setupCount));
  }
  for (uint32_t i = 0; i < item->componentCount; ++i) {
    const PrototypeComponentData& c = item->components.Get()[i];
    const uint32_t nameOffset = c.className.Offset();
    if (nameOffset != 0) {
      if (!checker.Text(nameOffset)) {
        return Refuse(error, oStringA::FromFormat("component %u: the class name does not end inside its block", i));
      }
      const uint32_t key = ClassKeyOf(c.className.Get());
      if (c.classKey != 0 && c.classKey != key) {
        return Refuse(error, oStringA::FromFormat("component %u: class name '%s' gives key 0x%08X, not 0x%08X", i,
                                                  c.className.Get(), key, c.classKey));
      }
    } else if (c.classKey == 0) {
      return Refuse(error, oStringA::FromFormat("component %u has neither a class key nor a class name", i));
    }
    if (c.data.Offset() == 0 ? c.dataBytes != 0 : !checker.Inside(c.data.Offset(), c.dataBytes, 1)) {
      return Refuse(error, oStringA::FromFormat("component %u: its %u data bytes do not lie inside a loaded block", i,
                                                c.dataBytes));
    }
  }
  for (uint32_t i = 0; i < item->setupCount; ++i) {
    const PrototypeSetupData& s = item->setups.Get()[i];
    if (s.record.Offset() == 0 ? s.bytes != 0 : !checker.Inside(s.record.Offset(), s.bytes, 1)) {
      return Refuse(error,
                    oStringA::FromFormat("set-up %u: its %u bytes do not lie inside a loaded block", i, s.bytes));
    }
  }
  return true;
}

std::unique_ptr<ObjectPrototype> MakePrototypeView(uint32_t arenaOffset, const char* fallbackName) {
  const auto* item = Ptr32<PrototypeItemData>::FromOffset(arenaOffset).Get();
  if (item == nullptr) return nullptr;
  const char* name = item->name.Get() != nullptr ? item->name.Get() : fallbackName;
  auto view = std::make_unique<ObjectPrototype>(oStringA(name != nullptr ? name : ""));
  view->SetRoleValues(item->roleForThird, item->roleOtherwise);
  for (uint32_t i = 0; i < item->componentCount; ++i) {
    const PrototypeComponentData& c = item->components.Get()[i];
    view->AddLoadedComponent(
        {c.classKey, c.className.Get() != nullptr ? oStringA(c.className.Get()) : oStringA(), c.data, c.dataBytes});
  }
  for (uint32_t i = 0; i < item->setupCount; ++i) {
    const PrototypeSetupData& s = item->setups.Get()[i];
    view->AddLoadedSetupRecord({s.typeKey, s.record, s.bytes});
  }
  return view;
}
