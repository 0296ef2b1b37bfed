// The station's three law offices on the "StationMenu" movie, each a
// station interaction whose creation record's first word is the leave
// transition (by state name, taken on "BackPressed"):
//
// BountyStoreInteraction (panel 9): the bounties the factions hold against
// the commander ("voucher/list" heldAgainst, type "bounty"), one row per
// faction with the sum to pay; "BountyItemSelected" pays every voucher of
// the row's faction in one "voucher/pay", after which the commander's
// bounties of that faction are cleared, the ship's faction standing is
// updated and the row shows the paid text.
//
// CombatBondStoreInteraction (panel 11): the bonds awarded to the commander
// ("voucher/list" awardedTo, type "bond"), one row per faction present at
// the location; "BondVoucherItemSelected" redeems every bond of the row's
// faction in one "voucher/redeem".
//
// JurisdictionStoreInteraction (panel 10): the commander's fines of the
// factions present and of their allegiances ("fine/list"), paid one by one
// (row k) or all together (row 0) with "fine/pay", and the bounty vouchers
// the controlling faction owes the commander, redeemed in one go
// ("BountyVoucherItemSelected" 0).
//
// Each office opens with an empty list, sends its list requests and shows
// its menu at once; the screen is rebuilt on the first frame in which none
// of its requests is pending (after a reply or a transaction), with the
// wait indicator off. A failed request changes nothing. Replies are outside
// data: every field is read on its own, and a number that does not parse
// whole counts as missing.
//
// Game thread; the update runs in the class's frame-update pass.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/stationservices/station_interaction.h"
#include "game/stationservices/station_requests.h"
#include "src/core/text/string.h"

class IFactionRegistry;
class IStationVoice;

// The vouchers of one faction.
struct VoucherGroup {
  uint64_t factionId = 0;
  std::vector<uint64_t> voucherIds;
  oStringA factionName;
  int64_t totalValue = 0;
  // Bounty office: the sum of "payoffValue"; bond office: of "redeemValue",
  // later the redeemed "total".
  int64_t totalToSettle = 0;
  bool active = false;
  bool settled = false;
  uint32_t rowId = 0;
};

// One fine of the jurisdiction office's list.
struct FineEntry {
  uint64_t factionId = 0;
  uint32_t value = 0;
  bool active = false;
  bool unpaid = true;
};

namespace LawReplies {

// The field texts of a reply: true only for a whole number in range.
bool ReadU64(const char* text, uint64_t* out);
bool ReadI64(const char* text, int64_t* out);
bool ReadI32(const char* text, int32_t* out);
bool ReadU32(const char* text, uint32_t* out);
// "true"/"1" or "false"/"0", without regard to case.
bool ReadBool(const char* text, bool* out);

// The offices' readers of the law replies (voucher list, fine list,
// redeem), each field read on its own.
// Bounty office: every voucher with all of "id", "faction_id", "value" and
// "payoffValue" (signed 32-bit), "active" and "faction"/"name", grouped by
// faction; a group's row id is the 0-based index, among the accepted
// vouchers, of its last one.
void ReadBountyGroups(const oStringA& reply, std::map<uint64_t, VoucherGroup>* groups);
// Bond office: the vouchers of the factions present ("id", "faction_id",
// "value", "redeemValue" unsigned 64-bit, 0 when missing), named by
// nameOf; row ids count the accepted vouchers from 1.
void ReadBondGroups(const oStringA& reply, const std::vector<uint64_t>& present,
                    const std::function<oStringA(uint64_t)>& nameOf, std::map<uint64_t, VoucherGroup>* groups);
// Jurisdiction office: the fines of the jurisdictions, in reply order.
void ReadFineEntries(const oStringA& reply, const std::vector<uint64_t>& jurisdictions, std::vector<FineEntry>* fines);
// The sum of the "redeemValue"s (unsigned 32-bit, the sum saturating) of
// the vouchers with "id", "faction_id" and "type".
uint32_t ReadRedeemableTotal(const oStringA& reply);
// A redeem reply's "total" and "credits"; false each when missing or not a
// number. The reply parses at all: *parsed.
void ReadRedeemReply(const oStringA& reply, bool* parsed, bool* hasTotal, uint64_t* total, bool* hasCredits,
                     int64_t* credits);

}  // namespace LawReplies

// What the three offices share: the commander, the wallet, the voice, the
// faction registry and the pending-request rule of the update.
class LawOffice : public StationInteraction {
 public:
  static constexpr const char* kMovie = "StationMenu";
  static constexpr int64_t kNoFaction = -1;

