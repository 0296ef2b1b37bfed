/*
 * Reads a settings block on attaching, then counts a lifetime down on GamePhaseHubC and kills the
 * owning object once it is used up. While active, the cloud can also hold an item in the scene's
 * octree, which it owns and takes out on deactivation or destruction. Departure transforms collect
 * in one list; OnSecondaryOn turns them into world-space lines, and OnSecondaryOff clears the
 * lines but keeps the transforms. Activation relies on the settings and countdown that attaching
 * has filled in.
 */
#include "game/ship/flight/hyperspace_cloud_component.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/physics/loose_octree_interface.h"

std::atomic<bool> HyperspaceCloudComponent::gShortSettingsReported{false};

const UpdatePass<HyperspaceCloudComponent, &HyperspaceCloudComponent::lifetimeSlot_, float,
                 &HyperspaceCloudComponent::UpdateLifetime>
    HyperspaceCloudComponent::kLifetimePass;

HyperspaceCloudComponent::HyperspaceCloudComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  lifetimeSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(lifetimeSlot_.hub);
}

HyperspaceCloudComponent::~HyperspaceCloudComponent() {
  // An object destroyed while still active has its item and subscription released here. After
  // OnDeactivated both tests fail, so nothing is released twice.
  if (octreeItem_ != nullptr) {
    octreeItem_->Remove();
    delete octreeItem_;
  }
  if (lifetimeSubscribed_) SubscriberSlot::UnsubscribeLocal(lifetimeSlot_, kLifetimePass);
}

void HyperspaceCloudComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHyperspaceCloud>(registry, this, clearing);
}

void HyperspaceCloudComponent::OnAttached() {
  // A longer block is accepted and its tail ignored. A shorter one leaves settings_ zeroed, so the
  // lifetime is 0 and the first pass with a positive dt kills the cloud.
  if (Data() != nullptr && DataBytes() >= sizeof settings_) {
    std::memcpy(&settings_, Data(), sizeof settings_);
  } else if (!gShortSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings of %u bytes (%u expected); the cloud has no item, lifetime or trails", kClassName,
                    DataBytes(), static_cast<uint32_t>(sizeof settings_));
  }
  remaining_ = settings_.lifetime;
  const char* name = settings_.cloudItem.Get();
  itemNamed_ = name != nullptr && name[0] != '\0';
  if (!itemNamed_) return;
  // Without a database item_ stays empty, which ItemReady treats like a name that was not found.
  if (const IItemDatabase* items = LookupInterface<IItemDatabase>()) item_ = items->FindItem(name);
}

bool HyperspaceCloudComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // The cap bounds what BuildTrailLine allocates, since that method does not check it: 4096
  // segments pass and give 4097 vertices per trail.
  if (settings_.trailSegments <= kMaxTrailSegments) return true;
  return reporter.AppendFormat("%s: TrailSegments %u is more than %u", kClassName, settings_.trailSegments,
                               kMaxTrailSegments);
}

void HyperspaceCloudComponent::OnActivated() {
  // Sensors see the cloud through the scene's index, as a space object of
  // kind 3 at the cloud's place.
  if (settings_.sensorVisible != 0 && octreeItem_ == nullptr) {
    if (ILooseOctree* octree = LookupInterface<ILooseOctree>()) {
      // Identity places the item at the origin when there is no location. The place is taken once;
      // this class does not move the item afterwards.
      oMatrix44 t = oMatrix44::Identity();
      if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&t);
      OctreeItemArgs args;
      args.userWord = kOctreeKind;
      args.handle = GetOwnerHandle();
      octreeItem_ = octree->CreateItem(t.translation, oVector4::Zero(), args);
    }
  }
  if (!lifetimeSubscribed_) {
    // The flag follows the result, so a failed subscription is tried again on the next activation
    // and is not unsubscribed.
    lifetimeSubscribed_ = SubscriberSlot::SubscribeLocal(lifetimeSlot_, kLifetimePass) != nullptr;
  }
}

// remaining_ is left alone, so a cloud activated again without a new attach goes on with what was
// left of its lifetime.
void HyperspaceCloudComponent::OnDeactivated() {
  if (octreeItem_ != nullptr) {
    octreeItem_->Remove();
    delete octreeItem_;
    // Null lets the next activation create a new item and keeps the destructor from deleting this
    // one again.
    octreeItem_ = nullptr;
  }
  if (!lifetimeSubscribed_) return;
  SubscriberSlot::UnsubscribeLocal(lifetimeSlot_, kLifetimePass);
  lifetimeSubscribed_ = false;
}

