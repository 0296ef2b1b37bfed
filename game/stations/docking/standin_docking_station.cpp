/*
 * Answers docking ships from fixed boxes and two pads. Place sets the transform and rebuilds both
 * pad frames, and the box and distance queries turn world positions into station or pad axes
 * through InFrame. Requests go from RegisterDockingRequest into pending_, age in Update while the
 * object is active, and reach the ship's client through Answer. A pad's owner handle ties these
 * together: Answer writes it and the availability queries read it.
 */
#include "game/stations/docking/standin_docking_station.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/objects/game_object.h"
#include "game/interfaces/game_phase_hubs.h"

const UpdatePass<StandInDockingStation, &StandInDockingStation::slot_, float, &StandInDockingStation::Update>
    StandInDockingStation::kPass;

namespace standin_docking {

const float kPadX[StandInDockingStation::kPadCount] = {-50.0f, 50.0f};
const oVector4 kPadVolumeHalf(15.0f, 15.0f, 15.0f, 0.0f);
// A ship resting on the pad sits a little into it.
constexpr float kPadVolumeBelow = 5.0f;
const oVector4 kInteriorHalf(150.0f, 60.0f, 150.0f, 0.0f);
const oVector4 kEntranceCentre(0.0f, 0.0f, 160.0f, 0.0f);
const oVector4 kEntranceHalf(30.0f, 30.0f, 10.0f, 0.0f);

// A world position in the axes of a frame, relative to its position.
oVector4 InFrame(const oMatrix44& frame, const oVector4& position) {
  // The dot products undo the frame's rotation only while its rows are unit length and at right
  // angles. With an unturned frame at x = 50, a position at x = 60 gives 10.
  const oVector4 d = oVector4(position.Lane(0), position.Lane(1), position.Lane(2), 0.0f) -
                     oVector4(frame.translation.Lane(0), frame.translation.Lane(1), frame.translation.Lane(2), 0.0f);
  return oVector4(Dot3f(d, frame.rows[0]), Dot3f(d, frame.rows[1]), Dot3f(d, frame.rows[2]), 0.0f);
}

bool InsideBox(const oVector4& local, const oVector4& centre, const oVector4& half) {
  for (int i = 0; i < 3; ++i) {
    // Written as a negated <= so that a NaN coordinate counts as outside; a point exactly on a
    // face is inside.
    if (!(std::fabs(local.Lane(i) - centre.Lane(i)) <= half.Lane(i))) return false;
  }
  return true;
}

// It is granted from the moment it is made and carries only the pad number; destroying it does not
// clear the pad's owner.
class Reservation final : public IPadReservation {
 public:
  explicit Reservation(uint8_t pad) : pad_(pad) {}
  int32_t GetStatus() const override { return kGranted; }
  uint32_t GetGrantedValue() const override { return pad_; }

 private:
  uint8_t pad_;
};

}  // namespace standin_docking

void StandInLaunchPad::GetPadSize(float* width, float* length) const {
  *width = 2.0f * standin_docking::kPadVolumeHalf.Lane(0);
  *length = 2.0f * standin_docking::kPadVolumeHalf.Lane(2);
}

bool StandInLaunchPad::IsFootprintOnPad(float width, float length, const oMatrix44& ship) const {
  return OverlapsPadVolume(oVector4(width * 0.5f, 0.0f, length * 0.5f, 0.0f), ship);
}

bool StandInLaunchPad::Fits(const oVector4& size) const {
  return size.Lane(0) <= 2.0f * standin_docking::kPadVolumeHalf.Lane(0) &&
         size.Lane(1) <= 2.0f * standin_docking::kPadVolumeHalf.Lane(2);
}

// This tests containment, not mere contact: the box's bounds along the pad's axes must lie wholly
// in the volume. Half extents of 10 by 10 turned 45 degrees about the vertical reach about 14.1,
// which leaves under 1 m of play within 15.
bool StandInLaunchPad::OverlapsPadVolume(const oVector4& halfExtents, const oMatrix44& ship) const {
  // The box's extent along each of the pad's axes lies in the volume.
  const oVector4 centre = standin_docking::InFrame(frame_, ship.translation);
  for (int axis = 0; axis < 3; ++axis) {
    float reach = 0.0f;
    for (int j = 0; j < 3; ++j) reach += std::fabs(Dot3f(ship.rows[j], frame_.rows[axis])) * halfExtents.Lane(j);
    const float half = standin_docking::kPadVolumeHalf.Lane(axis);
    const float lo = axis == 1 ? -standin_docking::kPadVolumeBelow : -half;
    const float hi = axis == 1 ? 2.0f * half : half;
    const float c = centre.Lane(axis);
    if (!(c - reach >= lo && c + reach <= hi)) return false;
  }
  return true;
}

