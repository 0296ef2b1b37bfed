// SensorContactsComponent (class key 0xd10494a4): the contact list of a
// ship with sensors, offered as ISensorContacts.
//
// Once a frame (GamePhaseHubC, the contact update) the list runs a contact
// cycle over the ship's sensor sources (sensor_contact_maps.h): sources
// that are gone, not yet going live or lack ISensorSource are skipped; the
// weapons target of ITargeting is held on the list while it fades; after a
// cycle the named flag "Warning_IncomingMissile" of the ship says whether a
// hostile missile or drone targets the ship or one of its modules.
//
// The selected target is a replicated handle (read through the checked
// handle reader of replicated_values.h): set and cleared only through
// SetSelectedTarget, never by the list itself (readers apply the handle
// tests). Once the ship's authority has been checked, every activation
// pings every source at once and runs one cycle with a frame time of 0.
//
// The list also keeps the radar's range steps: activation chooses the
// cruise table when the ship offers ISupercruise, else the normal one, and
// selects its default step at once; on the local player's ship, each
// contact update then takes the pilot's range-up and range-down requests
// (in that order) as animated steps and tells the ship's
// CockpitAlertConditions of each step and of each finished change.
//
// On the local player's ship, a display update (RenderHandoverHub, once a
// frame, while the display is enabled and the ship is in its flight view)
// fills the radar display source (radar_display_update.h): the scale range
// (the current range, or in supercruise twice the weapons target's distance
// or the reach, smoothed), the source's values and transforms, in
// supercruise one entry per body of the star system the pilot may see
// (radar_bodies.h; the system the ship's location lies in, kept from
// activation, or from the first display update that finds it, until
// deactivation; a body's zone radius is the star system service's approach
// radius), then one entry per
// nearby rock and per contact (markers for weak ones); contacts that are
// invalid, the own ship or placed at a position that is not a number are
// left out.
//
// The display's item (the settings' display item at first, then whatever
// IRadarDisplayItem sets) lends the source its data scope as the resource
// context the display's textures are found in: a new item waits until its
// data has loaded, then the first display update takes it and attaches the
// source again with it.
//
// The display source is attached to the radar display renderer that the
// scene's services give (ISceneServices) once there is one, with the
// settings' size scale and luminance factor, and detached at deactivation;
// each frame the display link (GamePhaseHubG) submits it to every view
// that belongs to the ship while the display is enabled and the ship is in
// its flight view. The scene's view state places the display: with a zero
// flag word the main transform (frame A) is drawn, else (and without a
// view state) the alternate one, frame B in the cockpit frame.
//
// On the local player's ship the contact update writes, once a second at
// log level 2, "Radar: N contacts (h hostile), range R m" (contacts listed,
// hostile ships among them, the current range in whole metres).
//
// Prototype data: the contacts settings record (contacts_settings.h).
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

class RadarDisplayRenderer;

