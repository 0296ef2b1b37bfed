/*
 * Makes groups and piloted ships around a host object on a random timer. Start registers the zone
 * and joins the update list; Update then runs the timer and calls the derived class's Inject,
 * which checks its own limit, asks ChoosePoint for a place and hands it to MakeObject. A place
 * that fails its test is not retried at once: the attempt is lost until the timer has run again.
 * The zone kept from Start is also what a ship's pilot is given.
 */
#include "game/ai_traffic/injectors.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/location_zones.h"
#include "src/core/serialisation/random.h"

namespace injectors {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Drawing z and the angle evenly gives an even spread, since equal slices of z cover equal areas
// of a sphere. The rest of the unit length goes to x and y: z = 0.6 leaves r = 0.8.
void RandomDirection(double out[3]) {
  const double z = RandomFloatRange(-1.0f, 1.0f);
  const double phi = RandomFloat(static_cast<float>(2.0 * kPi));
  const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
  out[0] = r * std::cos(phi);
  out[1] = r * std::sin(phi);
  out[2] = z;
}

double DistanceSquared(const Point& a, const double b[3]) {
  const double dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// With factor 1.5 and smallest 1000, a radius of 500 gives max(750, 1000) = 1000, while a radius
// of 2000 gives 3000.
double ZoneReach(double radius, float factor, float smallest) {
  return std::max(static_cast<double>(factor) * radius, static_cast<double>(smallest));
}

// Rows 0 to 2 are the host's axes and the translation is added last, so the offset turns with the
// host. The sums are kept in double.
Point ShellPoint(const oMatrix44& host, double d, const double direction[3]) {
  const double o[3] = {d * direction[0], d * direction[1], d * direction[2]};
  Point p;
  const oVector4* rows = host.rows;
  p.x = o[0] * rows[0].x() + o[1] * rows[1].x() + o[2] * rows[2].x() + host.translation.x();
  p.y = o[0] * rows[0].y() + o[1] * rows[1].y() + o[2] * rows[2].y() + host.translation.y();
  p.z = o[0] * rows[0].z() + o[1] * rows[1].z() + o[2] * rows[2].z() + host.translation.z();
  return p;
}

int32_t AcceptingZone(const ILocationZones& zones, uint32_t list, const Point& point, float factor, float smallest) {
  const auto which = static_cast<ILocationZones::List>(list);
  const uint32_t count = zones.GetZoneCount(which);
  for (uint32_t i = 0; i < count; ++i) {
    LocationZone zone;
    if (!zones.GetZone(which, i, &zone)) continue;
    const double reach = ZoneReach(zone.radius, factor, smallest);
    // Squares are compared to spare a square root; a point exactly at the reach is not accepted.
    if (DistanceSquared(point, zone.centre) < reach * reach) return static_cast<int32_t>(i);
  }
  return -1;
}

// Local y points along z and local z along minus y, which keeps the axes right-handed. The
// position narrows from double to float here.
oMatrix44 InjectedTransform(const Point& point) {
  oMatrix44 m = oMatrix44::Identity();
  m.rows[1] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  m.rows[2] = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
  m.translation = oVector4(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z), 1.0f);
  return m;
}

}  // namespace injectors

