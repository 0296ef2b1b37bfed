// SystemLocationsComponent (key 0x0E39F168): the player's ship's picture of
// where it can go, answering ISystemLocations from its store of location
// records (system_locations.h).
//
// Build, in the second readiness phase (ready once built or not to be
// built): a ship with no pilot builds nothing; otherwise, once its star
// system is ready, the records of the system's body tree are made (the
// system is held from then on), the locations handed in are merged, every
// record's system flag is set, and the selection made before the build
// is applied when it names a known location; else a pilot with a jump
// destination gets a record for it, selected. The build is logged at level
// 2: "SystemLocations: <n> records, <m> systems".
//
// Every frame from start to stop (only for a ship with a pilot at start),
// unless the ship is landed, the view selection runs over the records
// (location_view_selection.h): the pilot's select request first selects
// the previous frame's current location (or clears the selection), then
// the records' visible and pinned flags, the current location and the
// in-view list are worked out anew. Positions are taken in the ship's axes
// from its place in the system's space; the view axis is the third row of
// the ship's "Location" node (the ship's forward axis without one). A
// location handed in (kind 7) is visible within the visibility range of the
// component data (f32 at index 0). The frame also gives the store the
// bearings of the records: those of the ship's system from the ship, those
// of other systems from the ship to their star as the galaxy's service
// measures it (none where it cannot), with the ship's forward axis for the
// place pointed at.
//
// With the galaxy's system access, the build also walks the systems within
// 20 light years of the ship's (neighbourhood_search.h), not ready while the
// walk waits for a cell, and the 50 nearest get records. The external
// location source is not asked here; a store handed its entries merges
// them. Game thread.
//
// The store's positions in the ship's frame of reference come from the
// star-system service: a place of the records' own system is carried
// into the ship's reference (TransformBetween), once the ship is placed in
// that system and the place's body is in it; another system lies at its
// star, its distance and direction (DistanceToSystem) turned into the
// ship's axes.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/shipcomponents/location_view_selection.h"
#include "game/travel/shipcomponents/system_locations.h"
#include "game/travel/supercruise/location_view_rows.h"
#include "game/travel/supercruise/neighbourhood_search.h"
#include "src/core/app/subscriber_hub.h"

class SystemLocationsComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SystemLocationsComponent";
  static constexpr uint32_t kClassKey = 0x0E39F168u;
  static constexpr uint32_t kPoolElements = 4;
  // "SystemLocations: <n> records, <m> systems" once built (VerboseLogging
  // 2).
  static constexpr uint32_t kBuildLogLevel = 2;

  enum BuildState : int32_t { kToBuild = 0, kAwaitingExternal = 1, kToMerge = 2, kBuilt = 3, kNotBuilt = 4 };

  SystemLocationsComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The view selection of the frame.
  bool Update(float dt);

  SystemLocations& Store() { return store_; }
  int32_t GetBuildState() const { return state_; }
  float VisibilityRange() const { return visibilityRange_; }

 private:
  bool PassesFilter(const LocationRecord& record) const;
  // The store's position source.
  bool PlaceFromShip(uint64_t bodyKey, const oMatrix44d& frame, oVector3d* position);
  bool SystemFromShip(uint64_t systemAddress, oVector3d* position);

  SystemLocations store_;
  NeighbourhoodSearch search_;
  SubscriberSlot slot_;
  GameObjectHandle pilot_;
  StarSystemRef system_;
  int32_t state_ = kToBuild;
  float visibilityRange_ = 0.0f;
  // The frame's walk over the records (room kept between frames).
  location_view::ViewResult walk_;
  // The records as the walk reads them, kept between frames.
  supercruise::LocationViewRows viewRows_;

  static const UpdatePass<SystemLocationsComponent, &SystemLocationsComponent::slot_, float,
                          &SystemLocationsComponent::Update>
      kPass;
};