StandInDockingStation::StandInDockingStation(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubB>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
  Place(oMatrix44::Identity());
}

void StandInDockingStation::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStationDocking>(registry, this, clearing);
  RegisterInterface<ILaunchBayList>(registry, this, clearing);
  RegisterInterface<ILaunchBay>(registry, this, clearing);
  RegisterInterface<IDockingBay>(registry, this, clearing);
  RegisterInterface<IParentLink>(registry, this, clearing);
  RegisterInterface<IEntranceVolume>(registry, this, clearing);
  RegisterInterface<IStation>(registry, this, clearing);
  RegisterInterface<ILocation>(registry, this, clearing);
}

void StandInDockingStation::ReleaseVideo(uint16_t symbol) {
  const auto found = videoRequests_.find(symbol);
  if (found == videoRequests_.end()) return;
  // IsVideoPlaying tests only for the key, so an entry must go when its count reaches 0. Two
  // requests need two releases, and the lookup above keeps an unmatched release from wrapping the
  // count.
  if (--found->second == 0) videoRequests_.erase(found);
}

bool StandInDockingStation::AnyListenerActive() const {
  if (!listenerFlag_) return false;
  for (const IStationListener* listener : listeners_) {
    if (listener->IsActive()) return true;
  }
  return false;
}

void StandInDockingStation::SetListenerFlag(bool flag) {
  if (flag == listenerFlag_) return;
  listenerFlag_ = flag;
  for (IStationListener* listener : listeners_) listener->OnListenerFlag(flag);
}

void StandInDockingStation::AddListener(IStationListener* listener) {
  if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
  // A late listener learns the current flag here, since SetListenerFlag stays silent until the
  // next change. The list holds bare pointers, so a listener must be removed before it is
  // destroyed.
  listener->OnListenerFlag(listenerFlag_);
}

void StandInDockingStation::RemoveListener(IStationListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void StandInDockingStation::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void StandInDockingStation::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  // Waiting requests are dropped without a grant or refusal; pad owners are left as they are.
  pending_.clear();
}

void StandInDockingStation::Place(const oMatrix44& transform) {
  transform_ = transform;
  for (uint32_t i = 0; i < kPadCount; ++i) {
    oMatrix44 local = oMatrix44::Identity();
    local.translation = oVector4(standin_docking::kPadX[i], 0.0f, 0.0f, 1.0f);
    oMatrix44 frame = transform;
    // Only the origin moves to the pad; the axes stay the station's.
    frame.translation = transform.TransformPoint(local.translation);
    pads_[i].SetFrames(local, frame);
    pads_[i].SetPadIndex(static_cast<uint8_t>(i));
  }
}

