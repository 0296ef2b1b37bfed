// Recording stand-ins for the transition scenes' model side: a model
// service whose instances record their world, parameter sources and views,
// and an item database of named items whose data units are loaded.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/interfaces/item_database.h"
#include "game/interfaces/scene_effects.h"
#include "src/core/maths/matrix.h"

namespace transition_test {

// Lets a scene run without real models or item data and keeps what it asked for so a test can read
// it back. RecordingModels builds one RecordedModel per request and passes it a pointer to its own
// submissions list, so the draw order across models lands in one place while each model keeps its
// own frame, sources and views. The service owns the models and they point back into it, so it
// must stay at one address for as long as they are used. NamedItems answers lookups by name with
// handles to entries it stores itself.
class RecordedModel final : public ISceneModel {
 public:
  RecordedModel(float ownScale, std::vector<const ISceneModel*>* log) : scale(ownScale), submissions(log) {}
  float GetScale() const override { return scale; }
  void SetWorld(const oMatrix44& frame) override {
    world = frame;
    ++placements;
  }
  void AddParameterSource(MaterialParameterSource* source) override { sources.push_back(source); }
  void RemoveParameterSource(MaterialParameterSource* source) override {
    // Drops every copy of the source, so one that was added twice is gone after a single removal;
    // an unknown source changes nothing.
    sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
  }
  void Submit(void* view) override {
    views.push_back(view);
    submissions->push_back(this);
  }

  float scale;
  std::vector<const ISceneModel*>* submissions;
  oMatrix44 world = oMatrix44::Identity();
  int placements = 0;
  std::vector<MaterialParameterSource*> sources;
  std::vector<void*> views;
};

class RecordingModels final : public IModelService {
 public:
  ISceneModel* CreateModelInstance(const ItemDataRef& data, const oStringA& name, const MaterialParamSet*) override {
    names.push_back(name.Text());
    loaded.push_back(data.IsLoaded());
    // The three lists grow together, one element per call, because Named uses an index in names to
    // pick from models. The scale is copied here, so setting it later affects only models made
    // afterwards.
    models.push_back(std::make_unique<RecordedModel>(scale, &submissions));
    return models.back().get();
  }
  // Only notes the pointer. The model stays owned by the models list, so its record can still be
  // read after the scene has let it go.
  void DestroyModelInstance(ISceneModel* model) override { destroyed.push_back(model); }
  // The model made under that name, null when none.
  RecordedModel* Named(const std::string& name) const {
    // The search runs from the oldest, so with a repeated name the first model made is returned.
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return models[i].get();
    }
    return nullptr;
  }
  bool Destroyed(const ISceneModel* model) const {
    return std::find(destroyed.begin(), destroyed.end(), model) != destroyed.end();
  }

  float scale = 1.0f;
  std::vector<std::string> names;
  std::vector<bool> loaded;
  std::vector<std::unique_ptr<RecordedModel>> models;
  std::vector<ISceneModel*> destroyed;
  // Every submission of every model, in order.
  std::vector<const ISceneModel*> submissions;
};

class LoadedUnit final : public ItemDataUnit {
 public:
  // Counting does nothing because the unit is a member of its Item and lives as long as the map
  // entry.
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return true; }
  const oStringA& DataPath() const override { return path; }

  oStringA path = oStringA("Win32/Items/Stand-in/Data");
};

class NamedItems final : public IItemDatabase {
 public:
  // An item of that name whose data is loaded.
  void Add(const std::string& name) {
    // Adding a name again refills the same item. A std::map does not move its elements, so the
    // pointer to the unit stays valid as more items are added.
    auto& item = items_[name];
    item.entry.name = oStringA(name.c_str());
    item.entry.key = ItemKeyOfName(name.c_str());
    item.entry.dataUnit = &item.unit;
  }

  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // Checked first, since the lookup builds a std::string from the pointer and that is undefined
    // for null.
    if (name == nullptr) return ItemHandle();
    auto found = items_.find(name);
    return found != items_.end() ? ItemHandle::FromEntry(&found->second.entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  struct Item {
    // Mutable so that the const lookup can hand out a handle to a non-const entry.
    mutable ItemEntry entry;
    LoadedUnit unit;
  };
  std::map<std::string, Item> items_;
};

}  // namespace transition_test
