// An item database that knows one item, whose loaded data delivers the
// resources of an audio data source placed in the resource arena: for the
// components that load their data through the item database (the music
// engine, the ship voice). SceneSoundItems: a database that knows one item
// by its key, whose definition's audio word names a sound description (a
// transmitter's).
//
// Single-threaded; the arena must be up while the resources live.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/audio/audio_component.h"
#include "game/interfaces/item_database.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tools/standin_galaxy/arena_image.h"

class ResourceTypeInfo;

class SceneItems final : public IItemDatabase {
 public:
  explicit SceneItems(const char* item);

  // The resources of the source (a file name of `folder`, no path) whose
  // types are among `kinds` ({"Project:<kind>:<tag>", type}), each placed in
  // the arena; false with a reason when the source cannot be read or
  // written, or holds none of them.
  bool Load(const std::string& folder, const std::string& source,
            const std::vector<std::pair<std::string, const ResourceTypeInfo*>>& kinds, std::string* error);

  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override;
  std::vector<ItemEntry*> Entries() const override { return {&entry_}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  class Unit final : public ItemDataUnit {
   public:
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return true; }
    const oStringA& DataPath() const override { return path; }
    void DeliverResources(ResourceVisitor* listener) const override;

    struct Resource {
      std::string name;
      const ResourceTypeInfo* type;
      std::unique_ptr<ArenaImage> image;
    };
    std::vector<Resource> resources;
    oStringA path;
  };

  std::string item_;
  Unit unit_;
  mutable ItemEntry entry_;
};

class SceneSoundItems final : public IItemDatabase {
 public:
  // The item `name` whose sound description is named `sound` (the names
  // must outlive the database); the arena must be up.
  SceneSoundItems(const char* name, const char* sound);
  ~SceneSoundItems();
  SceneSoundItems(const SceneSoundItems&) = delete;
  SceneSoundItems& operator=(const SceneSoundItems&) = delete;

  uint32_t Key() const { return entry_.key; }
  // False when the arena had no room.
  bool IsMade() const { return root_ != nullptr && description_ != nullptr; }

  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override;
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char*) const override { return ItemHandle(); }
  std::vector<ItemEntry*> Entries() const override { return {&entry_}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  struct Scope final : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  mutable ItemEntry entry_;
  uint32_t* root_ = nullptr;
  AudioDescription* description_ = nullptr;
};
