// HyperspaceSensorsComponent (key 0x612C5EC3): the hyperspace ship's
// sensors. In hyperspace there is nothing to detect, so its contact list
// is the contact container built empty: no contacts, no target, no counts.
// The cockpit can still place, show and range its radar display, which the
// component animates and draws from the real ship's radar item.
//
// Each frame (list 17 of the frame update): the display's animation step,
// then its placement. While stereo output is active the display rides the
// ship (ship placement = the ship-space matrix x the location's current
// transform); otherwise it is placed in the view of the "Location" camera
// stack (view placement = the camera-space matrix x the inverse of the
// stack's camera matrix), and left as it is when there is no such stack.
// Then the tint is copied into the display. The view link (GamePhaseHubG)
// hands the display to every view that belongs to the ship while it is
// visible.
//
// Start-up: the item named by the prototype data must have its data loaded
// ("Waiting for ItemData ..."); an item the database does not hold keeps
// the component waiting. Activation attaches the display to the radar
// display renderer the scene's services give (ISceneServices, as for the
// ship's own contact list; a renderer made later takes it at the next
// frame) and sets its three range vectors to (500, 0, 0, 0).
//
// Prototype data: HyperspaceSensorsDefinition. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/radar/radar_display_source.h"
#include "game/radar/sensor_contact_maps.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/ptr32.h"

class ICameraStackService;
class IStereoDisplayService;
class ILocation;
class ISceneServices;
class RadarDisplayRenderer;

struct HyperspaceSensorsDefinition {
  uint32_t classKey;
  uint32_t reserved;
  Ptr32<const char> radarItem;
  float colour[4];  // the display's colour (r, g, b; a is not drawn)
};
static_assert(sizeof(HyperspaceSensorsDefinition) == 28);

class HyperspaceSensorsComponent final : public ComponentBase, public ISensorContacts {
 public:
  static constexpr const char* kClassName = "HyperspaceSensorsComponent";
  static constexpr uint32_t kClassKey = 0x612C5EC3u;
  static constexpr int32_t kFrameList = 17;
  static constexpr const char* kCameraStack = "Location";
  static constexpr float kRangeVector = 500.0f;

  // What the component otherwise looks up (tests).
  struct Services {
    IItemDatabase* items = nullptr;
    ISceneServices* scene = nullptr;
    IStereoDisplayService* stereo = nullptr;
    ICameraStackService* cameras = nullptr;
    ILocation* location = nullptr;
  };

  HyperspaceSensorsComponent(GameObject* owner, const void* data);
  ~HyperspaceSensorsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Looks the services up, finds the radar item and takes its data.
  void OnAttached() override;
  void UseServices(const Services& services);
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ISensorContacts: the empty contact set.
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &maps_.contactMap; }
  const RadarContactMap* GetShipContactMap() const override { return &maps_.shipContacts; }
  // The placement: the tint, the camera-space and the ship-space matrix.
  void SetDisplayFrame(const oVector4& tint, const oMatrix44& cameraSpace, const oMatrix44& shipSpace) override;
  void SetDisplayEnabled(bool visible) override { visible_ = visible; }
  // The radar range, kept by the display.
  void SetDisplaySizeScale(float range) override { display_.sizeScale = range; }
  float GetDisplaySizeScale() const override { return display_.sizeScale; }
  oVector4 GetPulsePhase() const override { return display_.pulsePhase; }

  // The frame update; stays subscribed.
  bool Update(float dt);
  // The view link (a FrameViewList); stays subscribed.
  bool LinkDisplay(const void* viewList);

  RadarDisplaySource& Display() { return display_; }
  const ItemHandle& RadarItem() const { return item_; }
  bool Visible() const { return visible_; }
  const RadarDisplayRenderer* AttachedRenderer() const { return attachedTo_; }

  SubscriberSlot frameSlot_;
  UpdateSlot linkSlot_;

 private:
  void ReadDefinition();
  RadarDisplayRenderer* CurrentRenderer() const;
  void AttachDisplay();
  void DetachDisplay();

  SensorContactMaps maps_;
  Services services_;
  ItemHandle item_;
  ItemDataRef itemData_;
  bool visible_ = true;
  RadarDisplaySource display_;
  oMatrix44 cameraSpace_ = oMatrix44::Identity();
  oMatrix44 shipSpace_ = oMatrix44::Identity();
  oVector4 tint_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  RadarDisplayRenderer* attachedTo_ = nullptr;
  bool frameSubscribed_ = false;
};

// The view placement: P x the inverse of the rigid camera matrix C (rows
// 0-2 of P turned by C's transposed rotation; the translation row is P's
// less C's, turned the same way).
oMatrix44 PlaceInCameraView(const oMatrix44& cameraSpace, const oMatrix44& camera);
