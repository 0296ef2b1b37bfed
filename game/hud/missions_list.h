// MissionsList: the list on the missions tab (6) of the external panel:
// the commander's active missions, then the fines grouped by jurisdiction,
// then the unclaimed vouchers grouped by kind and jurisdiction, sent by
// "SetMissionList" whenever it changed (and always on the first update on
// the tab after a binding, even when it is empty).
//
// Missions are read from the mission entry source every update; fines and
// vouchers are asked of the web API ("1.5/vantor/fine/list",
// "1.5/vantor/voucher/list") each time the tab is opened and their replies
// are polled while the tab is shown. A request that fails or is still
// pending changes nothing. A reply that is not valid XML, or lacks its list
// element, empties its map.
//
// Bad input: the replies come from a server. A body of more than 1 MiB is
// not read (it counts as not valid XML); at most 4096 entries of each list
// are read; numbers are decimal digits only and must fit their type; a
// faction name that is not an even-length hexadecimal text skips its entry;
// summed amounts stop at the largest 32-bit value instead of wrapping.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

class ExternalDataPanelProxy;

namespace oWeb {
class WebApiConnection;
class WebApiRequest;
}  // namespace oWeb

// The fines of one jurisdiction.
struct FineGroup {
  uint32_t amount = 0;
  uint64_t expiry = 4294967295u;  // the earliest
  bool active = true;             // the last fine's
};

// One row of the missions list as the mission entry source fills it.
struct MissionPanelRow {
  uint64_t id = 0;
  oStringA label;
  oStringA location;
  oStringA time;
  int32_t state = 0;  // 0: active
  int32_t alert = 0;  // 1: alert
  bool operator==(const MissionPanelRow& other) const;
};

// What the missions popup shows of one mission.
struct MissionDetail {
  oStringA description;
  std::vector<std::pair<oStringA, oStringA>> rows;  // label, detail
  oStringA abandonText;                             // empty: it cannot be abandoned
};

// The commander's missions as the list and its popups show them.
class MissionPanelEntrySource {
 public:
  virtual uint32_t GetEntryCount() const = 0;
  virtual void FillEntry(uint32_t index, MissionPanelRow* row) const = 0;
  // False when the mission has no detail.
  virtual bool GetMissionDetail(uint64_t missionId, MissionDetail* out) const {
    (void)missionId;
    (void)out;
    return false;
  }
  // The mission's name as the couriered-cargo text names it.
  virtual oStringA GetMissionName(uint64_t missionId) const {
    (void)missionId;
    return oStringA();
  }
  // The pilot gives the mission up (from its popup, or by choosing to
  // give up the mission whose cargo the pilot dumps).
  virtual void AbandonMission(uint64_t missionId) { (void)missionId; }
  virtual void AbandonMissionForCargo(uint64_t missionId) { (void)missionId; }

 protected:
  ~MissionPanelEntrySource() = default;
};

using FinesMap = oHashMap<oStringA, FineGroup>;
using VouchersMap = oHashMap<oStringA, uint32_t>;

namespace MissionsListReplies {

constexpr uint32_t kMaxReplyBytes = 1u << 20;
constexpr uint32_t kMaxEntries = 4096;

// Replaces the map's entries by the reply's; true when the summed amount
// changed.
bool ReadFines(const oStringA& body, FinesMap* fines);
bool ReadVouchers(const oStringA& body, VouchersMap* vouchers);

// Digits only, fitting the type.
bool ParseU32(const oStringA& text, uint32_t* out);
bool ParseU64(const oStringA& text, uint64_t* out);
// The bytes of an even-length hexadecimal text up to the first zero byte;
// false for any other text.
bool DecodeHexName(const oStringA& text, oStringA* out);

}  // namespace MissionsListReplies

class MissionsList {
 public:
  static constexpr int32_t kMissionsTab = 6;
  static constexpr uint64_t kNoCommander = ~0ull;
  static constexpr const char* kFinesPath = "1.5/vantor/fine/list";
  static constexpr const char* kVouchersPath = "1.5/vantor/voucher/list";

  // The requests go through the connection (null: they fail).
  MissionsList(const MissionPanelEntrySource* missions, oWeb::WebApiConnection* connection);
  ~MissionsList();

  // The next update on the tab sends the list.
  void Bind(ExternalDataPanelProxy* external);
  // One update: externalTab and tabOpened as the panel last saw them,
  // the commander's id (kNoCommander: none), the server time in seconds.
  // Answers whether the list changed.
  bool Update(int32_t externalTab, bool tabOpened, uint64_t commanderId, uint64_t now);
  // Takes in the replies that have come; whether a request is still out.
  // A reply taken in here does to the list what it would have done when
  // the update took it in: the next update on the tab reads it.
  bool AwaitsReplies();

  // What a finished request's reply does to the list.
  bool OnFinesReply(const oStringA& body) { return MissionsListReplies::ReadFines(body, &fines_); }
  bool OnVouchersReply(const oStringA& body) { return MissionsListReplies::ReadVouchers(body, &vouchers_); }

  // The list as it is sent.
  static UIValueRef BuildList(const std::vector<MissionPanelRow>& rows, const FinesMap& fines,
                              const VouchersMap& vouchers, uint64_t now);

  const FinesMap& Fines() const { return fines_; }
  const VouchersMap& Vouchers() const { return vouchers_; }
  const std::vector<MissionPanelRow>& Rows() const { return rows_; }
  const oWeb::WebApiRequest& FinesRequest() const { return *finesRequest_; }
  const oWeb::WebApiRequest& VouchersRequest() const { return *vouchersRequest_; }

 private:
  const MissionPanelEntrySource* missions_;
  std::unique_ptr<oWeb::WebApiRequest> finesRequest_;
  std::unique_ptr<oWeb::WebApiRequest> vouchersRequest_;
  // A request that finished in AwaitsReplies, not yet read by an update.
  bool finesFinished_ = false;
  bool vouchersFinished_ = false;
  ExternalDataPanelProxy* external_ = nullptr;
  FinesMap fines_;
  VouchersMap vouchers_;
  std::vector<MissionPanelRow> rows_;
  std::vector<MissionPanelRow> oldRows_;
  bool listSent_ = false;
};
