// The system map's model objects: the miniatures of belts, unknown planets
// and stations, the mission and stored-ship icons, and the scene's
// background, grid and cursor. Each names its model resource and has its
// scale and its transform (a miniature follows its node, an icon is placed
// by its node, the scene's models stand where their kind says). It draws
// nothing until its resource is loaded: the scene retries Load every frame
// until the instance is made. Rendering writes the instance's rows (the
// axes times the scale, the position's w 1) and submits it.
//
// SystemMapScene (ISystemMapScene), on the system map object, makes them
// from the "SystemMapResources" item's models, loads them each frame, draws
// them in every view, and projects the map's points with the main view.
//
// Threads: the frame thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/maps/system/system_map_resources.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class SubscriberHub;

namespace system_map {

// One drawable made from a model resource.
class IMapModelInstance {
 public:
  virtual ~IMapModelInstance() = default;
  // Rows 0-2 the axes (scale applied), row 3 the position (w 1).
  virtual void SetWorld(const oMatrix44& world) = 0;
  // Adds the instance to a view's render list.
  virtual void Submit(const void* view) = 0;
};

// Where model resources come from.
class IMapModelSource {
 public:
  // The resource exists (it may still be loading).
  virtual bool Exists(const oStringA& name) = 0;
  // Null while the resource is not loaded.
  virtual std::unique_ptr<IMapModelInstance> MakeInstance(const oStringA& name, float scale) = 0;

 protected:
  ~IMapModelSource() = default;
};

class MapModelList;

class MapModelObject final : public IMapModel {
 public:
  // The object of a kind: its name (a station's "<model>_Miniature" when
  // that resource exists), scale and placement; it joins the list.
  static std::unique_ptr<MapModelObject> Make(MapModelKind kind, const SystemMapNode* node, const oVector4& focus,
                                              IMapModelSource& source, MapModelList* list);
  ~MapModelObject() override;

  bool HasInstance() const override { return instance_ != nullptr; }
  void SetOwnTransform(const oMatrix44& transform) override { own_ = transform; }

  // Makes the instance once the resource is loaded; true once it exists.
  bool Load(IMapModelSource& source);
  // The node's transform (miniatures), the own one (icons) or the kind's
  // fixed one (background, grid, cursor).
  oMatrix44 Transform() const;
  float Scale() const { return scale_; }
  const oStringA& Name() const { return name_; }
  MapModelKind Kind() const { return kind_; }
  // Writes the instance's rows and submits it to the view; nothing without
  // an instance.
  void Render(const void* view);

 private:
  MapModelObject(MapModelKind kind, oStringA name, float scale, const SystemMapNode* node, const oMatrix44& fixed,
                 MapModelList* list);

  MapModelKind kind_;
  oStringA name_;
  float scale_;
  const SystemMapNode* node_;
  oMatrix44 fixed_;
  oMatrix44 own_ = oMatrix44::Identity();
  std::unique_ptr<IMapModelInstance> instance_;
  MapModelList* list_;
};

// The live model objects of a scene (they leave it when destroyed).
class MapModelList {
 public:
  void Add(MapModelObject* object) { objects_.push_back(object); }
  void Remove(MapModelObject* object);
  // Loads every object still without an instance.
  void Load(IMapModelSource& source);
  void Render(const void* view);
  const std::vector<MapModelObject*>& Objects() const { return objects_; }

 private:
  std::vector<MapModelObject*> objects_;
};

class SystemMapScene final : public ComponentBase, public ISystemMapScene, private IMapModelSource {
 public:
  static constexpr const char* kClassName = "SystemMapScene";

  SystemMapScene(GameObject* owner, const void* data);
  ~SystemMapScene() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ISystemMapScene.
  std::unique_ptr<IMapModel> CreateModel(MapModelKind kind, const SystemMapNode* node) override;
  bool ProjectToScreen(const oVector4& point, float& x, float& y) override;
  void SetExtent(const float min[2], const float max[2]) override;

  // The frame's loads, and the view pass's drawing.
  bool Update(float seconds);
  bool Render(const void* viewList);

  const MapModelList& Models() const { return models_; }

  SubscriberSlot slot_;
  SubscriberSlot renderSlot_;
  static const UpdatePass<SystemMapScene, &SystemMapScene::slot_, float, &SystemMapScene::Update> kPass;
  static const UpdatePass<SystemMapScene, &SystemMapScene::renderSlot_, const void*, &SystemMapScene::Render>
      kRenderPass;

 private:
  bool Exists(const oStringA& name) override;
  std::unique_ptr<IMapModelInstance> MakeInstance(const oStringA& name, float scale) override;
  void LookUpItem();

  MapModelList models_;
  ItemHandle item_;
  ItemDataRef itemData_;
  SubscriberHub* viewHub_ = nullptr;
  float extent_[4] = {};
};

}  // namespace system_map
