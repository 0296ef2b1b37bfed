// ShipPurchaseStoreInteraction: the shipyard on the "ShipShop" movie. The
// docked commander buys a ship (selling or storing the flown one),
// retrieves a ship stored here (selling or storing the flown one) or sells
// a stored ship; ships stored at other stations are listed with their
// distance and offer nothing.
//
// Creation record words after the machine's: 1 leave, 2 busy and 3 done,
// each a state entry of the station menu's machine.
//
// Opening takes the commander and its ship, the market id (the ObjectId
// of the station the ship is docked at), asks the galaxy for the system
// of every owned ship's market, sends an empty ship list and, once the
// commander has its id, the list request ("SetWaitState" true); the
// shipyard voice opens (6). The list reply (shipyard_ships.h) adds the
// ships stored elsewhere from the commander's fleet, and sends
// "SetShipData", "SetCredits", "Show" and "SetWaitState" false; a failed
// list leaves.
//
// "OnSelectShip" sends the ship's options ("SetOptionsPanelDataAndShow"),
// "OnSelectOption" the denial or the confirmation dialogue, and a
// confirmation ("OnSelectDialogueOption" other than 0) uploads the
// commander's save first, then sends buy, swap (retrieve) or sell; buy and
// swap move the menu to its busy state. A buy or swap reply, taken only
// while the menu is in the busy state, charges the option's total, updates
// the fleet (the flown ship sold or stored here, the bought ship added),
// reads the new ship record with the reply's cargo and hands it to the
// commander (the old ship is killed); once the new ship and every module
// object of it are live the menu goes to its done state. A sell reply
// charges the total, drops the ship from the fleet and the list and
// redraws. A failed trade is reported as "Ship" when the server failed (0
// or 500 and above), else the shipyard leaves.
//
// Messages are checked against what the screen was sent: a ship or option
// index it was not sent selects nothing.
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "galaxy/sectors/system_request.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/stationservices/shipyard_ships.h"
#include "game/stationservices/station_interaction.h"

using ShipyardScreenProxy = StationScreenProxy<UIMethodLists::kShipyard>;

class ShipPurchaseStoreInteraction final : public StationScreen<ShipPurchaseStoreInteraction, ShipyardScreenProxy> {
 public:
  static constexpr const char* kClassName = "ShipPurchaseStoreInteraction";
  static constexpr const char* kMovie = "ShipShop";
  static constexpr const char* kContext = "Ship";
  static constexpr const char* kSaveFailure = "type=shipstorefailure";
  enum Word : uint32_t { kLeave = 0, kBusy = 1, kDone = 2 };

  ShipPurchaseStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ShipPurchaseStoreInteraction() override;

  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  void SelectShip(int32_t index);
  void Exit();
  void SelectOption(int32_t index);
  void OptionsBack();
  void DialogueOption(uint32_t button);

  uint64_t MarketId() const { return marketId_; }
  const ShipyardList& List() const { return list_; }
  const std::vector<ShipyardOption>& Options() const { return options_; }
  bool WaitingForSave() const { return waitingSave_; }
  bool WaitingForShip() const { return waitingShip_; }
  bool HasRequest() const { return listRequest_ || buy_ || swap_ || sell_; }
  size_t PendingSystems() const { return systems_.size(); }

 private:
  class ShipyardHandlers final : public IUIShipyardEvents, public UIInterfaceListener {
   public:
    explicit ShipyardHandlers(ShipPurchaseStoreInteraction* yard);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
    void OnSelectShip(int32_t ship) override { yard_->SelectShip(ship); }
    void OnSelectExit() override { yard_->Exit(); }
    void OnSelectOption(int32_t option) override { yard_->SelectOption(option); }
    void OnSelectOptionsBack() override { yard_->OptionsBack(); }
    void OnSelectDialogueOption(uint32_t option) override { yard_->DialogueOption(option); }

   private:
    UIHandlerTable table_;
    ShipPurchaseStoreInteraction* yard_;
  };

  bool CommanderReady() const;
  oStringA CommanderPart() const;
  void SendShipList();
  void SendCredits();
  void TakeList(const oStringA& reply);
  void AddShipsElsewhere();
  void SendTransaction();
  void ApplyShipReply(const oStringA& reply);
  void ApplySell(const oStringA& reply);
  void TransactionFailed(const GameWebRequest& request);
  bool InBusyState() const;
  bool NewShipLive() const;
  void SwitchCamera(const char* name) const;
  const ShipyardOption* SelectedOption() const;

  ShipyardHandlers handlers_;
  GameObjectHandle commander_;
  GameObjectHandle ship_;
  uint64_t marketId_ = 0;
  ShipyardList list_;
  std::vector<ShipyardOption> options_;
  int32_t selected_ = -1;
  // The option a sent trade is for (the options may be rebuilt meanwhile).
  ShipyardOption pending_;
  std::map<uint64_t, SystemRequestRef> systems_;
  std::unique_ptr<GameWebRequest> listRequest_;
  std::unique_ptr<GameWebRequest> buy_;
  std::unique_ptr<GameWebRequest> swap_;
  std::unique_ptr<GameWebRequest> sell_;
  bool waitingSave_ = false;
  bool waitingShip_ = false;
};
