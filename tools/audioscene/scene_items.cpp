/*
 * Compiles an audio data source, places its resources in the arena and hands them out as the
 * loaded data of one item; a second database builds an item definition by hand so that a sound
 * description can be reached through it. Load has to run before a consumer asks the item's unit
 * for its resources. Delivery passes bare pointers into the images, so the database must outlive
 * whoever uses them.
 */
#include "tools/audioscene/scene_items.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_visitor.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/scene_values.h"

SceneItems::SceneItems(const char* item) : item_(item) {
  unit_.path = oStringA(("Win32/Items/" + item_ + "/Data").c_str());
  entry_.name = oStringA(item);
  entry_.dataUnit = &unit_;
}

bool SceneItems::Load(const std::string& folder, const std::string& source,
                      const std::vector<std::pair<std::string, const ResourceTypeInfo*>>& kinds, std::string* error) {
  std::vector<AudioDataResource> resources;
  if (!scene_values::CompileSource(folder, source, &resources, error)) return false;
  for (const AudioDataResource& r : resources) {
    const ResourceTypeInfo* type = nullptr;
    // The search runs to the end, so if a type name is listed twice the last kind wins. A resource
    // of an unlisted type is skipped without an error.
    for (const auto& [name, kind] : kinds) {
      if (r.type == name) type = kind;
    }
    if (type == nullptr) continue;
    auto image = std::make_unique<ArenaImage>();
    if (!image->Place(r.block)) {
      *error = "no room in the resource arena";
      return false;
    }
    unit_.resources.push_back({r.name, type, std::move(image)});
  }
  if (unit_.resources.empty()) {
    std::string names;
    // Two kinds A and B read "no A or B resources in ...".
    for (const auto& [name, kind] : kinds) names += (names.empty() ? "" : " or ") + name;
    *error = "no " + names + " resources in " + source;
    return false;
  }
  return true;
}

ItemHandle SceneItems::FindItem(const char* name) const {
  // The null test comes first because comparing a std::string with a null pointer is undefined.
  return name != nullptr && item_ == name ? ItemHandle::FromEntry(&entry_) : ItemHandle();
}

void SceneItems::Unit::DeliverResources(ResourceVisitor* listener) const {
  for (const Resource& r : resources) listener->VisitResource(r.name.c_str(), "", r.image->Data(), r.type);
}

SceneSoundItems::SceneSoundItems(const char* name, const char* sound) : scope_(new Scope()) {
  ResourceArena* arena = ResourceArena::Get();
  entry_.name = oStringA(name);
  entry_.key = ItemKeyOfName(name);
  if (arena == nullptr) return;
  // The definition's record slots, word 19 pointing at the description.
  root_ = static_cast<uint32_t*>(arena->Allocate(4 * ItemEntry::kRecordSlots));
  description_ = static_cast<AudioDescription*>(arena->Allocate(sizeof(AudioDescription)));
  // Either allocation may have failed; the destructor frees whichever one succeeded.
  if (!IsMade()) return;
  std::memset(root_, 0, 4 * ItemEntry::kRecordSlots);
  *description_ = AudioDescription();
  description_->name = sound;
  root_[19] = arena->OffsetOf(description_);
  scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
  entry_.definition = ResourceRef(oStringA((std::string(name) + ":item").c_str()), scope_);
}

SceneSoundItems::~SceneSoundItems() {
  // The reference goes before its scope, and the arena blocks last, since the scope's entry holds
  // the address of root_.
  entry_.definition = ResourceRef();
  scope_->Release();
  if (ResourceArena* arena = ResourceArena::Get()) {
    if (description_ != nullptr) arena->Free(description_);
    if (root_ != nullptr) arena->Free(root_);
  }
}

ItemHandle SceneSoundItems::FindItemByKey(uint32_t key) const {
  return IsMade() && key == entry_.key ? ItemHandle::FromEntry(&entry_) : ItemHandle();
}
