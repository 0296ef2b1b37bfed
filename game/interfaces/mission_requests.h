// The mission requests the client sends to the server admin, as the
// missions subsystem sees them: each Create call returns a result object at
// once that starts pending; the server admin's register fills it when the
// answer arrives, or fails it at once when it has no server admin to call.
// The mission code polls the state once a frame and reads the fields after
// it has seen a final state.
//
// The holder of a result keeps the only owning reference; the register
// keeps none (a weak one under the request id), so a result whose holder
// let go is destroyed, and its late answer finds nothing and is dropped.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/server_admin_records.h"
#include "game/interfaces/mission_records.h"
#include "src/core/text/string.h"

// A mission object's element specs in a mission.
struct MissionObjectSpecs {
  oStringA objectName;
  std::vector<ListedItemRecord> specs;
};

// What an answered progression report changes on the client.
struct MissionProgressEffects {
  // Mission cargo: a negative change removes up to that many units, a
  // positive one every matching unit.
  int32_t cargoChange = 0;
  oStringA commodity;
  uint64_t cargoMissionId = 0;
  int64_t creditChange = 0;
  int64_t credits = 0;
  int64_t debt = 0;
  // 0 and 0xFFFF grant no permit.
  uint16_t systemPermit = 0;
  uint16_t regionPermit = 0;
  // Bit 0: the mission's cargo becomes ordinary cargo.
  uint8_t flags = 0;
  static constexpr uint8_t kReleaseCargo = 0x01;
};

class MissionListResult {
 public:
  static constexpr uint8_t kPending = 0;
  static constexpr uint8_t kAnswered = 1;
  static constexpr uint8_t kWithdrawn = 2;
  static constexpr uint8_t kFailedToConnect = 3;

  void SetFailedToConnect() { state = kFailedToConnect; }
  // Takes the list.
  void SetAnswer(std::vector<MissionOffer>& offers) {
    missions.swap(offers);
    state = kAnswered;
  }

  uint8_t state = kPending;
  std::vector<MissionOffer> missions;
};

class MissionAcceptResult {
 public:
  static constexpr uint8_t kPending = 0;
  static constexpr uint8_t kAnswered = 1;
  static constexpr uint8_t kFailedToConnect = 3;

  void SetFailedToConnect() { state = kFailedToConnect; }
  // Takes the specs list.
  void SetAnswer(bool isAccepted, const oStringA& answerText, uint32_t count, std::vector<MissionObjectSpecs>& specs,
                 uint64_t mission) {
    accepted = isAccepted;
    text = answerText;
    cargoCount = count;
    objectSpecs.swap(specs);
    missionId = mission;
    state = kAnswered;
  }

  uint8_t state = kPending;
  bool accepted = false;
  // Accepted: the commodity loaded as mission cargo (empty for none);
  // refused: the server's reason.
  oStringA text;
  uint32_t cargoCount = 0;
  std::vector<MissionObjectSpecs> objectSpecs;
  uint64_t missionId = 0;
};

// The specs of every mission that involves one queried object.
struct MissionSpecsForObject {
  uint64_t missionId = 0;
  std::vector<ListedItemRecord> specs;
};

class MissionObjectQueryResult {
 public:
  static constexpr uint8_t kPending = 0;
  static constexpr uint8_t kAnswered = 1;
  // The exchange has taken the specs out.
  static constexpr uint8_t kConsumed = 2;
  static constexpr uint8_t kFailedToConnect = 3;

  void SetFailedToConnect() { state = kFailedToConnect; }
  void SetAnswer(std::vector<MissionSpecsForObject>& specs) {
    missionSpecs.swap(specs);
    state = kAnswered;
  }
  // The answered specs, once; the result is consumed and empty after.
  std::vector<MissionSpecsForObject> TakeSpecs() {
    std::vector<MissionSpecsForObject> taken;
    taken.swap(missionSpecs);
    state = kConsumed;
    return taken;
  }

  std::vector<MissionSpecsForObject> missionSpecs;
  uint8_t state = kPending;
};

class MissionUpdateResult {
 public:
  static constexpr uint8_t kPending = 0;
  static constexpr uint8_t kAnswered = 1;
  static constexpr uint8_t kFailedToConnect = 2;
  static constexpr uint8_t kRefused = 3;

  void SetFailedToConnect() { state = kFailedToConnect; }
  void SetUpdateAnswer(std::vector<MissionObjectSpecs>& specs, const MissionProgressEffects& answerEffects) {
    final = false;
    objectSpecs.swap(specs);
    effects = answerEffects;
    state = kAnswered;
  }
  // A final answer carries no specs.
  void SetFinalAnswer(const MissionProgressEffects& answerEffects, const std::vector<MissionReplyEntry>& replies) {
    final = true;
    objectSpecs.clear();
    effects = answerEffects;
    replyTexts = replies;
    state = kAnswered;
  }
  void SetRefused() { state = kRefused; }

  std::vector<MissionObjectSpecs> objectSpecs;
  bool final = false;
  MissionProgressEffects effects;
  std::vector<MissionReplyEntry> replyTexts;
  uint8_t state = kPending;
};

// The server admin's mission calls, offered by its register.
class IMissionServerRequests {
 public:
  static constexpr const char* kInterfaceName = "IMissionServerRequests";
  // The register is ready to take requests.
  virtual bool IsReady() const = 0;
  // The current server admin (null without one); only compared, never
  // called.
  virtual const void* CurrentServerAdmin() const = 0;
  virtual std::shared_ptr<MissionListResult> CreateMissionListRequest(uint32_t a, uint32_t b, uint64_t c) = 0;
  // The accepted mission's common spec part, with the names of every
  // registered mission object.
  virtual std::shared_ptr<MissionAcceptResult> CreateMissionAcceptRequest(const MissionItemRecord& mission,
                                                                          const std::vector<oStringA>& names) = 0;
  virtual std::shared_ptr<MissionObjectQueryResult> CreateMissionObjectQueryRequest(const oStringA& name) = 0;
  // A progression report: the reporting element's common spec part, with
  // the names of the mission's listening objects.
  virtual std::shared_ptr<MissionUpdateResult> CreateMissionUpdateRequest(const MissionItemRecord& element,
                                                                          const std::vector<oStringA>& names) = 0;
  // Tells the server admin that the mission web database is stable; false
  // (and logged) without one.
  virtual bool InformMissionWebDatabaseStable() { return false; }

 protected:
  ~IMissionServerRequests() = default;
};
