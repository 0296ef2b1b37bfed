/*
 * Copies the prototype record once on attaching and answers the anchor queries from that copy. The
 * registry pointer found then and signedIn_ carry over to SignOut, so an object is taken out of
 * the registry only if it was added.
 */
#include "game/travel/shipcomponents/location_anchor_component.h"

#include <atomic>
#include <cstring>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_log.h"

namespace {
// Shared by every anchor in the process; exchange returns the old value, so just the first short
// record is logged.
std::atomic<bool> gShortDataReported{false};
}  // namespace

void LocationAnchorComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAnchor>(registry, this, clearing);
}

void LocationAnchorComponent::OnAttached() {
  if (Data() != nullptr && DataBytes() >= sizeof(LocationAnchorData)) {
    std::memcpy(&data_, Data(), sizeof data_);
  } else if (!gShortDataReported.exchange(true)) {
    ObjectLogFormat(1, "%s: data of %u bytes is shorter than its %u; the radii are 0", kClassName, DataBytes(),
                    static_cast<uint32_t>(sizeof(LocationAnchorData)));
  }
  registry_ = LookupInterface<IAnchorRegistry>();
  if (registry_ != nullptr) {
    registry_->AddAnchor(GetOwnerHandle());
    signedIn_ = true;
  }
}

void LocationAnchorComponent::OnDeactivated() { SignOut(); }

void LocationAnchorComponent::SignOut() {
  // Clearing signedIn_ below makes a second call do nothing.
  if (!signedIn_ || registry_ == nullptr) return;
  registry_->RemoveAnchor(GetOwnerHandle());
  signedIn_ = false;
}

void LocationAnchorComponent::GetAnchorSphere(oVector4* sphere) const {
  *sphere = oVector4(data_.captureRadius, 0.0f, 0.0f, 0.0f);
}

void LocationAnchorComponent::GetExclusionSphere(oVector4* sphere) const {
  *sphere = oVector4(data_.exclusionRadius, 0.0f, 0.0f, 0.0f);
}