bool StandInDockingStation::Update(float dt) {
  for (Pending& p : pending_) p.elapsed += dt;
  // Answers may make new requests: answer from a copy.
  std::vector<Pending> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Checked before the delay, so a ship already gone is dropped without taking a pad. With steps
    // of 0.4 s a request stands at 0.4, 0.8 and then 1.2, and is answered on the third.
    if (!it->ship.IsGoingLiveOrLater()) {
      it = pending_.erase(it);
    } else if (it->elapsed >= kAnswerDelay) {
      due.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // The entries have left pending_ by now, so a ship that asks again from inside its answer gets a
  // new entry with the full delay.
  for (const Pending& p : due) Answer(p);
  return false;
}

void StandInDockingStation::Answer(const Pending& pending) {
  ILaunchBayClient* client = pending.ship.GetInterface<ILaunchBayClient>();
  if (client == nullptr) return;
  for (uint32_t i = 0; i < kPadCount; ++i) {
    if (pads_[i].GetOwner().IsSet() && !(pads_[i].GetOwner() == pending.ship)) continue;
    // The owner is set before the client is called, so whatever the client does in GrantRequest
    // already finds the pad taken.
    pads_[i].SetOwner(pending.ship);
    client->GrantRequest(pending.id, std::make_shared<standin_docking::Reservation>(static_cast<uint8_t>(i)));
    return;
  }
  client->RefuseRequest(pending.id);
}

void StandInDockingStation::RegisterDockingRequest(const GameObjectHandle& ship, uint32_t requestId) {
  for (Pending& p : pending_) {
    // One entry per ship: a newer id replaces the old one, but the clock runs on. Id 7 at 0 s and
    // id 8 at 0.6 s lead to one answer, for id 8, at about 1 s.
    if (p.ship == ship) {
      p.id = requestId;
      return;
    }
  }
  Pending p;
  p.ship = ship;
  p.id = requestId;
  pending_.push_back(p);
}

GameObjectHandle StandInDockingStation::FirstWithAvailablePad() const {
  return FirstAvailablePad() != LaunchBayRequest::kNoPad ? GetOwnerHandle() : GameObjectHandle();
}

uint8_t StandInDockingStation::FirstAvailablePad() const {
  for (uint32_t i = 0; i < kPadCount; ++i) {
    if (pads_[i].IsAvailable()) return static_cast<uint8_t>(i);
  }
  return LaunchBayRequest::kNoPad;
}

oMatrix44 StandInDockingStation::GetPadWorldTransform(uint8_t pad) const {
  return pad < kPadCount ? pads_[pad].GetLandingPointWorld() : oMatrix44::Identity();
}

bool StandInDockingStation::IsInsideEntranceVolume(const oVector4& point) const {
  // OffsetFrom yields an exact 0 when the point is within the box on every axis, so comparing
  // floats with 0 needs no tolerance.
  const oVector4 offset = OffsetFrom(point);
  return offset.Lane(0) == 0.0f && offset.Lane(1) == 0.0f && offset.Lane(2) == 0.0f;
}

GameObjectHandle StandInDockingStation::TakePadWithFreeHangar() { return GameObjectHandle(); }

GameObjectHandle StandInDockingStation::FindNearestBay(const oMatrix44& shipTransform) const {
  (void)shipTransform;
  return GetOwnerHandle();
}

bool StandInDockingStation::IsInsideInterior(const oVector4& position) const {
  return standin_docking::InsideBox(standin_docking::InFrame(transform_, position), oVector4::Zero(),
                                    standin_docking::kInteriorHalf);
}

oVector4 StandInDockingStation::GetVelocityAt(const oVector4& point) const {
  (void)point;
  return oVector4::Zero();
}

void StandInDockingStation::GetRailShape(float* radius, float* coneAngle) const {
  *radius = 0.0f;
  *coneAngle = 0.0f;
}

float StandInDockingStation::GetClosestRailPoint(const oVector4& position, oVector4* point) const {
  *point = position;
  return 0.0f;
}

GameObjectHandle StandInDockingStation::GetEntranceMarker(const oMatrix44& shipTransform) const {
  (void)shipTransform;
  return GetOwnerHandle();
}

oVector4 StandInDockingStation::GetDistanceTo(const oMatrix44& shipTransform) const {
  const oVector4 d = standin_docking::InFrame(transform_, shipTransform.translation);
  return oVector4(Length3f(d), 0.0f, 0.0f, 0.0f);
}

ILaunchPad* StandInDockingStation::GetPad(uint8_t number) const {
  return number < kPadCount ? &pads_[number] : nullptr;
}

uint8_t StandInDockingStation::NearestPad(const oMatrix44& shipTransform) const {
  uint8_t best = 0;
  float bestDistance = 3.4028235e38f;
  for (uint32_t i = 0; i < kPadCount; ++i) {
    const float d = Length3f(standin_docking::InFrame(pads_[i].GetLandingPointWorld(), shipTransform.translation));
    // Taken pads count too, and the strict < keeps pad 0 on a tie. A ship at x = 10 in the
    // station's frame is 60 from pad 0 and 40 from pad 1, so 1 is returned.
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint8_t>(i);
    }
  }
  return best;
}

oVector4 StandInDockingStation::OffsetFrom(const oVector4& position) const {
  const oVector4 local = standin_docking::InFrame(transform_, position);
  float o[3];
  for (int i = 0; i < 3; ++i) {
    const float d = local.Lane(i) - standin_docking::kEntranceCentre.Lane(i);
    const float h = standin_docking::kEntranceHalf.Lane(i);
    // Each lane is the shortest move back into the entrance box. At local z = 175 the point is 15
    // from the centre, so the lane gives 10 - 15 = -5; at z = 145 it gives 5.
    o[i] = d > h ? h - d : (d < -h ? -h - d : 0.0f);
  }
  return transform_.TransformVector(oVector4(o[0], o[1], o[2], 0.0f));
}

bool StandInDockingStation::OverlapsBox(const oVector4& halfExtents, const oMatrix44& box) const {
  // The box's extent along each of the station's axes against the entrance.
  const oVector4 centre = standin_docking::InFrame(transform_, box.translation);
  for (int axis = 0; axis < 3; ++axis) {
    float reach = 0.0f;
    for (int j = 0; j < 3; ++j) reach += std::fabs(Dot3f(box.rows[j], transform_.rows[axis])) * halfExtents.Lane(j);
    const float gap = std::fabs(centre.Lane(axis) - standin_docking::kEntranceCentre.Lane(axis));
    // Touching counts as overlap: an unturned box reaching 5 along z and centred at z = 175 has a
    // gap of 15 against 5 + 10.
    if (!(gap <= reach + standin_docking::kEntranceHalf.Lane(axis))) return false;
  }
  return true;
}