template <class T>
Injector<T>::Injector(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity<T>(owner, block, words) {}

template <class T>
GameObjectHandle Injector<T>::Host() const {
  const GameObject* object = this->Owner() != nullptr ? this->Owner()->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

template <class T>
float Injector<T>::LastValue() const {
  // Parameter n lies at record offset 4 + 4n, so these are the words at +12 and +20.
  return T::kClassKey == GroupInjector::kClassKey ? this->ParamFloat(2) : this->ParamFloat(4);
}

template <class T>
void Injector<T>::Start() {
  ILocationZones* zones = OwnerService<ILocationZones>(this->Owner());
  const ILocation* location = OwnerService<ILocation>(this->Owner());
  oMatrix44 host = oMatrix44::Identity();
  if (location != nullptr) location->GetTransform(&host);
  if (zones != nullptr) {
    const float radius = this->ParamFloat(2);
    // The centre handed over is the host's position at Start, or the origin when there is no
    // location. Without a zone service the handle stays null, and the injector still joins the
    // update list.
    zone_ = zones->RegisterZone(this->ParamFloat(3), radius, static_cast<double>(radius), host.translation, this,
                                LastValue());
  }
  this->JoinList();
}

template <class T>
void Injector<T>::Stop() {
  zone_.reset();
  this->LeaveList();
}

template <class T>
bool Injector<T>::Update(float dt) {
  // Without authority the timer stands still rather than being reset, so it resumes from the same
  // value.
  if (!Host().HasLocalAuthority()) return false;
  // Drawing takes a frame of its own. A draw of 0.05 s at 0.02 s a frame falls to 0.03, 0.01 and
  // -0.01, injects on that third frame, and is drawn again on the next.
  if (!(timer_ > 0.0f)) {
    timer_ = RandomFloat(this->ParamFloat(7)) + this->ParamFloat(6);
    return false;
  }
  timer_ -= dt;
  if (timer_ > 0.0f) return false;
  // Inject's result is not used: the timer is drawn again whether or not an object was made.
  static_cast<T*>(this)->Inject();
  return false;
}

template <class T>
bool Injector<T>::ChoosePoint(injectors::Point* point) const {
  const ILocationZones* zones = OwnerService<ILocationZones>(this->Owner());
  const ILocation* location = OwnerService<ILocation>(this->Owner());
  if (zones == nullptr || location == nullptr) return false;
  oMatrix44 host = oMatrix44::Identity();
  location->GetTransform(&host);
  const float factor = this->ParamFloat(3);
  const float smallest = this->ParamFloat(4);
  double direction[3];
  injectors::RandomDirection(direction);
  switch (static_cast<int32_t>(this->Param(0))) {
    case 1: {
      const float inner = this->ParamFloat(1);
      const float outer = this->ParamFloat(2);
      // The distance is even along the radius, not by volume, so points lie denser near the inner
      // edge. Inner 1000 and outer 3000 with a draw of 0.25 give 1500.
      const double d = inner + static_cast<double>(RandomUnit()) * (outer - inner);
      *point = injectors::ShellPoint(host, d, direction);
      return injectors::AcceptingZone(*zones, ILocationZones::kSecondList, *point, factor, smallest) >= 0;
    }
    case 0: {
      const uint32_t count = zones->GetZoneCount(ILocationZones::kFirstList);
      // An empty list must leave here, because count - 1 would wrap to the largest unsigned value.
      if (count == 0) return false;
      LocationZone zone;
      if (!zones->GetZone(ILocationZones::kFirstList, RandomUpTo(count - 1), &zone)) return false;
      const double reach = injectors::ZoneReach(zone.radius, factor, smallest);
      point->x = zone.centre[0] + direction[0] * reach;
      point->y = zone.centre[1] + direction[1] * reach;
      point->z = zone.centre[2] + direction[2] * reach;
      // The point sits exactly at the zone's reach from its centre; what remains to test is its
      // distance from the host.
      const double at[3] = {host.translation.x(), host.translation.y(), host.translation.z()};
      const double greatest = this->ParamFloat(1);
      return injectors::DistanceSquared(*point, at) < greatest * greatest;
    }
    default:
      return false;
  }
}

template <class T>
GameObjectHandle Injector<T>::MakeObject(const injectors::Point& point, bool inHostFrame) const {
  IPrototypeSpawner* spawner = OwnerService<IPrototypeSpawner>(this->Owner());
  const IMainGameFlow* flow = OwnerService<IMainGameFlow>(this->Owner());
  const char* name = this->DataText(this->Param(5));
  if (spawner == nullptr || name == nullptr) return GameObjectHandle();
  const GameObjectHandle host = Host();
  // Without a flow service the game counts as offline and the object is made local only.
  const bool localOnly = !(flow != nullptr && flow->IsOnline());
  // The new object goes under the host's parent, beside the host rather than beneath it.
  const GameObjectHandle made = spawner->CreateObject(name, localOnly, GameObject::ParentHandleOf(host));
  if (!made.IsSet()) return made;
  if (ISessionMap* sessions = OwnerService<ISessionMap>(this->Owner())) sessions->AddObjectToAll(made);
  if (ILocationControl* place = made.GetInterfacePlain<ILocationControl>()) {
    oMatrix44 transform = injectors::InjectedTransform(point);
    if (inHostFrame) {
      oMatrix44 frame = oMatrix44::Identity();
      if (const ILocation* location = OwnerService<ILocation>(this->Owner())) location->GetTransform(&frame);
      // With row vectors the left factor applies first: the inverse takes the scene placement into
      // the host's frame, so the group still lands on the chosen point.
      place->SetTransformInScene(host, RowProduct(transform, frame.Inverse()));
    } else {
      place->SetTransformInScene(GameObjectHandle(), transform);
    }
  }
  // Sessions and placement are settled before this, so the object does not go live at a default
  // position.
  if (GameObject* object = GameObject::FromHandle(made)) object->GoLive();
  return made;
}

bool GroupInjector::Inject() {
  if (last_.IsGoingLiveOrLater()) return false;
  // Cleared before choosing, so a failed attempt leaves an empty handle and the next run of the
  // timer may try again.
  last_ = GameObjectHandle();
  injectors::Point point;
  if (!ChoosePoint(&point)) return false;
  last_ = MakeObject(point, true);
  return last_.IsSet();
}

bool ShipInjector::Inject() {
  // Dead ships are dropped before counting, which frees their places. A greatest number of 0 makes
  // no ship at all.
  std::erase_if(ships_, [](const GameObjectHandle& ship) { return !ship.IsGoingLiveOrLater(); });
  if (ships_.size() >= Param(9)) return false;
  injectors::Point point;
  if (!ChoosePoint(&point)) return false;
  const GameObjectHandle ship = MakeObject(point, false);
  if (!ship.IsSet()) return false;
  IPrototypeSpawner* spawner = OwnerService<IPrototypeSpawner>(Owner());
  const IMainGameFlow* flow = OwnerService<IMainGameFlow>(Owner());
  const bool localOnly = !(flow != nullptr && flow->IsOnline());
  // MakeObject gives an empty handle without a spawner, so a set ship means this same lookup found
  // one. The pilot becomes the ship's child.
  const GameObjectHandle pilot = spawner->CreateObject("AIPilot", localOnly, ship);
  if (pilot.IsSet()) {
    if (ISessionMap* sessions = OwnerService<ISessionMap>(Owner())) sessions->AddObjectToAll(pilot);
    if (IAIPilot* ai = pilot.GetInterfacePlain<IAIPilot>()) {
      ai->SetCreatorStation(Host());
      ai->SetShip(ship);
      ai->SetZone(zone_, true);
    }
    // The pilot learns its station, ship and zone before going live.
    if (GameObject* object = GameObject::FromHandle(pilot)) object->GoLive();
  }
  // The ship is recorded even when no pilot could be made, so it still counts towards the limit.
  ships_.push_back(ship);
  return true;
}

// The template bodies are in this source file, so these instantiations supply them to other files.
template class Injector<GroupInjector>;
template class Injector<ShipInjector>;