#include "engine/objects/component_base.h"
#include "engine/objects/random_service.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/radar_display_item.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/radar/contacts_settings.h"
#include "game/radar/radar_display_item.h"
#include "game/radar/radar_display_source.h"
#include "game/radar/radar_display_update.h"
#include "game/radar/radar_nearby.h"
#include "game/radar/radar_range.h"
#include "game/radar/sensor_contact_maps.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class SensorContactsComponent final : public ComponentBase, public ISensorContacts, public IRadarDisplayItem {
 public:
  static constexpr const char* kClassName = "SensorContactsComponent";
  static constexpr const char* kIncomingFlag = "Warning_IncomingMissile";
  static constexpr uint32_t kClassKey = 0xd10494a4u;
  static constexpr uint32_t kPoolElements = 32;
  // The value HoldContact passes to ITargeting::NotifyContactHeld.
  static constexpr int32_t kHeldNotifyValue = 3;

  SensorContactsComponent(GameObject* owner, const void* data);
  ~SensorContactsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  // The selected target replicates; an authority change resends it.
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAuthorityChanging(int32_t code) override;
  void OnAuthorityChecked() override { pingOnActivate_ = true; }

  // ISensorContacts.
  float GetSensorValue() const override { return sensorValue_; }
  void SetSensorValue(float value) override { sensorValue_ = value; }
  void AddSensorSource(const GameObjectHandle& source) override { sources_.push_back(source); }
  void RemoveSensorSource(const GameObjectHandle& source) override;
  bool SharesSelectedTarget(const GameObjectHandle& object) const override;

  // The nearest hostile ship of the radar contacts.
  bool FindNearestHostile(oVector4* position, oVector4* velocity, GameObjectHandle* handle, bool jitter) const override;
  // Lists the handle as held and tells the targeting.
  void HoldContact(const GameObjectHandle& handle) override;
  bool IsMissileIncoming() const override { return incomingFlag_ != nullptr && *incomingFlag_; }
  void DecoyIncomingMissiles(float probability) override;
  void SetSelectedTarget(const GameObjectHandle& target) override { selectedTarget_ = target; }
  GameObjectHandle GetSelectedTarget() const override { return selectedTarget_; }
  const RadarSettings* GetPrimarySourceSettings() const override;
  float SignalStrengthOf(const GameObjectHandle& target, float distance) const override;
  float SignalStrengthUnder(const GameObjectHandle& target, float distance, const float* referenceRange,
                            float exponent) const override;
  void ClearHostileShips() override { maps_.ClearHostileShips(); }
  const RadarContactMap* GetContactMap() const override { return &maps_.contactMap; }
  const RadarContactMap* GetShipContactMap() const override { return &maps_.shipContacts; }
  SensorContactCounts GetContactCounts() const override;
  ContactCategory ClassifyContact(const oVector4& offset, const RadarContact& value,
                                  const GameObjectHandle& handle) const override;
  void SetEcmJammed(bool jammed) override { ecmJammed_ = jammed; }
  void SetEcmRange(float range) override { ecmRange_ = range; }
  IGroupController* GetSelectedTargetGroup() const override;
  bool IsInSelectedTargetGroup(const GameObjectHandle& object) const override;
  void SetDisplayMode(int32_t mode) override { displayMode_ = mode; }
  int32_t GetDisplayMode() const override { return displayMode_; }
  void SetDisplayEnabled(bool enabled) override { displayEnabled_ = enabled; }
  void SelectRangeStep(uint32_t index, bool animate) override { range_.Select(index, animate); }
  int32_t GetRangeStepIndex() const override { return range_.Index(); }
  oVector4 GetRangeFraction() const override { return oVector4(range_.Fraction(), 0.0f, 0.0f, 0.0f); }
  oVector4 GetRangeTransition() const override {
    return range_.InTransition() ? oVector4(range_.Progress(), 0.0f, 0.0f, 0.0f) : oVector4::Zero();
  }
  void SetDisplayFrame(const oVector4& scalar, const oMatrix44& frameA, const oMatrix44& frameB) override;
  void ResetPlaneEffect() override;
  void SetDisplaySizeScale(float scale) override { display_.sizeScale = scale; }
  float GetDisplaySizeScale() const override { return display_.sizeScale; }
  oVector4 GetPulsePhase() const override { return display_.pulsePhase; }

  // IRadarDisplayItem.
  void SetDisplayItem(const ItemHandle& item) override { displayItem_.Set(item); }
  void SetDisplayItemById(uint32_t itemKey) override;
  const RadarDisplayItem& DisplayItem() const { return displayItem_; }

  // The contact update; stays subscribed.
  bool Update(float dt);
  // The display update of the local player's ship; stays subscribed.
  bool UpdateRadarDisplay(float dt);
  // The display link: the source to each view of the ship (a
  // FrameViewList); stays subscribed.
  bool LinkDisplay(const void* viewList);
  const RadarDisplayRenderer* AttachedRenderer() const { return attachedTo_; }
  // A frame-of-reference shift: the nearby list is rebuilt by the next
  // contact update; stays subscribed.
  bool OnFrameShift(const oMatrix44& shift);
  // The nearby rocks the display draws (from the list the contact update
  // keeps, in the ship's frame).
  std::vector<RadarNearbyRock>& NearbyRocks() { return nearbyRocks_; }
  const RadarNearbyList& NearbyObjects() const { return nearby_; }
  // The settings enable the nearby list and the star system scene was
  // there when the ship went live.
  bool NearbyEnabled() const { return nearbyEnabled_; }
  const RadarSymbolVariants& SymbolVariants() const { return symbolVariants_; }
  // The star system whose bodies the display shows in supercruise.
  const StarSystem* DisplaySystem() const { return system_.Get(); }
  // Of the last display update: contacts drawn as resolved symbols, and
  // ship contacts with their hardpoints deployed.
  uint32_t ShownContacts() const { return shownContacts_; }
  uint32_t ArmedShips() const { return armedShips_; }
  float ScaleRangeSmoothed() const { return scaleRangeSmoothed_; }
  static constexpr uint32_t kSummaryLogLevel = 2;
  // The once-a-second line of the local player's radar.
  static oStringA SummaryLine(uint32_t contacts, uint32_t hostile, float range);

  const SensorContactMaps& Maps() const { return maps_; }
  const std::vector<GameObjectHandle>& SensorSources() const { return sources_; }
  int32_t Placement() const { return settings_.placement; }
  const ContactsSettings& Settings() const { return settings_; }
  const RadarRangeSteps& RangeSteps() const { return range_; }
  bool InSupercruise() const { return inSupercruise_; }
  bool DisplayEnabled() const { return displayEnabled_; }
  const GameObjectHandle& OwnerPilot() const { return ownerHandle_; }
  const RadarDisplaySource& Display() const { return display_; }
  const oMatrix44& FrameA() const { return frameA_; }
  const oMatrix44& FrameB() const { return frameB_; }
  bool FrameASet() const { return frameASet_; }
  const oVector4& RadarScalarSource() const { return radarScalarSource_; }

 private:
  // The world the cycle asks, over the ship's objects.
  class ObjectWorld final : public IContactWorld {
   public:
    explicit ObjectWorld(const SensorContactsComponent* owner) : owner_(owner) {}
    bool IsValid(const GameObjectHandle& handle) const override { return handle.IsShutdownRT(); }
    float DistanceTo(const GameObjectHandle& handle) const override;
    bool RelationOf(const GameObjectHandle& handle, float* relation) const override;
    bool WeaponTargetOf(const GameObjectHandle& handle, GameObjectHandle* target) const override;
    GameObjectHandle ParentOf(const GameObjectHandle& handle) const override;
    bool LocationOf(const GameObjectHandle& handle, oVector4* position, oVector4* velocity) const override;
    float Uniform01() const override;
    bool MissileTargetOf(const GameObjectHandle& handle, GameObjectHandle* target) const override;
    void BreakLock(const GameObjectHandle& handle) const override;

   private:
    const SensorContactsComponent* owner_;
  };

  // The live sources (null for those skipped), in list order.
  const std::vector<ISensorSource*>& LiveSources() const;
  bool OwnPosition(oVector4* position) const;
  bool RunCycle(float dt);
  // The pilot's range requests and the range transition (contact update).
  void UpdateRange(float dt);
  bool IsLocalPlayerShip() const;
  // Attaches the source to the pipeline's radar display renderer when it
  // has one and the source is not attached to it yet; answers it.
  // The radar display renderer of the scene's services (null without).
  RadarDisplayRenderer* SceneRenderer() const;
  RadarDisplayRenderer* AttachDisplay();
  void DetachDisplay();
  // The display is drawn only in the flight view (1): 3 while docked.
  int32_t ViewMode() const;
  // The scale range of this frame and its mode.
  float DisplayScaleRange(const oMatrix44& own, int32_t* mode);
  // The contacts as the display takes them (holds the armed ships that
  // fire on the own ship).
  void GatherDisplayContacts(const oMatrix44& own);
  // The star system of the ship's location, when none is held yet.
  void KeepDisplaySystem();
  // The supercruise bodies' entries.
  void AddDisplayBodies(float scaleRange, int32_t mode);

  UpdateSlot slot_;
  UpdateSlot displaySlot_;
  UpdateSlot linkSlot_;
  UpdateSlot shiftSlot_;
  RadarDisplayRenderer* attachedTo_ = nullptr;
  ContactsSettings settings_;
  RadarRangeSteps range_;
  bool inSupercruise_ = false;
  int32_t displayMode_ = kRadarLinear;
  bool displayEnabled_ = false;
  GameObjectHandle ownerHandle_;
  RadarDisplaySource display_;
  RadarDisplayItem displayItem_;
  oMatrix44 frameA_ = oMatrix44::Identity();
  oMatrix44 frameB_ = oMatrix44::Identity();
  // Frame A is drawn only once a caller has given the display frames: until
  // then the display follows the cockpit (frame B x M), so it never sits at
  // the world origin.
  bool frameASet_ = false;
  oVector4 radarScalarSource_{1.0f, 0.0f, 0.0f, 0.0f};
  SensorContactMaps maps_;
  ObjectWorld world_{this};
  std::vector<GameObjectHandle> sources_;
  // The sources' ISensorSource, refilled by LiveSources.
  mutable std::vector<ISensorSource*> live_;
  GameObjectHandle selectedTarget_;
  bool* incomingFlag_ = nullptr;
  bool pingOnActivate_ = false;
  float sensorValue_ = 0.0f;
  bool ecmJammed_ = false;
  float ecmRange_ = 0.0f;
  mutable RandomService random_;
  float scaleRangeSmoothed_ = -1.0f;
  RadarSymbolVariants symbolVariants_;
  bool nearbyEnabled_ = false;
  RadarNearbyList nearby_;
  std::vector<RadarNearbyRock> nearbyRocks_;
  std::vector<RadarDisplayContact> displayContacts_;
  StarSystemRef system_;
  std::vector<RadarDisplayBody> displayBodies_;
  uint32_t shownContacts_ = 0;
  uint32_t armedShips_ = 0;
  float summaryClock_ = 0.0f;

  static const UpdatePass<SensorContactsComponent, &SensorContactsComponent::slot_, float,
                          &SensorContactsComponent::Update>
      kPass;
  static const UpdatePass<SensorContactsComponent, &SensorContactsComponent::displaySlot_, float,
                          &SensorContactsComponent::UpdateRadarDisplay>
      kDisplayPass;
  static const UpdatePass<SensorContactsComponent, &SensorContactsComponent::linkSlot_, const void*,
                          &SensorContactsComponent::LinkDisplay>
      kLinkPass;
  static const UpdatePass<SensorContactsComponent, &SensorContactsComponent::shiftSlot_, const oMatrix44&,
                          &SensorContactsComponent::OnFrameShift>
      kShiftPass;
};
