// LoadingScreenComponent: the scene shown while a location loads: the
// model of the player's ship type turning slowly 2 units in front of the
// "MainView" camera, with an outline model around it, seen through the
// camera object "LoadingScreenCamera". The model set is the data's entry
// named "LoadingScreen_" and the ship type (without regard to case), entry
// 0 without one; data without a whole entry keeps the object not ready,
// with the reason. Once the entry's item data is loaded, the ship model (the
// entry's model name) and the outline "EdgeDetectionPlane" are made from it
// (IModelService, "<name>:mdl2"), placed every frame and submitted, the
// outline first, to every view of the scene's render submission hub while
// the camera object exists; the last readiness phase destroys them.
//
// Data: the entry count (32-bit), the three spin rates in revolutions a
// minute (x, y, z), then the entries, each {item name (64 bytes, NUL
// ended), model name (64 bytes), scale (float)}. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

struct LoadingScreenEntry {
  char itemName[64] = {};
  char modelName[64] = {};
  float scale = 1.0f;
};

struct LoadingScreenHeader {
  uint32_t entryCount = 0;
  float spinRates[3] = {};
};

class IModelService;
class ISceneModel;

class LoadingScreenComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LoadingScreenComponent";
  static constexpr uint32_t kClassKey = 0x848FC236u;
  static constexpr const char* kEntryPrefix = "LoadingScreen_";
  static constexpr const char* kCameraPrototype = "LoadingScreenCamera";
  static constexpr const char* kOutlineModel = "EdgeDetectionPlane";
  static constexpr float kOutlineScale = 1.01f;
  static constexpr float kTilt = -0.4f;

  LoadingScreenComponent(GameObject* owner, const void* data);
  ~LoadingScreenComponent() override;

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The spin and placement updates (never done).
  bool SpinUpdate(float dt);
  bool PlaceUpdate(float dt);
  // The drawing: both models submitted to the view being drawn.
  bool Draw(const void* view);

  uint32_t ChosenEntry() const { return chosen_; }
  const GameObjectHandle& Camera() const { return camera_; }
  const oVector4& Angles() const { return angles_; }
  void SetAngles(const oVector4& angles) { angles_ = angles; }
  // The ship model's and the outline's transforms of the last placement.
  const oMatrix44& ShipTransform() const { return shipTransform_; }
  const oMatrix44& OutlineTransform() const { return outlineTransform_; }
  // The two models (null before the item's data is loaded, without a model
  // service, or headless).
  ISceneModel* ShipModel() const { return shipModel_; }
  ISceneModel* OutlineModel() const { return outlineModel_; }

  SubscriberSlot spinSlot_;
  SubscriberSlot placeSlot_;
  UpdateSlot drawSlot_;

 private:
  void ReadData();
  oStringA ShipTypeName() const;
  void MakeModels();
  void ReleaseModels();

  std::vector<LoadingScreenEntry> entries_;
  float rates_[3] = {};
  uint32_t chosen_ = 0;
  ItemHandle item_;
  ItemDataRef itemData_;
  GameObjectHandle camera_;
  oVector4 angles_ = oVector4::Zero();
  oMatrix44 shipTransform_ = oMatrix44::Identity();
  oMatrix44 outlineTransform_ = oMatrix44::Identity();
  IModelService* models_ = nullptr;
  ISceneModel* shipModel_ = nullptr;
  ISceneModel* outlineModel_ = nullptr;
  bool subscribed_ = false;
  bool drawing_ = false;
};
