// The record a jumping ship leaves behind: where it went (the destination's
// 64-bit id, the departure transform and the departure system), the ship's
// name and its description record, its value and two flags. Wake scanners,
// target panels, supercruise and the frame shift drive read it through a
// cloud's source handle. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/body_frame_location.h"
#include "src/core/text/string.h"

class ShipRecord;

class IHyperspaceWake {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceWake";

  // The destination's id (0: none); setting it starts the wake's lifetime.
  virtual uint64_t GetId() const = 0;
  virtual void SetId(uint64_t id) { (void)id; }
  // The departure transform: where the ship went (its address is the
  // departure system's).
  virtual BodyFrameLocation GetLocation() const = 0;
  virtual void SetLocation(const BodyFrameLocation& location) { (void)location; }
  // The departure system's data (empty until known).
  virtual SystemRequestRef GetDepartureSystem() const { return SystemRequestRef(); }
  virtual void SetDepartureSystem(const SystemRequestRef& system) { (void)system; }
  // The ship's name (empty when none).
  virtual oStringA GetShipName() const { return oStringA(); }
  virtual void SetShipName(const oStringA& name) { (void)name; }
  // The ship's description record: the wake keeps its own copy (null when
  // it holds none).
  virtual std::shared_ptr<const ShipRecord> GetShipDescription() const { return nullptr; }
  virtual void SetShipDescription(const std::shared_ptr<const ShipRecord>& record) { (void)record; }
  // The ship value the wake holds (two words; false when it holds none).
  virtual bool GetShipValue(uint32_t out[2]) const {
    (void)out;
    return false;
  }
  virtual void SetShipValue(uint64_t value) { (void)value; }
  // What a computer-controlled ship's wake is given as it leaves: the ship's
  // record (item name) and role.
  virtual void SetShipRecord(const oStringA& shipItem, const oStringA& role) {
    (void)shipItem;
    (void)role;
  }
  // The first flag: the ship left interdicted; the ship re-created from
  // this wake next to a follower greets it as its interdictor.
  virtual bool GetFirstFlag() const { return false; }
  virtual void SetFirstFlag(bool value) { (void)value; }
  // The second flag: a ship re-created from this wake next to a follower
  // arrives from the opposite side.
  virtual bool GetSecondFlag() const { return false; }
  virtual void SetSecondFlag(bool value) { (void)value; }

 protected:
  ~IHyperspaceWake() = default;
};
