// DeskMissionRequests: the server admin's mission calls answered in process
// by the island server's mission desk over the stand-in commander store,
// for the headless client. Each answer is given on the pump after its
// request was made, as if it had crossed the wire; a result whose holder
// let go is not answered. A report's credit change is paid into the
// store's playing commander and its balance is the answer's credits, as
// the island server does.
//
// Each call prints one line as the island server logs it: "mission list:
// N offers", "mission accept NAME: mission ID, cargo N COMMODITY, objects
// NAME=TYPES ..." (or "... refused: REASON"), "mission object registered
// NAME: N missions ID=TYPES ...", "mission report MISSION/ELEMENT: update
// ..." / ": final, credits N (+N), N replies" / " refused: REASON", and
// "InformMissionWebDatabaseStable".
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/interfaces/mission_requests.h"
#include "tools/missiondump/mission_desk.h"

namespace standin_store {
class Store;
}

class DeskMissionRequests final : public IMissionServerRequests {
 public:
  // The clock gives the server's seconds the templates' "+N" count from.
  DeskMissionRequests(missiondump::MissionDesk desk, standin_store::Store* store, std::function<uint64_t()> clock,
                      std::function<void(const std::string&)> print);

  bool IsReady() const override { return true; }
  const void* CurrentServerAdmin() const override { return this; }
  std::shared_ptr<MissionListResult> CreateMissionListRequest(uint32_t a, uint32_t b, uint64_t c) override;
  std::shared_ptr<MissionAcceptResult> CreateMissionAcceptRequest(const MissionItemRecord& mission,
                                                                  const std::vector<oStringA>& names) override;
  std::shared_ptr<MissionObjectQueryResult> CreateMissionObjectQueryRequest(const oStringA& name) override;
  std::shared_ptr<MissionUpdateResult> CreateMissionUpdateRequest(const MissionItemRecord& element,
                                                                  const std::vector<oStringA>& names) override;
  bool InformMissionWebDatabaseStable() override;

  // Answers the requests made before this pump.
  void Pump();
  bool HasUnanswered() const { return !due_.empty(); }

 private:
  missiondump::MissionDesk desk_;
  standin_store::Store* store_;
  std::function<uint64_t()> clock_;
  std::function<void(const std::string&)> print_;
  std::vector<std::function<void()>> due_;
  uint32_t asked_ = 0;
};
