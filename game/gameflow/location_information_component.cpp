/*
 * Fetches and holds the star system description in steps driven by repeated readiness calls.
 * ReadinessPhase2 first takes hold of the star system and sends the request, later polls it, and
 * hands the finished reply to ReadReply, which fills description_ for the getters to answer from.
 * The flags described_ and failed_ end the wait; system_ being set keeps the first step from
 * running again. The component type itself is shared by counted register and unregister calls.
 */
#include "game/gameflow/location_information_component.h"

#include <cmath>

#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/space_location_admin.h"

LocationInformationComponent::LocationInformationComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), controllingOnly_(data != nullptr && *static_cast<const uint8_t*>(data) != 0) {}

LocationInformationComponent::~LocationInformationComponent() = default;

void LocationInformationComponent::OnAttached() {
  if (Data() == nullptr || DataBytes() < sizeof(LocationInformationSettings)) return;
  const auto* settings = static_cast<const LocationInformationSettings*>(Data());
  for (uint32_t i = 0; i < StarSystemDescription::kReferenceSystems; ++i) {
    const char* name = SlotText(settings->referenceSystems[i], 256);
    // A null text becomes an empty name, so each index holds a string for GetPowerProximity.
    referenceSystems_[i] = oStringA(name != nullptr ? name : "");
  }
}

void LocationInformationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationInformation>(registry, this, clearing);
}

bool LocationInformationComponent::IsOnline() const {
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  return flow != nullptr && flow->IsOnline();
}

bool LocationInformationComponent::MarketHasService(uint64_t marketId, int32_t serviceCode) const {
  // The online state is asked for at each call, so the answer can change while the description
  // stays the same.
  return description_.MarketHasService(marketId, serviceCode, IsOnline());
}

bool LocationInformationComponent::GetLocation(BodyFrameLocation* out) const {
  const ISpaceLocationAdmin* admin = LookupInterface<ISpaceLocationAdmin>();
  // On false, out is left untouched.
  if (admin == nullptr) return false;
  *out = admin->GetLocation();
  return true;
}

bool LocationInformationComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const ISpaceLocationAdmin* admin = LookupInterface<ISpaceLocationAdmin>();
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  if (!system_ && admin != nullptr && kilnstar != nullptr) {
    const BodyFrameLocation place = admin->GetLocation();
    // An address of 0 or a frame that is not finite means the container has no place yet; the next
    // readiness call looks again.
    if (place.bodyAddress != 0 && IsFiniteTransformD(place.Frame())) {
      // The system part of the address: its high word masked to 23 bits.
      const uint64_t address = place.bodyAddress & BodyAddress::kSystemMask;
      system_ = kilnstar->GetStarSystem(SystemAddress(address), 0, 0, 0);
      // The full address is kept for ReadReply, although the star system and the request use just
      // its system part.
      ownAddress_ = place.bodyAddress;
      if (IsOnline()) {
        request_ = std::make_unique<GameWebRequest>(this, oWeb::kHttpGet, kPath);
        request_->Send(WebRequestParams::StarSystem(address));
      } else {
        described_ = true;
      }
    }
  }
  // The reply waits for the star system because ReadReply searches it for stations. Offline,
  // described_ is already set and this state does not matter.
  const bool systemReady = system_ && system_->GetState() == StarSystem::kReady;
  if (systemReady && !described_ && !failed_ && request_ != nullptr) {
    if (request_->IsPending() && request_->Update()) {
      if (request_->Succeeded()) {
        ReadReply();
      } else {
        failed_ = true;
      }
    }
  }
  // A failed request also counts as ready, so a server error does not hold the location back.
  if (described_ || failed_) return true;
  reporter.AddReasonText(system_ ? "Waiting for the star system's description" : "Waiting for the location's place");
  return false;
}

void LocationInformationComponent::ReadReply() {
  const StarSystem* system = system_.Get();
  // Turns a market id into its station's address by using it as a station id; 0 means the system
  // has no such station.
  const auto stations = [system](uint64_t marketId) -> uint64_t {
    const SystemBodyRef station = system->FindStationById(marketId);
    return station ? station->Address().Value() : 0;
  };
  description_.SetFactionRegistry(LookupInterface<IFactionRegistry>());
  description_.Read(request_->GetReplyText(), stations, ownAddress_, controllingOnly_);
  described_ = true;
}

namespace {

std::unique_ptr<ComponentType<LocationInformationComponent>> gLocationInformationType;
int32_t gLocationInformationUsers = 0;

}  // namespace

void RegisterLocationInformationComponent() {
  // Calls are counted: after two registrations the first unregister takes the count from 2 to 1
  // and keeps the type, and the second destroys it.
  if (gLocationInformationUsers++ > 0) return;
  gLocationInformationType = std::make_unique<ComponentType<LocationInformationComponent>>(
      LocationInformationComponent::kClassName, LocationInformationComponent::kPoolElements,
      FixedPool::kUnlimitedBlocks, LocationInformationComponent::kClassKey);
}

void UnregisterLocationInformationComponent() {
  // The test for 0 comes before the decrement, so a surplus call cannot push the count below zero.
  if (gLocationInformationUsers == 0 || --gLocationInformationUsers > 0) return;
  gLocationInformationType.reset();
}
