// SurveyCache: the survey client's records and requests. For the player's
// commander it keeps a survey record per star system (its body records,
// the detail level and key the system was generated with, its scannable
// body count), the five lists of web API requests in flight (body scans,
// multiscans, body and system survey info, system keys) and the systems
// it waits for until the star-system manager has made them ready at the
// wanted detail level. It answers ISurveyData; the survey client component
// owns it, forwards its interface to it and runs Update once a frame where
// it has local authority.
//
// Online (the player character is kept by the web API and has a commander
// id, decided at each call) bits are sent to the server and the replies
// merged into the records; offline the same operations set the bits
// locally and send nothing. Replies are outside data (survey_replies.h).
//
// What the cache needs of its surroundings comes through SurveyClientHost.
// Game thread only; no locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "galaxy/systems/star_system.h"
#include "game/galaxyserver/survey_replies.h"
#include "game/galaxyserver/survey_scan_targets.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/survey_data.h"
#include "src/core/text/string.h"

class IKilnstar;
class IPlayerCharacter;
class IPrototypeSpawner;
struct SystemMetaData;

class SurveyClientHost {
 public:
  virtual IKilnstar* Kilnstar() = 0;
  // The player's character (null: none).
  virtual const IPlayerCharacter* PlayerCharacter() = 0;
  // The system's metadata record (null: none).
  virtual const SystemMetaData* FindMetaData(uint64_t system) = 0;
  // The services the survey requests are made with.
  virtual WebRequestContext RequestContext() = 0;
  // A scan result text on the cockpit of the player's ship (kind 1
  // failure, 3 information).
  virtual void PostCockpitMessage(int32_t kind, const oStringA& token) = 0;
  // Whether the call runs on the RunLoop thread (where star systems may be
  // asked for).
  virtual bool OnRunLoopThread() = 0;
  // The current location object (left empty when there is none), where
  // scan-target objects are spawned and discoveries are told.
  virtual void GetLocationObject(GameObjectHandle* out) { (void)out; }
  // What spawns scan-target objects (null: none are spawned).
  virtual IPrototypeSpawner* Spawner() { return nullptr; }

 protected:
  ~SurveyClientHost() = default;
};

// A star system the client waits for until it is ready at the wanted
// level (1 or 2).
struct SurveyPendingSystem {
  uint64_t address = 0;
  StarSystemRef system;
  int32_t wanted = 2;
  bool requested = false;
};

class SurveyCache final : public ISurveyData {
 public:
  static constexpr const char* kInfoPath = "1.5/vantor/survey/info";
  static constexpr const char* kKeyPath = "1.5/vantor/survey/info/lite";
  static constexpr const char* kScanPath = "1.5/vantor/survey/body/scan";
  static constexpr const char* kMultiscanPath = "1.5/vantor/survey/body/multiscan";
  // The metadata survey state of a system whose bodies count as surveyed
  // for everyone.
  static constexpr uint32_t kFullySurveyed = 2;

  explicit SurveyCache(SurveyClientHost* host);
  ~SurveyCache();
  SurveyCache(const SurveyCache&) = delete;
  SurveyCache& operator=(const SurveyCache&) = delete;

  // Replies, then the pending systems, then the scan targets; once a frame.
  void Update();
  // Lets go of the current system, drops every record, cancels the
  // requests but the multiscans (which stay in their list) and empties the
  // pending systems.
  void Clear();

  // ISurveyData.
  bool GetCompleteSystem(uint64_t system, const SurveySystemRecord** out) override;
  bool GetBodyRecord(uint64_t body, const SurveyBodyRecord** out) override;
  bool HasSurveyPresence(uint64_t system, bool* flag) override;
  bool IsSystemListed(uint64_t system) override;
  bool IsScannableKind(uint32_t kind) const override { return IsScannable(kind); }
  bool CanHoldBit(uint32_t kind, int32_t bit) const override { return CanHold(kind, bit); }
  void RecordBit(uint64_t body, int32_t bit) override;
  void RecordBits(uint64_t system, const std::vector<uint64_t>& bodies, const std::vector<int32_t>& bits) override;
  void RequestSystemInfo(uint64_t system) override;
  void RequestBodyInfo(uint64_t body) override;
  void OnLocationEntered(const GameObjectHandle& location) override;
  SurveyScanTarget* FindScanTarget(uint64_t body) override { return targets_.Find(body); }
  int32_t TargetState(uint64_t body) override { return targets_.TargetState(body); }
  bool PickBodyTarget(const oMatrix44& view, float range, float cone, GameObjectHandle* out, float* score) override {
    return targets_.PickBodyTarget(current_.Get(), view, range, cone, out, score);
  }
  bool PickPointTarget(int32_t group, const oMatrix44& view, float range, float cone, GameObjectHandle* out,
                       float* score) override {
    return targets_.PickPointTarget(current_.Get(), group, view, range, cone, out, score);
  }
  bool TestInView(const GameObjectHandle& object, float range, float cone, const oMatrix44& view,
                  const std::vector<SurveySphere>& occluders, float* score) override;
  bool HasActiveGroup(uint64_t body, int32_t group) override { return targets_.HasActiveGroup(body, group); }
  void SpawnGroup(uint64_t body, int32_t group) override { targets_.SpawnGroup(body, group); }
  void OnPointScanStarted(const GameObjectHandle& point) override { targets_.OnPointScanStarted(point); }
  void OnPointScanStopped(const GameObjectHandle& point) override { targets_.OnPointScanStopped(point); }
  void OnPointScanned(const GameObjectHandle& point, int32_t group, float threshold) override {
    targets_.OnPointScanned(point, group, threshold);
  }
  void MarkTargetActive(uint64_t body) override { targets_.MarkActive(body, true); }
  void MarkTargetInactive(uint64_t body) override { targets_.MarkActive(body, false); }
  void OnLocationLeft(const GameObjectHandle& location) override { targets_.OnLocationLeft(location); }

