// OutfittingInteraction: outfitting on the "ShipyardMenu" movie. The docked
// commander buys a module into a slot of the flown ship (the module there
// sold in the same trade), sells a fitted module or swaps two fitted
// modules between slots; every change waits for the server's reply.
//
// Ready to start once the commander offers IPlayerCharacter and
// IMarketStats and the ship IModuleProvider, ICargoContainer,
// IDefenceSystem and IFireGroups, each on an object going live or later;
// the first missing one is the only reason given, then the screen movie's
// readiness decides.
//
// Creation record words after the machine's: 1 leave and 3 leave after a
// fire-group failure, each a state entry of the station menu's machine; 5
// the list period in whole seconds.
//
// Construction takes the commander and its ship and the market id (the
// ObjectId of the station the ship is docked at); opening listens to the
// screen and to the
// ship's module rack, and sends "SetWalletBalance" and "Show"; the
// outfitting voice opens (5). While nothing is in flight and the list
// timer has run out, a ready commander with an id asks for the station's
// module list. A finished request sets the timer to the list period again.
//
// A reply (list, trade or swap) is read into the loadout record and the
// store list (outfitting_store.h). A trade reply replaces the slot's module
// (bought: the new module object is made in the slot; sold: the slot
// emptied), charges the credit change (the reply's credits win), plays
// "Buy_b_TradeCargo" or "Sell_b_TradeCargo" and sends the wallet; a swap
// reply moves the two modules. The selected slot's items are sent again,
// and the loadout once the rack has no change pending. A failed request
// plays "Fail_b_TradeCargo"; a trade or swap the server failed (0 or 500
// and above) is reported as "Outfit".
//
// Closing gives every module with a magazine and a reserve its rounds
// again: those of its slot's loadout entry (the slot's name compared
// without case) when the entry has both, else its weapon's clip size (a
// repair module's: its repair record's) and the rounds its ammunition item
// pays for (0 and 0 for a weapon that uses none).
//
// The rack tells the interaction of module changes; while the ship is live
// and the rack settled, "UpdateNotify" reports the kind of the last
// transaction (0 buy, 1 sell, 2 swap; 3 none is not sent), the last
// reply's loadout record is held to the rack (every entry a slot of the
// rack holding the entry's item, an entry naming none an empty slot, and
// every slot that takes no default module recorded; else the game flow's
// disconnect report "Outfit" with category 2), the loadout is sent and
// each recorded module gets its entry's excess value (IModule's user
// value).
//
// While the screen is open a module camera ("ModuleCameraPositioner",
// IModuleCameraPositioner) made at the ship frames the focused slot, and
// every module object offering IModuleOutfitting knows the screen is open
// (told again after each module change); one that a purchase or a swap
// takes off is told first, one bought is started. A slot the rack keeps
// closed to fitting (IModuleSlotLocks) offers nothing and keeps its module
// when a trade for it is confirmed; a fixed module is not for sale.
//
// A focused paint job or decal is shown on the ship (IShipLivery; a decal
// on the place of the focused slot, counted over the pure decal slots
// before it); stepping back on the livery page clears what empty paint and
// decal slots show and has every fitted module put its own look back.
//
// The module details and the ship summary (outfitting_details.h) read
// their bands from words 6 to 10: the number of bands and the top
// integrity, heat efficiency, armour penetration and thermal load.
//
// Messages are checked against the rack: a slot outside it selects,
// buys, sells and swaps nothing; an item id the database does not know
// buys nothing.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/ship_loadout.h"
#include "game/stationservices/outfitting_details.h"
#include "game/stationservices/outfitting_store.h"
#include "game/stationservices/station_interaction.h"

class IModuleCameraPositioner;
class UIMovieBinding;
class UIMovieInterface;

using OutfittingScreenProxy = StationScreenProxy<UIMethodLists::kOutfitting>;

class OutfittingInteraction final : public StationScreen<OutfittingInteraction, OutfittingScreenProxy> {
 public:
  static constexpr const char* kClassName = "OutfittingInteraction";
  static constexpr const char* kMovie = "ShipyardMenu";
  static constexpr const char* kContext = "Outfit";
  // The disconnect category of a loadout record the rack does not hold.
  static constexpr int32_t kLoadoutMismatchCategory = 2;
  static constexpr uint32_t kVoice = 5;
  enum Word : uint32_t {
    kLeave = 0,
    kFireGroupFailure = 2,
    kListPeriod = 4,
    kBands = 5,
    kTopIntegrity = 6,
    kTopHeat = 7,
    kTopPenetration = 8,
    kTopThermal = 9
  };
  enum Kind : uint32_t { kBought = 0, kSold = 1, kSwapped = 2, kNone = 3 };
  enum Page : uint32_t { kHardpoints = 0, kInternals = 1, kLivery = 2 };

  OutfittingInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~OutfittingInteraction() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  // The screen's messages.
  void Exit();
  void FocusSlot(uint32_t slot);
  void BuyItem(uint32_t itemId, uint32_t slot);
  void SellSlot(uint32_t slot);
  void SendSlotOptions(uint32_t slot);
  void ChooseSlot(uint32_t slot);
  void SendSwapPartners(uint32_t slot);
  void Swap(uint32_t destination, uint32_t source);
  void RequestLoadout(uint32_t page);
  void RequestLivery();
  // A paint job or decal item shown on the ship (a decal on the place of
  // the focused slot); stepping back from the livery page puts the fitted
  // livery back.
  void PreviewLivery(uint32_t itemId);
  void StepBack();
  // "SetModuleItemDetails" for the slot's module; "SetCompareItemDetails"
  // for the item against it, with the ship as it would be
  // ("SetShipSelectiveInfo"); the ship without the slot's module; the
  // ship alone.
  void SendModuleDetails(uint32_t slot);
  void SendComparison(uint32_t slot, uint32_t itemId);
  void PreviewSale(uint32_t slot);
  void SendShipSummary();
  // The rack's module change.
  void ModulesChanged();
  // The dialog's button.
  void AcknowledgeDialog() { dialogAcknowledged_ = true; }
  bool IsDialogOpen() const { return dialogOpen_; }

  uint64_t MarketId() const { return marketId_; }
  uint32_t GetPage() const { return page_; }
  int32_t SelectedSlot() const { return selected_; }
  int32_t FocusedSlot() const { return focused_; }
  uint32_t LastKind() const { return lastKind_; }
  uint64_t LastBoughtCategory() const { return lastBoughtCategory_; }
  float ListTimer() const { return listTimer_; }
  bool HasRequest() const { return request_ != nullptr; }
  const OutfittingStoreList& Store() const { return store_; }
  const ShipLoadoutRef& Loadout() const { return loadout_; }
  const GameObjectHandle& CameraPositioner() const { return positioner_; }
  // The slots the slot's module may swap with, in slot order.
  std::vector<uint32_t> SwapPartners(uint32_t slot) const;

 private:
  class OutfittingHandlers final : public IUIOutfittingEvents, public UIInterfaceListener {
   public:
    explicit OutfittingHandlers(OutfittingInteraction* shop);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
    // The movie sends the arguments in message order: the item id before
    // the slot, the destination before the source.
    void OnExit() override { shop_->Exit(); }
    void OnModuleSlotFocused(uint32_t slot) override { shop_->FocusSlot(slot); }
    void OnModuleBuySelectedItem(uint32_t item, uint32_t slot) override { shop_->BuyItem(item, slot); }
    void OnModuleSellChosen(uint32_t slot) override { shop_->SellSlot(slot); }
    void OnModuleRequestOptions(uint32_t slot) override { shop_->SendSlotOptions(slot); }
    void OnModuleEquipChosen(uint32_t slot) override { shop_->ChooseSlot(slot); }
    void OnLiverySlotApplyChosen(uint32_t slot) override { shop_->ChooseSlot(slot); }
    void OnRequestModuleSwap(uint32_t slot) override { shop_->SendSwapPartners(slot); }
    void OnProceedModuleSwap(uint32_t destination, uint32_t source) override { shop_->Swap(destination, source); }
    void OnRequestModuleItemData(uint32_t slot) override { shop_->SendModuleDetails(slot); }
    void OnRequestCompareItemData(uint32_t slot, uint32_t item) override { shop_->SendComparison(slot, item); }
    void OnSetItemFocused(uint32_t item) override { shop_->PreviewLivery(item); }
    void OnRequestShipLoadout(uint32_t page) override { shop_->RequestLoadout(page); }
    void OnRequestShipLivery() override { shop_->RequestLivery(); }
    void OnSetCameraToDefault() override {}
    void OnSetShopStepBack() override { shop_->StepBack(); }
    void OnSetAboutToSellModuleItem(uint32_t slot) override { shop_->PreviewSale(slot); }
    void OnSetCancelSellModuleItem() override { shop_->SendShipSummary(); }