  LawOffice(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LawOffice() override;

  const GameObjectHandle& Commander() const { return commander_; }
  uint64_t CommanderId() const { return commanderId_; }
  int64_t Balance() const { return balance_; }
  bool IsRedrawPending() const { return redrawPending_; }
  // Any request of the office is pending.
  bool IsBusy() const;
  StationMenuProxy* Screen() const { return static_cast<StationMenuProxy*>(ScreenProxy()); }

  // Runs the requests (RunRequests); the slot stays.
  bool Update(float seconds) override;
  // Stops listening to the screen and tells the voice the office closed.
  void CloseScreen() override;

 protected:
  // A request with what runs on its successful reply.
  struct TrackedRequest {
    std::unique_ptr<GameWebRequest> request;
    std::function<void(const oStringA& reply)> onReply;
  };

  UIMovieProxy* FindProxy(UIInterfaceRef& movie) const override { return movie.GetProxy<StationMenuProxy>(); }
  // Adds a request of the endpoint; its index in requests_.
  size_t Track(StationEndpoint endpoint, std::function<void(const oStringA& reply)> onReply);
  GameWebRequest& Request(size_t index) { return *requests_[index].request; }

  // Takes the commander, its id and the wallet's balance.
  void TakeCommander();
  // Lets the pending requests run, hands finished successful replies on and
  // rebuilds the screen once nothing is pending.
  void RunRequests();
  void Show(uint32_t panel, int32_t toggledItem);
  void WaitForReply();
  // "cmdrId=" and the id when the commander has one; else empty.
  oStringA Prefix() const;
  int64_t WalletBalance() const;
  // The wallet change of a settled transaction: the reply's balance when it
  // has one, else the change.
  void ApplyTransaction(const oStringA& reply, int64_t change);
  void InvokeCredits(const char* format, uint64_t balance);
  virtual void BuildScreen() = 0;

  IStationVoice* Voice() const;
  IFactionRegistry* Factions() const;

  std::vector<TrackedRequest> requests_;
  StationServicesHandler* listener_ = nullptr;
  GameObjectHandle commander_;
  uint64_t commanderId_ = ~uint64_t{0};
  bool hasCommanderId_ = false;
  int64_t balance_ = 0;
  bool redrawPending_ = false;
};

class BountyStoreInteraction final : public LawOffice {
 public:
  static constexpr const char* kClassName = "BountyStoreInteraction";
  static constexpr uint32_t kPanel = 9;

  BountyStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~BountyStoreInteraction() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<BountyStoreInteraction>(); }

  void OpenScreen() override;

  void ReadBounties(const oStringA& reply);
  void PaySelected(uint32_t row);
  void ApplyPayment(const oStringA& reply);
  void BuildScreen() override;

  const std::map<uint64_t, VoucherGroup>& Groups() const { return groups_; }
  const GameObjectHandle& Ship() const { return ship_; }

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(BountyStoreInteraction* office) : office_(office) {}
    void OnBackPressed() override { office_->LeaveByName(kLeaveWord); }
    void OnBountyItemSelected(uint32_t row) override { office_->PaySelected(row); }

   private:
    BountyStoreInteraction* office_;
  };

  Handlers handlers_;
  GameObjectHandle ship_;
  std::map<uint64_t, VoucherGroup> groups_;
  int64_t selectedFaction_ = kNoFaction;
};

class CombatBondStoreInteraction final : public LawOffice {
 public:
  static constexpr const char* kClassName = "CombatBondStoreInteraction";
  static constexpr uint32_t kPanel = 11;

  CombatBondStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CombatBondStoreInteraction() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<CombatBondStoreInteraction>(); }

  void OpenScreen() override;

  void ReadBonds(const oStringA& reply);
  void RedeemSelected(uint32_t row);
  void ApplyRedemption(const oStringA& reply);
  void BuildScreen() override;

  const std::map<uint64_t, VoucherGroup>& Groups() const { return groups_; }

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(CombatBondStoreInteraction* office) : office_(office) {}
    void OnBackPressed() override { office_->LeaveByName(kLeaveWord); }
    void OnBondVoucherItemSelected(uint32_t row) override { office_->RedeemSelected(row); }

   private:
    CombatBondStoreInteraction* office_;
  };

  Handlers handlers_;
  std::map<uint64_t, VoucherGroup> groups_;
  int64_t selectedFaction_ = kNoFaction;
};

class JurisdictionStoreInteraction final : public LawOffice {
 public:
  static constexpr const char* kClassName = "JurisdictionStoreInteraction";
  static constexpr uint32_t kPanel = 10;
  static constexpr int32_t kNoRow = -1;

  JurisdictionStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~JurisdictionStoreInteraction() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<JurisdictionStoreInteraction>(); }

  void OpenScreen() override;

  void ReadFines(const oStringA& reply);
  void PayFines(uint32_t row);
  void ApplyFinePayment(const oStringA& reply);
  void ReadBountyVouchers(const oStringA& reply);
  void RedeemBounties(uint32_t row);
  void ApplyRedemption(const oStringA& reply);
  void BuildScreen() override;

  const std::vector<FineEntry>& Fines() const { return fines_; }
  uint64_t JurisdictionFaction() const { return jurisdiction_; }
  uint32_t RedeemableTotal() const { return redeemableTotal_; }
  bool IsRedeemed() const { return redeemed_; }
  // The factions present and their allegiances whose fines are listed.
  std::vector<uint64_t> Jurisdictions() const;

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(JurisdictionStoreInteraction* office) : office_(office) {}
    void OnBackPressed() override { office_->LeaveByName(kLeaveWord); }
    void OnFineItemSelected(uint32_t row) override { office_->PayFines(row); }
    void OnBountyVoucherItemSelected(uint32_t row) override { office_->RedeemBounties(row); }

   private:
    JurisdictionStoreInteraction* office_;
  };
  uint64_t UnpaidSum() const;

  Handlers handlers_;
  uint64_t jurisdiction_ = ~uint64_t{0};
  int32_t selectedRow_ = kNoRow;
  std::vector<FineEntry> fines_;
  bool redeemed_ = false;
  uint32_t redeemableTotal_ = 0;
};
