// Injectors: two activities that put objects into the space around their
// host at random intervals, without a server allocation or dressing.
//
// Record (after the word at +0): +4 mode (0 near one of the location's
// first-list zones, 1 in a shell around the host; any other mode makes
// nothing); +8 mode 0's greatest distance from the host, mode 1's inner
// radius; +12 mode 1's outer radius, also the registered zone's radius;
// +16 zone radius factor; +20 smallest zone distance (m); +24 the prototype
// name; +28 base interval and +32 random interval (s); +40 ShipInjector's
// greatest number of live ships.
//
// Start registers a zone around the host with the location's zone service
// (GroupInjector hands +12 as the last value, ShipInjector +20); Stop
// releases it and leaves the update list.
//
// The update runs only while this machine has authority over the host: a
// run-out timer (not above 0) is drawn again (base + a draw in [0, random))
// and the frame ends; else the timer counts down and, once it is no longer
// above 0, one object may be made: GroupInjector only once the object it
// made last is no longer live, ShipInjector while it keeps fewer live
// ships than its greatest number. Mode 1 takes a point d in [inner, outer]
// from the host along a random direction, made only when a second-list
// zone takes it (its centre nearer than max(factor x radius, smallest
// distance)); mode 0 takes a random first-list zone's centre plus a random
// direction times that reach, made only nearer to the host than the
// greatest distance. The object is made with the fixed orientation (the
// identity turned a quarter turn about x), shared with the host's
// sessions, placed (a group in the host's frame) and sent live; a ship
// injector's ship gets an AI pilot bound to its host and zone.
//
// Game thread, in the activity update hub.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/updating_activity.h"
#include "src/core/maths/matrix.h"

class ILocationZones;

namespace injectors {

struct Point {
  double x = 0.0, y = 0.0, z = 0.0;
};

// The reach of a zone: max(factor x radius, smallest distance).
double ZoneReach(double radius, float factor, float smallest);
// A point at distance d from the host along a unit direction (x, y, z),
// in the frame of the host's transform.
Point ShellPoint(const oMatrix44& host, double d, const double direction[3]);
// The first zone of the list whose centre is nearer the point than its
// reach; -1 when none.
int32_t AcceptingZone(const ILocationZones& zones, uint32_t list, const Point& point, float factor, float smallest);
// A direction drawn evenly over the sphere.
void RandomDirection(double out[3]);
double DistanceSquared(const Point& a, const double b[3]);
// The fixed orientation of an injected object at the point.
oMatrix44 InjectedTransform(const Point& point);

}  // namespace injectors

// The part the two injectors share.
template <class T>
class Injector : public UpdatingActivity<T> {
 public:
  Injector(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  float Timer() const { return timer_; }
  bool HasZone() const { return zone_ != nullptr; }

 protected:
  // Where a new object goes (false: nothing this time).
  bool ChoosePoint(injectors::Point* point) const;
  GameObjectHandle MakeObject(const injectors::Point& point, bool inHostFrame) const;
  GameObjectHandle Host() const;
  float LastValue() const;

  std::shared_ptr<void> zone_;
  float timer_ = 0.0f;
};

class GroupInjector final : public Injector<GroupInjector> {
 public:
  static constexpr const char* kClassName = "GroupInjector";
  static constexpr uint32_t kClassKey = 0xC4354770u;
  static constexpr uint32_t kPoolElements = 20;

  GroupInjector(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : Injector<GroupInjector>(owner, block, words) {}
  const char* TypeName() const override { return kClassName; }
  // The run-out step: false when nothing is due.
  bool Inject();
  const GameObjectHandle& LastMade() const { return last_; }

 private:
  GameObjectHandle last_;
};

class ShipInjector final : public Injector<ShipInjector> {
 public:
  static constexpr const char* kClassName = "ShipInjector";
  static constexpr uint32_t kClassKey = 0x1B8B7EF7u;
  static constexpr uint32_t kPoolElements = 20;

  ShipInjector(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : Injector<ShipInjector>(owner, block, words) {}
  const char* TypeName() const override { return kClassName; }
  bool Inject();
  const std::vector<GameObjectHandle>& Ships() const { return ships_; }

 private:
  std::vector<GameObjectHandle> ships_;
};
