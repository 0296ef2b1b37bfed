// HudLocationPanel: the cockpit panel behind the external movie's
// navigation tab and the frame shift information. Its binding prepares
// the marker ids, the location kind table and the current system; its
// every-frame tick keeps the destination markers and the local-destination
// marker on their places; its 30 Hz update sends, in this order:
//
//  1. the drive's central warning and, while the navigation tab shows, the
//     jumping-info code and the destination data (the ship's place, the
//     selected destination with its distance, the drive's timing and the
//     navigation list). The data is rebuilt while the drive's fraction
//     moves, when the selection, the destination map, the mass (by more
//     than 0.1) or the engaged flag changes, and at least once a second;
//  2. the markers of the nearby places (at most five, one entry each: an
//     entry keeps its place while the place stays in view and is handed
//     to a new one only once its own has gone), each sent when its label,
//     distance, state, arrival time or occlusion changes;
//  3. the local-destination marker once the drive jumps towards one;
//  4. the ship's own place ("SetLocationInfo") when it changes.
//
// Every source may be missing: the drive then reads at rest, no place is
// known, nothing is marked. Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/frontend/location_texts.h"
#include "game/hud/hud_frame_shift_info.h"
#include "game/hud/location_kind_table.h"
#include "game/hud/location_occlusion.h"
#include "game/hud/navigation_list.h"
#include "game/hud/navigation_page.h"
#include "src/core/maths/matrix_double.h"

class BodyScanProvider;
class ExternalDataPanelProxy;
class GameObjectHandle;
class GaugePanelProxy;
class IDriveProperties;
class IExplorationData;
class IFrameShiftDrive;
class IIndicatorPanel;
class ILocation;
class InfoPanelProxy;
class IRoutePlan;
class IShipControl;
class IShipMass;
class ISupercruise;
class ISystemLocations;
class ITargeting;
struct LocationRecord;

// The current star system as the panel reads it from the galaxy service:
// whether it is loaded, its bodies and the ship's position in one frame
// with the world's axes, the star class of a star place, and the world
// position of a place given in its body's frame.
class IHudSystemView {
 public:
  virtual ~IHudSystemView() = default;
  // Fetches the system the ship is in, dropping the one held before.
  virtual void FetchSystem(uint64_t systemAddress) = 0;
  virtual bool IsReady() const = 0;
  virtual const std::vector<OcclusionBody>& Bodies() const = 0;
  virtual void ShipPosition(double out[3]) const = 0;
  // False while that body's system is not at hand.
  virtual bool StarClass(uint64_t bodyAddress, StarClassBytes* out) const = 0;
  virtual bool WorldPosition(const BodyFrameLocation& place, oVector3d* out) const = 0;
};

// What the panel reads, as the ship offers it.
struct HudLocationSources {
  ISystemLocations* destinations = nullptr;
  const IFrameShiftDrive* drive = nullptr;
  IIndicatorPanel* markers = nullptr;
  const ILocation* location = nullptr;
  const ISupercruise* supercruise = nullptr;
  const IDriveProperties* driveProperties = nullptr;
  const IShipMass* mass = nullptr;
  const IRoutePlan* route = nullptr;
  const ITargeting* targeting = nullptr;
  const IShipControl* control = nullptr;
  const IExplorationData* exploration = nullptr;
  const BodyScanProvider* scans = nullptr;
  LocationTextServices texts;
  IHudSystemView* system = nullptr;
  // Whether the commander holds what a system needs; null: every system.
  std::function<bool(uint64_t systemAddress)> permitted;

  // The ship's own interfaces (the galaxy view, the texts and the permit
  // test are the cockpit's to add).
  static HudLocationSources FromShip(const GameObjectHandle& ship);
};

class HudLocationPanel {
 public:
  static constexpr uint32_t kEntries = 5;
  static constexpr int32_t kDestinationMarkerKind = 6;
  static constexpr int32_t kLocalDestinationMarkerKind = 7;
  static constexpr float kNotClosing = 3.4028235e38f;
  static constexpr float kClosingSpeed = 0.05f;
  // cos 2.56 degrees: a pointed-at place this close to the selected
  // destination's marker is drawn plain.
  static constexpr double kSameDirection = 0.999;
  static constexpr double kLightYear = 9221136340147200.0;

  // One marker of a nearby place.
  struct Entry {
    int32_t markerId = -1;
    oStringA label{"Unknown"};
    float distance = 0.0f;
    float arrivalTime = kNotClosing;
    bool shown = false;
    uint32_t destinationId = 0xFFFFFFFFu;
    oVector3d direction{0.0, 0.0, 0.0};
    int32_t markerType = 0;
    int32_t state = 0;
    int32_t occluded = 0;
  };

  explicit HudLocationPanel(HudLocationSources sources);
  HudLocationPanel(const HudLocationPanel&) = delete;
  HudLocationPanel& operator=(const HudLocationPanel&) = delete;

  // The page takes the external movie's messages.
  ExternalPanelPage* Page() { return &page_; }
  NavigationPageRecords& PageRecords() { return records_; }

  void Bind(ExternalDataPanelProxy* external, InfoPanelProxy* info, GaugePanelProxy* gauge);
  // Empties the location kind table and drops the proxies.
  void Unbind();
  void Update();
  void Tick(float dt);

  const Entry* Entries() const { return entries_; }
  const LocationKindTable& KindTable() const { return kindTable_; }
  int32_t DestinationMarkerId() const { return destinationMarkerId_; }
  bool DestinationMarkerShown() const { return destinationMarkerShown_; }

  // The first entry of the place; null when none shows it.
  Entry* FindLocationMarker(uint32_t destinationId);
  int32_t LocationMarkerType(const LocationRecord& location) const;
  bool IsLocationOccluded(const LocationRecord& location) const;

 private:
  void UpdateFrameShiftInfo();
  void SendDestinationData(const FrameShiftReading& reading, const BodyFrameLocation& target);
  void UpdateLocationMarkers();
  void UpdateLocationMarker(Entry& entry, const LocationRecord& location, UIValueArray* list);
  void UpdateLocationInfo();
  NavigationDestination DestinationOf(const LocationRecord& record) const;
  BodyFrameLocation ShipPlace() const;
  void ShipPosition(oVector3d* out) const;
  bool InSupercruise() const;

  HudLocationSources sources_;
  NavigationPageRecords records_;
  NavigationPage page_;
  ExternalDataPanelProxy* external_ = nullptr;
  InfoPanelProxy* info_ = nullptr;
  GaugePanelProxy* gauge_ = nullptr;

  Entry entries_[kEntries];
  bool destinationMarkerShown_ = false;
  int32_t destinationMarkerId_ = -1;
  LocationKindTable kindTable_;
  NavigationListTexts texts_;
  float tickCountdown_ = 0.0f;

  // The drive's information.
  HudFrameShiftInfo frameShift_;
  bool destinationDataSent_ = false;
  BodyFrameLocation lastTarget_;
  bool lastEngaged_ = false;
  float lastFraction_ = 0.0f;
  uint32_t lastRevision_ = 0;
  float lastMass_ = 0.0f;
  std::vector<NavigationListRecord> sentList_;

  // The ship's own place.
  bool locationInfoSent_ = false;
  LocationInfo lastLocationInfo_;
};
