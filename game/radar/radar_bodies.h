// The bodies of the ship's star system that the radar display shows in
// supercruise, gathered for AddRadarBodyEntries (radar_display_update.h).
//
// A body is shown only when the pilot's exploration data tracks its kind
// and holds a record of it (by its 64-bit address) that is known and in
// state 0, and when the pilot's body records know it (a pilot that keeps
// none knows every body). Without exploration data no body is shown.
// Each shown body carries its offset from the ship in the ship's frame
// (the ship's location carried through its body's composed frame; worked
// in double precision, then stored as floats), its radius, its zone
// radius and whether its nearest ancestor of a non-zero kind is a planet.
//
// The destination is the body of the location list's selected record.
// Pure over a linked system; game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "galaxy/systems/body_frame_location.h"
#include "game/radar/radar_display_update.h"

class IExplorationData;
class IPilotBodyRecords;
class ISystemLocations;
class StarSystem;
class SystemBody;

// Appends the shown bodies of the system's body table, in table order;
// false (nothing appended) when the ship's location is not set or its
// body is not in the system's table.
bool GatherRadarBodies(const StarSystem& system, const BodyFrameLocation& ship, const IExplorationData* exploration,
                       const IPilotBodyRecords* records, const std::function<double(const SystemBody&)>& zoneRadius,
                       std::vector<RadarDisplayBody>* out);

// The body address of the selected location record; false without a
// selection.
bool RadarDestination(const ISystemLocations* locations, uint64_t* body);