   private:
    UIHandlerTable table_;
    OutfittingInteraction* shop_;
  };

  class DialogHandlers final : public IUIItemSelectedEvents, public UIInterfaceListener {
   public:
    explicit DialogHandlers(OutfittingInteraction* shop);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
    void OnItemSelected(int32_t) override { shop_->AcknowledgeDialog(); }

   private:
    UIHandlerTable table_;
    OutfittingInteraction* shop_;
  };

  class RackListener final : public IModuleListener {
   public:
    explicit RackListener(OutfittingInteraction* shop) : shop_(shop) {}
    void OnModulesChanged() override { shop_->ModulesChanged(); }
    void OnProviderShutdown(IModuleProvider*) override {}

   private:
    OutfittingInteraction* shop_;
  };

  struct PendingTrade {
    uint32_t slot = 0;
    ItemHandle bought;
    int32_t creditChange = 0;
  };
  // A module's clip and reserve; -1 each when not known.
  struct Rounds {
    int32_t clip = -1;
    int32_t reserve = -1;
  };
  struct PendingSwap {
    uint32_t source = 0;
    uint32_t destination = 0;
  };

  IModuleProvider* Rack() const;
  bool CommanderReady() const;
  int64_t Balance() const;
  bool ValidSlot(uint32_t slot) const;
  // The rack's lock on the slot (none without IModuleSlotLocks).
  bool ClosedToFitting(uint32_t slot) const;
  void SendWallet();
  void SendInventory(uint32_t slot);
  void SendLoadout();
  void SendTrade(uint32_t slot, const ItemHandle& bought);
  uint32_t ModuleIdInSlot(uint32_t slot) const;
  bool Fits(const ItemHandle& item, uint32_t slot) const;
  void HandleReply(GameWebRequest& request);
  void ApplyTrade(const oStringA& reply);
  void ApplySwap();
  void PostSound(const char* name) const;
  Rounds AmmunitionOf(uint32_t slot) const;
  void ShowDialog(const char* title, const oStringA& text);
  void PresentDialog();
  void CloseDialog();
  void RestoreAmmunition();
  OutfittingScale Scale() const;
  // The ship's decal place of a slot: the pure decal slots before it.
  uint32_t DecalPlace(uint32_t slot) const;
  void RestoreLivery();
  // Every module object at least going live that offers IModuleOutfitting
  // is told the screen's state; a module about to go for a purchase is
  // told so.
  void TellModulesOutfitting(bool open) const;
  void NoticeRemoval(const GameObjectHandle& module) const;
  void MakeCameraPositioner();
  IModuleCameraPositioner* Positioner() const;
  ItemHandle ItemById(uint32_t itemId) const;
  // The slot's module's health as its live module object reports it (1
  // otherwise), and the details of an item (fitted in the slot or not).
  float FittedHealth(uint32_t slot) const;
  void BuildDetails(ModuleDetails& details, const ItemHandle& item, float health, const ModuleDetails* base) const;
  UIValueRef DetailsMessage(const ItemHandle& item, ModuleDetails& details) const;
  void SendSummary(const ShipLoadoutSummary* whatIf);

  OutfittingHandlers handlers_;
  RackListener rackListener_;
  DialogHandlers dialogHandlers_;
  // The dialog box, opened by the first dialog shown and kept open until
  // it is acknowledged or the screen closes; the data it has not been
  // sent yet (its movie may still be loading).
  std::unique_ptr<UIMovieBinding> dialog_;
  UIMovieInterface* dialogAttached_ = nullptr;
  UIValueRef dialogData_;
  bool dialogOpen_ = false;
  bool dialogAcknowledged_ = false;
  GameObjectHandle commander_;
  GameObjectHandle ship_;
  // The camera that frames the focused slot while the screen is open.
  GameObjectHandle positioner_;
  uint64_t marketId_ = 0;
  std::unique_ptr<GameWebRequest> request_;
  std::unique_ptr<PendingTrade> trade_;
  std::unique_ptr<PendingSwap> swap_;
  float listTimer_ = 0.0f;
  OutfittingStoreList store_;
  ShipLoadoutRef loadout_;
  // The module objects made during this visit.
  std::vector<GameObjectHandle> created_;
  uint32_t lastKind_ = kNone;
  uint32_t page_ = kHardpoints;
  int32_t selected_ = -1;
  int32_t focused_ = -1;
  uint64_t lastBoughtCategory_ = 0;
  bool listening_ = false;
};