void HyperspaceCloudComponent::OnSecondaryOn() {
  oMatrix44 t = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&t);
  for (CloudTrail& trail : departures_) {
    // The departure is relative to the cloud, so it comes first in the product and the cloud's own
    // transform second. Row 2 is the forward axis and is not normalised here.
    const oMatrix44 world = RowProduct(trail.departure, t);
    trail.line = BuildTrailLine(world.translation, world.rows[2], settings_.trailLength, settings_.trailSegments);
  }
}

void HyperspaceCloudComponent::OnSecondaryOff() {
  for (CloudTrail& trail : departures_) trail.line.clear();
}

IHyperspaceWake* HyperspaceCloudComponent::GetWake() const {
  // The source is asked anew on each call, so callers must expect null until that object is going
  // live.
  if (!source_.IsGoingLiveOrLater()) return nullptr;
  return source_.GetInterfacePlain<IHyperspaceWake>();
}

void HyperspaceCloudComponent::AddDeparture(const oMatrix44& transform) {
  CloudTrail trail;
  trail.departure = transform;
  departures_.push_back(std::move(trail));
}

bool HyperspaceCloudComponent::IsHighEnergy() const {
  HyperspaceCloudData record{};
  // The zeroed record makes a missing or short block answer low energy.
  if (Data() != nullptr && DataBytes() >= sizeof record) std::memcpy(&record, Data(), sizeof record);
  return record.highEnergy != 0;
}

oStringA HyperspaceCloudComponent::GetDisplayName() const {
  return oStringA(IsHighEnergy() ? kHighEnergyName : kLowEnergyName);
}

std::vector<flight::CloudTrailVertex> HyperspaceCloudComponent::BuildTrailLine(const oVector4& p, const oVector4& f,
                                                                               float length, uint32_t segments) {
  std::vector<flight::CloudTrailVertex> line;
  // The positions divide by the segment count: no segments, no line.
  if (segments == 0) return line;
  const uint32_t n = segments + 1;
  line.resize(n);
  for (uint32_t j = 0; j < n; ++j) {
    const float s = static_cast<float>(j) / static_cast<float>(segments);
    // Squaring s crowds the vertices near p and spreads them towards the far end: length 100 with
    // 4 segments gives offsets of 0, 6.25, 25, 56.25 and 100.
    const oVector4 offset = f * (length * s * s);
    line[j].position = SetW(p + offset, 1.0f);
    line[j].offset = SetW(offset, 0.0f);
    line[j].colour = oVector4(1.0f, 1.0f, 1.0f, 0.5f);
  }
  // Both ends fade in steps of 0.1, the first half from the first vertex
  // on and the rest from the last one back.
  static constexpr float kFade[5] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f};
  const uint32_t half = n / 2;
  // Splitting at half keeps the two fades from overlapping on short lines. With 4 segments n is 5,
  // head 2 and tail 3, so the alphas are 0, 0.1, 0.2, 0.1 and 0. From 9 segments on both are 5,
  // and vertices between them keep 0.5.
  const uint32_t head = std::min(5u, half);
  const uint32_t tail = std::min(5u, n - half);
  for (uint32_t i = 0; i < head; ++i) line[i].colour = SetW(line[i].colour, kFade[i]);
  for (uint32_t i = 0; i < tail; ++i) {
    line[n - 1 - i].colour = SetW(line[n - 1 - i].colour, kFade[i]);
  }
  return line;
}

bool HyperspaceCloudComponent::ItemReady() const {
  // An item that is not found shows nothing, and the lifetime still runs.
  return !itemNamed_ || item_.IsEmpty() || item_.GetData() != nullptr;
}

bool HyperspaceCloudComponent::UpdateLifetime(float dt) {
  // Time spent waiting for the item's data is not taken off the lifetime.
  if (!ItemReady()) return false;
  remaining_ -= dt;
  // Every pass from then on asks again, until the object goes.
  if (remaining_ < 0.0f) GetOwnerHandle().KillObject(0);
  return false;
}
