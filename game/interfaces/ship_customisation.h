// IShipCustomisation: how other code dresses a ship. Spawners of computer
// ships call Customise once a new ship exists, with a role pattern ("*Trader*",
// "Escort" ...) and one flag per step that the spawn definition does not
// already supply; the ship then gets its pilot, bounty, cargo, faction,
// loadout, start reference, tags, name, group members, paint job and hull
// wear (ShipCustomisationComponent, game/ship/cockpit/). The context is the
// spawner's component: the spawner's parameters, location and services are
// found through it. Scripted scenes change a paint job (ApplyPaintJob).
// Game thread.
#pragma once

#include "src/core/text/string.h"

class ComponentBase;

class IShipCustomisation {
 public:
  static constexpr const char* kInterfaceName = "IShipCustomisation";

  // Puts the paint job on the ship, at once when atOnce is set; the variant
  // is the livery slot the job is queued with.
  virtual void ApplyPaintJob(const oStringA& paintJob, const oStringA& variant, bool atOnce) = 0;

  // Runs every step whose flag is set, in the fixed order; paintJobOverride
  // (may be empty) replaces the role's own paint job.
  virtual void Customise(ComponentBase* context, const oStringA& rolePattern, bool customisePilot, bool customiseBounty,
                         bool customiseCargo, bool customiseLoadout, bool customiseFaction, bool customiseStartLocation,
                         bool customiseTags, bool customiseName, bool customiseGroupMembers,
                         const oStringA& paintJobOverride) = 0;
  // In a war zone ("CustomiseFaction:Warzone" true) the ship is named by
  // its faction's initials ("S.W.U."); otherwise nothing changes.
  virtual void ApplyWarzoneName(ComponentBase* context) = 0;
  // The paint job the last customisation applied (empty before any).
  virtual const oStringA& GetPaintJob() const = 0;

 protected:
  ~IShipCustomisation() = default;
};