  // The body's record as held, without asking for anything (null: none).
  const SurveyBodyRecord* PeekBodyRecord(uint64_t body) { return FindBodyRecord(body); }
  SurveyScanTargets& Targets() { return targets_; }
  // The scan-target object templates of the client's configuration.
  void SetTemplates(const oStringA& bodyTarget, const oStringA& point) { targets_.SetTemplates(bodyTarget, point); }

  // The system change: the star system of the address (its body bits
  // cleared) becomes the current one when the manager has it.
  void SwitchSystem(uint64_t address);
  // The current star system (null: none).
  const StarSystem* CurrentSystem() const { return current_.Get(); }
  void RequestSystemKey(uint64_t system);

  static bool IsScannable(uint32_t kind);
  static bool CanHold(uint32_t kind, int32_t bit);

  // The player character is kept by the web API and has a commander id.
  bool IsOnline();
  const SurveyRecords& Records() const { return records_; }
  const std::vector<SurveyPendingSystem>& PendingSystems() const { return pending_; }
  const SurveyBodyRecord& AlwaysKnown() const { return alwaysKnown_; }
  // Requests in flight, by list.
  size_t BodyScansInFlight() const { return bodyScans_.size(); }
  size_t MultiscansInFlight() const { return multiscans_.size(); }
  size_t BodyInfosInFlight() const { return bodyInfos_.size(); }
  size_t SystemInfosInFlight() const { return systemInfos_.size(); }
  size_t SystemKeysInFlight() const { return systemKeys_.size(); }

 private:
  struct BodyScan {
    std::unique_ptr<GameWebRequest> web;
    uint64_t body = 0;
    int32_t bit = 0;
  };
  struct Multiscan {
    std::unique_ptr<GameWebRequest> web;
    uint64_t system = 0;
    std::vector<uint64_t> bodies;
    std::vector<int32_t> bits;
    int32_t mask = 0;
  };
  struct AddressRequest {
    std::unique_ptr<GameWebRequest> web;
    uint64_t address = 0;
  };

  StarSystemRef FindStarSystem(uint64_t system);
  // The record of the system; made (asking for survey info when ask) when
  // the star-system manager has the system, else null.
  SurveySystemRecord* FindOrCreateSystem(uint64_t system, bool ask);
  SurveyBodyRecord* FindBodyRecord(uint64_t body);
  bool HasPending(uint64_t system, bool levelTwoOnly) const;
  void AppendPending(uint64_t system, int32_t wanted, bool requested);
  // Offline: the bit set into the body's record (replacing an unknown mask).
  void SetBitLocally(uint64_t body, int32_t bit);
  std::unique_ptr<GameWebRequest> Send(uint32_t verb, const char* path, const WebRequestParams::WebApiQuery& query);
  oStringA Prefix();
  uint32_t MetaSurveyState(uint64_t system);
  // Whether a fully surveyed system is ready at level 2 (asking the
  // manager for it on the RunLoop thread when it is not yet held).
  bool FullySurveyedReady(uint64_t system);

  void HandleReplies();
  void HandleSystemKey(uint64_t system, oWeb::WebApiRequest& web);
  void StepPendingSystems();
  void PostBodyScanTexts(uint64_t body, int32_t bit, bool succeeded);
  void PostMultiscanTexts(const Multiscan& request, bool succeeded);

  SurveyClientHost* host_;
  SurveyRecords records_;
  std::vector<BodyScan> bodyScans_;
  std::vector<Multiscan> multiscans_;
  std::vector<AddressRequest> bodyInfos_;
  std::vector<AddressRequest> systemInfos_;
  std::vector<AddressRequest> systemKeys_;
  std::vector<SurveyPendingSystem> pending_;
  std::map<uint64_t, StarSystemRef> fullySurveyed_;
  StarSystemRef current_;
  SurveyBodyRecord alwaysKnown_;
  // Last: its objects go before the records they look at.
  SurveyScanTargets targets_;
};
