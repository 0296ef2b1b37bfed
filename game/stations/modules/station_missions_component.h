// StationMissionsComponent (key 0xF63C7DC8): a station's go-between with the
// mission service (IMissionRegistry, found in the station's ancestors or
// the global registry). It asks for the station's mission list, keyed by
// the station's object id (low word first) and its system address, and
// keeps the list that comes back; it sends one accept on the station's
// behalf and keeps whether it was granted; and it keeps the hand-in offers
// that missions make at the station, telling its listeners of each change.
//
// Each request is held until it is answered or replaced: a new request
// withdraws the one still out. The component is ready once the star system
// of the station's location is made. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/mission_services.h"

class IKilnstar;

class StationMissionsComponent final : public ComponentBase,
                                       public IStationMissions,
                                       private MissionListListener,
                                       private MissionAcceptListener {
 public:
  static constexpr const char* kClassName = "StationMissionsComponent";
  static constexpr uint32_t kClassKey = 0xF63C7DC8u;
  static constexpr uint32_t kPoolElements = 1;

  StationMissionsComponent(GameObject* owner, const void* data);
  ~StationMissionsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Holds the star system of the station's location and waits until it is
  // made (generated past level 1 and linked).
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // IStationMissions.
  void AddHandInOffer(IMissionHandInOffer* offer) override;
  void RemoveHandInOffer(IMissionHandInOffer* offer) override;
  std::vector<IMissionHandInOffer*> GetHandInOffers() const override { return offers_; }
  const std::vector<MissionOffer>& GetMissionList() const override { return missions_; }
  bool HasMissionList() const override { return listReceived_; }
  void RequestMissionList() override;
  void SendRequest(const MissionItemRecord& record) override;
  bool IsRequestPending() const override { return record_.active; }
  bool WasRequestGranted() const override { return granted_; }
  void AddListener(IStationMissionsListener* listener) override { listeners_.push_back(listener); }
  void RemoveListener(IStationMissionsListener* listener) override;

  const StarSystemRef& System() const { return system_; }

 private:
  struct ListToken {
    IMissionRegistry* service = nullptr;
    uint8_t serial = 0;
    bool active = false;
  };
  struct RecordToken {
    IMissionRegistry* service = nullptr;
    bool active = false;
  };

  // MissionListListener.
  void OnMissionList(const std::vector<MissionOffer>& offers) override;
  void OnMissionListFailed() override;
  // MissionAcceptListener.
  void OnMissionAccepted() override;
  void OnMissionAcceptFailed() override;

  void WithdrawList(ListToken& token);
  void WithdrawRecord(RecordToken& token);
  void Tell(uint32_t kind);

  IKilnstar* systems_ = nullptr;
  StarSystemRef system_;
  ListToken list_;
  RecordToken record_;
  std::vector<MissionOffer> missions_;
  bool listReceived_ = false;
  std::vector<IMissionHandInOffer*> offers_;
  bool granted_ = false;
  std::vector<IStationMissionsListener*> listeners_;
};
