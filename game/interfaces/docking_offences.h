// IDockingOffences: how a ship has loitered around its nearest station, per
// offence kind (0 blocking the entrance, 1 blocking a landing pad, 2
// trespass): the accumulated time, its level (0 none, 1 some time, 2
// warning, 3 minor, 4 major), whether the ship offends now, and the
// seconds left until each kind stops counting. Game thread.
#pragma once

#include <cstdint>

enum DockingOffenceKind : int32_t {
  DockingOffence_BlockingAirlock = 0,
  DockingOffence_BlockingLandingPad = 1,
  DockingOffence_Trespass = 2,
  DockingOffence_KindCount = 3,
};

class IDockingOffences {
 public:
  static constexpr const char* kInterfaceName = "IDockingOffences";

  virtual bool HasOffences() const = 0;
  virtual int32_t GetLevel(int32_t kind) const = 0;
  virtual bool IsOffending(int32_t kind) const = 0;
  virtual float GetTime(int32_t kind) const = 0;
  virtual float GetMajorTime(int32_t kind) const = 0;
  // max(0, time - warning time).
  virtual float GetOffenceTime(int32_t kind) const = 0;
  virtual float GetTimeToMajor(int32_t kind) const = 0;
  virtual uint32_t GetExtraValue(int32_t kind) const = 0;

 protected:
  ~IDockingOffences() = default;
};
