// LocationInformationComponent (key 0x76AD92D7): the description of the
// location's star system, read from the web API server's star-system
// document when the location becomes ready, and answered through
// ILocationInformation (and the polity lookups below) to the cargo hold,
// the HUD, station services and missions.
//
// Readiness (second phase): once the location's container gives a place
// (a finite frame and an address), the component holds the star system of
// that address and, when the game runs online, asks the server for its
// description ("1.5/vantor/starsystem", "systemAddr=" the address);
// offline there is nothing to fetch and it counts as described. Once the
// star system is ready it polls the request; the component is ready when
// the reply was read or the request failed. Until then, and after a
// failure or a reply that does not read, it answers the defaults (figures
// 0.5, the default polity).
//
// The data block's first byte, when set, keeps the controlling polity as
// the current one even at a station whose market belongs to another; the
// three 32-bit slots from byte 4 name the reference systems of the power
// proximity (LocationInformationSettings; a shorter block names none).
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "galaxy/systems/star_system.h"
#include "game/galaxyserver/star_system_description.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/location_information.h"
#include "src/core/memory/ptr32.h"

struct LocationInformationSettings {
  uint8_t controllingOnly;
  uint8_t unused[3];
  Ptr32<const char> referenceSystems[StarSystemDescription::kReferenceSystems];
};

class LocationInformationComponent final : public ComponentBase, public ILocationInformation {
 public:
  static constexpr const char* kClassName = "LocationInformationComponent";
  static constexpr uint32_t kClassKey = 0x76AD92D7u;
  static constexpr uint32_t kPoolElements = 4;
  static constexpr const char* kPath = "1.5/vantor/starsystem";

  LocationInformationComponent(GameObject* owner, const void* data);
  ~LocationInformationComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  const StarSystemDescription& Description() const { return description_; }
  const SystemPolity& GetCurrentPolity() const { return description_.GetCurrentPolity(); }
  const SystemPolity& GetControllingPolity() const { return description_.GetControllingPolity(); }
  const SystemPolity& GetPolityOfStation(uint64_t address) const { return description_.GetPolityOfStation(address); }
  bool CurrentPolityHasNoLaws() const { return description_.CurrentPolityHasNoLaws(); }
  float GetNearestReferenceDistance() const { return description_.GetNearestReferenceDistance(); }
  float GetPowerProximity() const { return description_.GetPowerProximity(referenceSystems_); }
  const std::vector<uint64_t>& GetMinorFactionIds() const { return description_.GetMinorFactionIds(); }
  // social 0, crim 1, corp 2, auth 3.
  std::vector<uint64_t> GetMinorFactionIdsOfType(uint32_t type) const {
    return description_.GetMinorFactionIdsOfType(type);
  }
  // The location container's place; false without a container.
  bool GetLocation(BodyFrameLocation* out) const;

  // ILocationInformation.
  const std::vector<oStringA>* GetFirstMarketExports() const override { return description_.GetFirstMarketExports(); }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override {
    return description_.GetFirstPolityIllegalCommodities();
  }
  oStringA GetMinorFactionState() const override { return description_.GetMinorFactionState(); }
  bool IsDescribed() const override { return described_; }
  bool HasFailed() const override { return failed_; }
  bool IsIllegalInCurrentPolity(const oStringA& commodity) const override {
    return description_.IsIllegalInCurrentPolity(commodity);
  }
  bool MarketHasService(uint64_t marketId, int32_t serviceCode) const override;
  float GetSecurity() const override { return description_.GetSecurity(); }
  float GetDevelopmentLevel() const override { return description_.GetDevelopmentLevel(); }
  float GetStandardOfLiving() const override { return description_.GetStandardOfLiving(); }
  float GetWealth() const override { return description_.GetWealth(); }
  uint64_t GetPopulation() const override { return description_.GetPopulation(); }
  std::vector<uint64_t> GetMinorFactionIdsOfKind(uint32_t kind) const override {
    return description_.GetMinorFactionIdsOfKind(kind);
  }
  std::vector<uint64_t> GetFactionsPresent() const override { return description_.GetMinorFactionIds(); }
  std::vector<uint64_t> GetFactionsOfType(uint32_t type) const override {
    return description_.GetMinorFactionIdsOfType(type);
  }
  ControllingFactionRecord GetControllingFaction() const override { return description_.GetControllingFaction(); }
  uint64_t GetCurrentFactionKey() const override { return description_.GetCurrentFactionKey(); }
  uint64_t GetControllingFactionId() const override { return description_.GetControllingFactionId(); }
  oStringA GetGovernmentName() const override { return description_.GetGovernmentName(); }
  CrimePenalty GetLaw(int32_t kind) const override {
    return kind >= 0 && kind < static_cast<int32_t>(kLawKindCount) ? GetCurrentPolity().laws[kind] : CrimePenalty();
  }
  bool HasNoLaws() const override { return description_.CurrentPolityHasNoLaws(); }
  bool AreCrimesSuspended() const override { return crimesSuspended_; }
  void SetCrimesSuspended(bool suspended) override { crimesSuspended_ = suspended; }
  int32_t GetSharedFlag() const override { return sharedFlag_; }
  void SetSharedFlag(int32_t value) override { sharedFlag_ = value; }

 private:
  bool IsOnline() const;
  void ReadReply();

  bool controllingOnly_ = false;
  oStringA referenceSystems_[StarSystemDescription::kReferenceSystems];
  StarSystemRef system_;
  uint64_t ownAddress_ = 0;
  std::unique_ptr<GameWebRequest> request_;
  StarSystemDescription description_;
  int32_t sharedFlag_ = 0;
  bool crimesSuspended_ = false;
  bool described_ = false;
  bool failed_ = false;
};

void RegisterLocationInformationComponent();
void UnregisterLocationInformationComponent();
