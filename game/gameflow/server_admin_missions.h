// ServerAdminMissionRequests: the server admin register's mission calls as
// the missions subsystem makes them (IMissionServerRequests). Each Create
// sends its request through the register under a new request id and hands
// back a result that starts pending (or has failed at once without a server
// admin); the register passes each answer on by its request id, and the
// result it names is filled from the answer's records. Only weak references
// are kept: a result whose holder let go is gone, and its late answer is
// dropped. An answer whose records do not read fails its result.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/gameflow/server_admin.h"
#include "game/interfaces/mission_requests.h"

class ServerAdminRegister;

class ServerAdminMissionRequests final : public IMissionServerRequests {
 public:
  explicit ServerAdminMissionRequests(ServerAdminRegister& owner) : owner_(owner) {}

  bool IsReady() const override { return true; }
  const void* CurrentServerAdmin() const override;
  std::shared_ptr<MissionListResult> CreateMissionListRequest(uint32_t a, uint32_t b, uint64_t c) override;
  std::shared_ptr<MissionAcceptResult> CreateMissionAcceptRequest(const MissionItemRecord& mission,
                                                                  const std::vector<oStringA>& names) override;
  std::shared_ptr<MissionObjectQueryResult> CreateMissionObjectQueryRequest(const oStringA& name) override;
  std::shared_ptr<MissionUpdateResult> CreateMissionUpdateRequest(const MissionItemRecord& element,
                                                                  const std::vector<oStringA>& names) override;
  bool InformMissionWebDatabaseStable() override;

  // The register's answers: the list of offers; the accept (its objects'
  // specs, the flag, the mission id, the text and the cargo count); the
  // object query (specs per mission); an update (the objects' new specs and
  // the effects), a final answer (the effects and the reply entries) and a
  // refusal of a progression report.
  void OnListAnswer(uint32_t request, const RawArgumentBits& rest);
  void OnAcceptAnswer(uint32_t request, const RawArgumentBits& rest);
  void OnObjectQueryAnswer(uint32_t request, const RawArgumentBits& rest);
  void OnUpdateAnswer(uint32_t request, const RawArgumentBits& rest);
  void OnFinalAnswer(uint32_t request, const ItemRecordA& effects, const RawArgumentBits& replies);
  void OnUpdateRefused(uint32_t request);

  // Results still waiting for their answer and still held.
  size_t WaitingCount() const;

 private:
  template <class Result>
  using Table = std::unordered_map<uint32_t, std::weak_ptr<Result>>;
  template <class Result>
  static std::shared_ptr<Result> Take(Table<Result>& table, uint32_t request);

  ServerAdminRegister& owner_;
  Table<MissionListResult> lists_;
  Table<MissionAcceptResult> accepts_;
  Table<MissionObjectQueryResult> queries_;
  Table<MissionUpdateResult> updates_;
};

// The effects of an answered progression report as item record A carries
// them (the flags in the low byte of the third 16-bit value).
MissionProgressEffects MissionEffectsOf(const ItemRecordA& record);
ItemRecordA ItemRecordOfEffects(const MissionProgressEffects& effects);
