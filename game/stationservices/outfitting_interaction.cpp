/*
 * Runs a station's outfitting screen: it answers the player's choices, asks the server for trades
 * and swaps, and carries out on the ship's module rack what the server has accepted. Requests go
 * through request_, which Update polls; trade_ or swap_ says what the request was for, and with
 * neither set it was the module list. HandleReply stores the server's loadout record first, then
 * changes the rack, then sends the new state to the screen. ModulesChanged later holds the settled
 * rack against that record. OpenScreen and CloseScreen are a pair: listeners, the modules'
 * outfitting state and the station voice set by one are undone by the other.
 */
#include "game/stationservices/outfitting_interaction.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_data_row.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/cargo/repair.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/livery_item_fields.h"
#include "game/interfaces/livery_module.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/module_camera_positioner.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/module_outfitting.h"
#include "game/interfaces/module_slot_locks.h"
#include "game/interfaces/owner_audio.h"
#include "game/interfaces/repair.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_livery.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/spawn_context.h"
#include "game/interfaces/station_voice.h"
#include "game/interfaces/weapon_control.h"
#include "game/ship_modules/loadout_validation.h"
#include "game/ship_modules/module_rack.h"
#include "game/stationservices/station_requests.h"
#include "game/weapons/weapon_records.h"
#include "src/core/xml/xml_document.h"

// The pointer back to the shop is plain and not owned; the handler object is a member of that
// shop, so it does not outlive it.
OutfittingInteraction::OutfittingHandlers::OutfittingHandlers(OutfittingInteraction* shop) : shop_(shop) {
  UIHandlerSets::AddOutfittingHandlers(&table_);
}

OutfittingInteraction::DialogHandlers::DialogHandlers(OutfittingInteraction* shop) : shop_(shop) {
  UIHandlerSets::AddItemSelected(&table_);
}

namespace {

constexpr const char* kDialogMovie = "DialogBox";
// The category bit of repair modules.
constexpr uint64_t kRepairCategory = uint64_t{1} << 24;
// The list of method names ends with a null pointer.
const char* const kDialogMethods[] = {"SetData", "Show", nullptr};
using OutfittingDialogProxy = ScreenProxy<kDialogMethods>;

}  // namespace

// Follows a chain from the commander to the current ship, to its docking, to the station. Each
// link may be absent: without a ship or docking interface the market id is 0. The handles are
// taken once here, so the screen stays with this ship and station.
OutfittingInteraction::OutfittingInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words), handlers_(this), rackListener_(this), dialogHandlers_(this) {
  commander_ = LocalCommanderOf(owner);
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  const auto* docking = ship_.GetInterface<IShipDocking>();
  marketId_ = docking != nullptr ? docking->GetStation().GetId() : 0;
}

namespace {

// One readiness check: the handle's object is going live or later and
// offers the interface; else its wait text is the reason.
template <class I>
bool Offers(ReadinessReporter& reporter, const GameObjectHandle& handle) {
  if (handle.IsGoingLiveOrLater() && handle.GetInterface<I>() != nullptr) return true;
  AppendInterfaceWait<I>(reporter, handle);
  return false;
}

}  // namespace

// The tests stop at the first interface that is not offered, so the reporter gets one reason at a
// time. The commander is tested before the ship, and the base class is asked only when all of
// these are there.
bool OutfittingInteraction::IsReadyToStart(ReadinessReporter& reporter) {
  if (!Offers<IPlayerCharacter>(reporter, commander_) || !Offers<IMarketStats>(reporter, commander_) ||
      !Offers<IModuleProvider>(reporter, ship_) || !Offers<ICargoContainer>(reporter, ship_) ||
      !Offers<IDefenceSystem>(reporter, ship_) || !Offers<IFireGroups>(reporter, ship_)) {
    return false;
  }
  return StationInteraction::IsReadyToStart(reporter);
}

// An open dialog holds a pointer to dialogHandlers_, a member of this object, so it has to be
// detached before the members are destroyed. With no dialog open the call does nothing.
OutfittingInteraction::~OutfittingInteraction() { CloseDialog(); }

// Looked up anew on each call and null when the ship does not offer it, so callers test the result
// or call ValidSlot first.
IModuleProvider* OutfittingInteraction::Rack() const { return ship_.GetInterface<IModuleProvider>(); }

// Update holds the module list request back until this is true, because the request carries the
// commander's prefix.
bool OutfittingInteraction::CommanderReady() const {
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  return character != nullptr && character->IsReady() && character->HasCommanderId();
}

int64_t OutfittingInteraction::Balance() const {
  const auto* wallet = commander_.GetInterface<IMarketStats>();
  return wallet != nullptr ? wallet->GetCredits() : 0;
}

// A ship without the locks interface has no closed slots.
bool OutfittingInteraction::ClosedToFitting(uint32_t slot) const {
  const auto* locks = ship_.GetInterface<IModuleSlotLocks>();
  return locks != nullptr && locks->IsClosedToFitting(slot);
}

// True also means that the rack exists. SendComparison and SendModuleDetails rely on this when
// they use the rack without testing it.
bool OutfittingInteraction::ValidSlot(uint32_t slot) const {
  const IModuleProvider* rack = Rack();
  return rack != nullptr && slot < rack->EndSlot();
}

void OutfittingInteraction::PostSound(const char* name) const {
  if (auto* audio = Owner() != nullptr ? Owner()->LookupInterface<IOwnerAudio>() : nullptr) audio->PostSoundEvent(name);
}

// Creates, places and aims the object before GoLive, so it goes live already at the ship's
// transform and with its target set. Without a spawner or an object the screen still opens, only
// without framing the slots.
void OutfittingInteraction::MakeCameraPositioner() {
  auto* spawner = Owner() != nullptr ? Owner()->LookupInterface<IPrototypeSpawner>() : nullptr;
  if (spawner == nullptr) return;
  positioner_ = spawner->CreateObject(IModuleCameraPositioner::kPrototype, true, GameObject::ParentHandleOf(ship_));
  if (!positioner_.IsSet()) {
    ObjectLogFormat(1, "%s: no %s could be made; the slots are not framed", kClassName,
                    IModuleCameraPositioner::kPrototype);
    return;
  }
  if (const auto* location = ship_.GetInterfacePlain<ILocation>()) {
    oMatrix44 at;
    location->GetTransform(&at);
    if (auto* placement = positioner_.GetInterfacePlain<IObjectPlacement>()) {
      placement->SetInitialTransform(positioner_, at);
    }
  }
  if (auto* camera = positioner_.GetInterfacePlain<IModuleCameraPositioner>()) {
    camera->SetTarget(ship_);
    camera->SetActive(true, positioner_);
  }
  if (GameObject* object = GameObject::FromHandle(positioner_)) object->GoLive();
}

// Hands the camera out only from going live onward; callers skip the framing on null.
IModuleCameraPositioner* OutfittingInteraction::Positioner() const {
  return positioner_.IsGoingLiveOrLater() ? positioner_.GetInterface<IModuleCameraPositioner>() : nullptr;
}

// The module list is not requested here: Update sends that request once its timer has run below
// zero and the commander is ready.
void OutfittingInteraction::OpenScreen() {
  MakeCameraPositioner();
  Listen(&handlers_);
  if (IModuleProvider* rack = Rack()) {
    rack->AddListener(&rackListener_);
    // Remembered so that CloseScreen removes the rack listener only if it was added.
    listening_ = true;
  }
  TellModulesOutfitting(true);
  SendWallet();
  if (OutfittingScreenProxy* screen = Screen()) screen->Show();
  if (IStationVoice* voice = StationVoiceOf(Owner())) {
    voice->ServiceScreen(IStationVoice::kOutfitting, true);
  }
}

void OutfittingInteraction::CloseScreen() {
  if (IModuleCameraPositioner* camera = Positioner()) camera->SetActive(false, GameObjectHandle());
  // A reply that arrives from now on is no longer handled.
  request_.reset();
  // These go together with the request. If one stayed behind, the next list reply would be handled
  // as a trade or a swap.
  trade_.reset();
  swap_.reset();
  StopListening(&handlers_);
  if (IModuleProvider* rack = Rack()) {
    if (listening_) rack->RemoveListener(&rackListener_);
    TellModulesOutfitting(false);
  }
  listening_ = false;
  CloseDialog();
  if (IStationVoice* voice = StationVoiceOf(Owner())) {
    voice->ServiceScreen(IStationVoice::kOutfitting, false);
  }
  // Rounds are given back only when a server reply has supplied a loadout record.
  if (loadout_.Entries() != nullptr) RestoreAmmunition();
}

// Asks the server's record first and falls back to the item data. The slot's rack is used without
// a test, so the caller must have made sure it exists, as RestoreAmmunition does. A default Rounds
// means there is nothing to restore, while {0, 0} is a real answer for a weapon that uses no
// ammunition.
OutfittingInteraction::Rounds OutfittingInteraction::AmmunitionOf(uint32_t slot) const {
  const IModuleProvider* rack = Rack();
  const oStringA name = rack->SlotName(slot);
  if (const oArray<ShipLoadoutEntry>* entries = loadout_.Entries()) {
    for (uint32_t i = 0; i < entries->Count(); ++i) {
      const ShipLoadoutEntry& entry = (*entries)[i];
      if (!oStringA::EqualsNoCase(entry.slotName, name)) continue;
      // Both counts must be recorded. If either is absent the search ends and both are taken from
      // the item data, so a recorded count is never mixed with a default one.
      if (entry.clip != ShipLoadout::kNoRounds && entry.hopper != ShipLoadout::kNoRounds) {
        return {static_cast<int32_t>(entry.clip), static_cast<int32_t>(entry.hopper)};
      }
      break;
    }
  }
  // From the item data: the weapon's clip, and the rounds its ammunition
  // item pays for in reserve (none for a weapon without ammunition).
  ItemHandle item;
  if (!rack->ItemInSlot(slot, &item) || item.IsEmpty()) return {};
  const WeaponItemRecord weapon(item);
  const ModuleItemRecord& record = weapon.Record();
  // A repair module's clip and ammunition are its repair record's.
  const uint8_t* repair = (record.CategoryMask() & kRepairCategory) != 0
                              ? record.Block(ModuleItemLayout::kFurtherModuleRecord, sizeof(RepairModuleData))
                              : nullptr;
  // Starts zeroed and is copied out of the block only when the repair record is there.
  RepairModuleData repairData{};
  if (repair != nullptr) std::memcpy(&repairData, repair, sizeof(repairData));
  if (!weapon.HasWeaponRecord() && repair == nullptr) return {};
  const int32_t clip =
      repair != nullptr ? static_cast<int32_t>(repairData.clipSize) : weapon.Weapon<int32_t>(WeaponLayout::kClipSize);
  // A repair module without a weapon record passes this test by, since the flag belongs to the
  // weapon record.
  if (weapon.HasWeaponRecord() && weapon.Weapon<uint16_t>(WeaponLayout::kUsesAmmunition) == 0) return {0, 0};
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  // A repair module names its ammunition through a link inside its repair record, a weapon through
  // its default ammunition.
  const char* ammunition = repair != nullptr
                               ? record.LinkedText(ModuleItemLayout::kFurtherModuleRecord, repairData.ammoItem)
                               : record.DefaultAmmunition();
  const ItemHandle rounds = items != nullptr && ammunition != nullptr ? items->FindItem(ammunition) : ItemHandle();
  return {clip, static_cast<int32_t>(ModuleItemRecord(rounds).AmmunitionRounds())};
}

// Refills each live module that has both a magazine and an ammunition store; others are passed
// over.
void OutfittingInteraction::RestoreAmmunition() {
  const IModuleProvider* rack = Rack();
  if (rack == nullptr) return;
  for (uint32_t slot = 0; slot < rack->SlotCount(); ++slot) {
    const GameObjectHandle module = rack->ModuleInSlot(slot);
    if (!module.IsGoingLiveOrLater()) continue;
    // A weapon's reserve banks are its ammunition store's slots; the
    // restored reserve goes into the first.
    auto* magazine = module.GetInterface<IMagazine>();
    auto* reserve = module.GetInterface<IAmmoStore>();
    if (magazine == nullptr || reserve == nullptr) continue;
    const Rounds rounds = AmmunitionOf(slot);
    // Both at -1 means AmmunitionOf found no figures, so the module keeps the rounds it has.
    if (rounds.clip == -1 && rounds.reserve == -1) continue;
    magazine->SetRounds(rounds.clip);
    // Emptied before the rounds go in, so the restored reserve replaces what is there: 30 held and
    // 120 recorded ends as 120, not 150.
    reserve->EmptySlot(0);
    reserve->AddRounds(0, static_cast<uint32_t>(rounds.reserve));
  }
}

// Drives the screen each frame: first the reply, then the next list request, then the dialog. The
// list timer starts again when a reply has been handled, so the period counts from the last reply
// and not from the last request.
bool OutfittingInteraction::Update(float seconds) {
  listTimer_ -= seconds;
  if (request_ != nullptr && request_->Update()) {
    // Moved out before handling, so request_ is already empty while the reply is worked on and the
    // finished request lives until the end of this block.
    const std::unique_ptr<GameWebRequest> request = std::move(request_);
    HandleReply(*request);
    // Cleared only after HandleReply, which reads them to learn what the reply was for.
    trade_.reset();
    swap_.reset();
    listTimer_ = static_cast<float>(Param(kListPeriod));
  }
  // A request in progress blocks this, so the list is not asked for again while the timer stays
  // below zero.
  if (request_ == nullptr && listTimer_ < 0.0f && CommanderReady()) {
    request_ = MakeStationRequest(Owner(), StationEndpoint::kShipyardModulesList);
    request_->Send(WebRequestParams::ShipyardModulesList(CommanderPrefixOf(commander_.GetInterface<IPlayerCharacter>()),
                                                         marketId_));
  }
  if (dialogOpen_) {
    // Called each frame because the dialog's movie may not have been ready earlier; once the data
    // are delivered the call returns at once.
    PresentDialog();
    if (dialogAcknowledged_) {
      // Closing clears the acknowledged flag, so leaving is triggered once. Acknowledging any
      // dialog shown here ends the visit to the screen.
      CloseDialog();
      LeaveByEntry(kLeave);
    }
  }
  return false;
}

// A failed reply changes neither the rack nor the stored loadout. After a success the order
// counts: the loadout record is replaced before the rack changes, because ModulesChanged compares
// the two.
void OutfittingInteraction::HandleReply(GameWebRequest& request) {
  const bool list = trade_ == nullptr && swap_ == nullptr;
  if (!request.Succeeded()) {
    PostSound("Fail_b_TradeCargo");
    // A server failure of a trade or swap goes to the error reporter. A failed list request, or
    // any other failure, is shown in the dialog instead.
    if (!list && request.IsServerFailure()) {
      WebErrorReporter::Report(Owner(), kContext, request.GetHttpStatus());
    } else {
      ShowDialog("$DIALOG_Server_Error_Title;",
                 oStringA::FromFormat("$DIALOG_Server_Error_Text;\n(%u)", request.GetHttpStatus()));
    }
    return;
  }
  const oStringA reply = request.GetReplyText();
  XmlDocument document;
  // A reply that does not parse leaves the previous loadout record in place.
  if (document.Parse(reply, nullptr) && document.Root() != nullptr) {
    loadout_ = CreateShipLoadout(document.GetRootRef().FindChild("ship").FindChild("modules"));
  }
  if (trade_ != nullptr) ApplyTrade(reply);
  if (swap_ != nullptr) ApplySwap();
  if (const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr) {
    store_.Read(reply, *items);
  } else {
    store_.Clear();
  }
  // Refreshes the list the player is looking at. BuyItem and Swap set selected_ to -1, so after
  // them no inventory is sent until a slot is chosen again.
  if (selected_ >= 0) SendInventory(static_cast<uint32_t>(selected_));
  // While the rack is still changing nothing is sent; ModulesChanged sends the loadout once the
  // rack is settled.
  if (const IModuleProvider* rack = Rack(); rack != nullptr && rack->IsSettled()) SendLoadout();
}

// Repeats on the rack what the server has accepted. A purchase removes the old module and fits the
// new one, a sale only removes. The wallet is brought up to date even when the slot could not be
// changed here, since the trade has already taken place on the server.
void OutfittingInteraction::ApplyTrade(const oStringA& reply) {
  const PendingTrade& trade = *trade_;
  const bool bought = !trade.bought.IsEmpty();
  if (IModuleProvider* rack = Rack(); rack != nullptr && trade.slot < rack->EndSlot() && !ClosedToFitting(trade.slot)) {
    const GameObjectHandle old = rack->ModuleInSlot(trade.slot);
    if (old.IsGoingLiveOrLater()) {
      // The module is told of a purchase while it is still in its slot, before RemoveModule below.
      if (bought) NoticeRemoval(old);
      // The handle leaves the list of modules made by this screen before its module is removed, so
      // no stale handle stays in it.
      std::erase(created_, old);
      rack->RemoveModule(trade.slot);
    }
    if (bought) {
      const GameObjectHandle made = rack->ReplaceModule(trade.slot, trade.bought, true, false);
      if (auto* module = made.IsSet() ? made.GetInterfacePlain<IModuleOutfitting>() : nullptr) {
        module->StartUp(IModuleOutfitting::kStartMode, IModuleOutfitting::kStartValue);
      }
      if (made.IsSet()) created_.push_back(made);
    }
  }
  // Kept until the rack has settled; ModulesChanged then sends it to the screen once and clears
  // it.
  lastKind_ = bought ? kBought : kSold;
  if (auto* wallet = commander_.GetInterface<IMarketStats>()) {
    // creditChange is what the trade costs, so the balance moves the other way: a cost of 700 is
    // passed as -700, and a sale at 300, held as -300, as +300. Widening before the negation keeps
    // it from overflowing.
    wallet->ReadBalanceReplyOrAdd(reply, -int64_t{trade.creditChange}, -int64_t{trade.creditChange}, false);
  }
  PostSound(bought ? "Buy_b_TradeCargo" : "Sell_b_TradeCargo");
  SendWallet();
}

// Works in three steps: read both items, remove both modules, fit the items crosswise. The items
// must be read first, because a slot no longer gives its item after the removal.
void OutfittingInteraction::ApplySwap() {
  IModuleProvider* rack = Rack();
  const PendingSwap swap = *swap_;
  if (rack != nullptr && swap.source < rack->EndSlot() && swap.destination < rack->EndSlot()) {
    ItemHandle source, destination;
    rack->ItemInSlot(swap.source, &source);
    const bool held = rack->ItemInSlot(swap.destination, &destination) && !destination.IsEmpty();
    if (held) NoticeRemoval(rack->ModuleInSlot(swap.source));
    rack->RemoveModule(swap.source);
    NoticeRemoval(rack->ModuleInSlot(swap.destination));
    rack->RemoveModule(swap.destination);
    if (!source.IsEmpty()) rack->ReplaceModule(swap.destination, source, true, false);
    // With an empty destination the module simply moves and the source slot stays empty.
    if (held) rack->ReplaceModule(swap.source, destination, true, false);
  }
  PostSound("Buy_b_TradeCargo");
  lastKind_ = kSwapped;
}

// Called again from ModulesChanged, so that modules fitted while the screen is open are told as
// well.
void OutfittingInteraction::TellModulesOutfitting(bool open) const {
  const IModuleProvider* rack = Rack();
  if (rack == nullptr) return;
  for (uint32_t slot = rack->FirstSlot(); slot < rack->EndSlot(); ++slot) {
    const GameObjectHandle module = rack->ModuleInSlot(slot);
    if (!module.IsGoingLiveOrLater()) continue;
    if (auto* outfitting = module.GetInterface<IModuleOutfitting>()) outfitting->SetOutfitting(open);
  }
}

// Must be called before the module is taken out of the rack. An empty slot's handle is passed
// over, so callers need not test it.
void OutfittingInteraction::NoticeRemoval(const GameObjectHandle& module) const {
  if (!module.IsGoingLiveOrLater()) return;
  if (auto* outfitting = module.GetInterface<IModuleOutfitting>()) outfitting->OnRemovedByPurchase();
}

// The balance travels as a double, which holds whole credits exactly up to 2 to the power of 53.
void OutfittingInteraction::SendWallet() {
  if (OutfittingScreenProxy* screen = Screen()) {
    screen->Invoke("SetWalletBalance", UIValue::MakeNumber(static_cast<double>(Balance())));
  }
}

// Both lists come from the same store and the same balance; the flag alone separates the station's
// stock from the buy-back items.
void OutfittingInteraction::SendInventory(uint32_t slot) {
  IModuleProvider* rack = Rack();
  OutfittingScreenProxy* screen = Screen();
  if (rack == nullptr || screen == nullptr) return;
  const int64_t balance = Balance();
  screen->Invoke("SetInventory", UIData::Fields<2>()
                                     .Value("shipyardItems", store_.BuildInventory(*rack, ship_, slot, false, balance))
                                     .Value("buyBackItems", store_.BuildInventory(*rack, ship_, slot, true, balance))
                                     .Done());
}

// Sends the page that page_ names, so RequestLoadout and RequestLivery set it first.
void OutfittingInteraction::SendLoadout() {
  IModuleProvider* rack = Rack();
  OutfittingScreenProxy* screen = Screen();
  if (rack == nullptr || screen == nullptr) return;
  UIData::SetShipLoadoutOrLivery(screen, *rack, store_.LoadoutSlots(*rack, page_), page_);
}

// Gives 0 for an empty slot and also for a fitted item the store does not list.
uint32_t OutfittingInteraction::ModuleIdInSlot(uint32_t slot) const {
  ItemHandle item;
  const IModuleProvider* rack = Rack();
  if (rack == nullptr || !rack->ItemInSlot(slot, &item) || item.IsEmpty()) return 0;
  const OutfittingStoreEntry* entry = store_.Find(item);
  return entry != nullptr ? entry->id : 0;
}

bool OutfittingInteraction::Fits(const ItemHandle& item, uint32_t slot) const {
  IModuleProvider* rack = Rack();
  return rack != nullptr && !item.IsEmpty() && rack->CanFitItem(item, rack->SlotName(slot).Text());
}

// Handles both directions: an item to buy, or an empty handle to sell what is fitted. A purchase
// over a fitted module includes its sale, so a price of 1000 with 300 for the old module is a
// change of 700. When a return is taken before trade_ is set, nothing is sent and nothing has
// changed.
void OutfittingInteraction::SendTrade(uint32_t slot, const ItemHandle& bought) {
  IModuleProvider* rack = Rack();
  if (rack == nullptr) return;
  const oStringA slotName = rack->SlotName(slot);
  ItemHandle fitted;
  rack->ItemInSlot(slot, &fitted);
  const uint32_t sale = store_.SalePrice(fitted, slotName);
  uint32_t moduleId = 0, price = 0;
  int32_t change = 0;
  if (!bought.IsEmpty()) {
    const OutfittingStoreEntry* entry = store_.Find(bought);
    // Being listed is not enough: the store also holds entries that are not on sale.
    if (entry == nullptr || (entry->flags & OutfittingStoreEntry::kOnSale) == 0) return;
    moduleId = entry->id;
    price = entry->price;
    // Calculated in 64 bits because both figures are unsigned: 200 against a sale price of 500
    // must give -300 and not wrap.
    change = static_cast<int32_t>(int64_t{price} - int64_t{fitted.IsEmpty() ? 0u : sale});
  } else {
    const OutfittingStoreEntry* entry = fitted.IsEmpty() ? nullptr : store_.Find(fitted);
    if (entry == nullptr) return;
    moduleId = entry->id;
    price = sale;
    change = -static_cast<int32_t>(sale);
  }
  // Recorded before the request is sent, since this record is what marks the reply as a trade.
  // Assigning request_ below drops a list request still waiting, so its reply cannot be taken for
  // this one.
  trade_ = std::make_unique<PendingTrade>(PendingTrade{slot, bought, change});
  swap_.reset();
  request_ = MakeStationRequest(Owner(), StationEndpoint::kShipyardModulesTrade);
  request_->Send(WebRequestParams::ShipyardModulesTrade(CommanderPrefixOf(commander_.GetInterface<IPlayerCharacter>()),
                                                        marketId_, moduleId, !bought.IsEmpty(), price, slotName));
}

void OutfittingInteraction::Exit() { LeaveByEntry(kLeave); }

// The slot is remembered even without a camera, because PreviewLivery works out a decal's place
// from it.
void OutfittingInteraction::FocusSlot(uint32_t slot) {
  if (!ValidSlot(slot)) return;
  if (IModuleCameraPositioner* camera = Positioner()) camera->FocusSlot(slot);
  focused_ = static_cast<int32_t>(slot);
}

void OutfittingInteraction::BuyItem(uint32_t itemId, uint32_t slot) {
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  const ItemHandle item = items != nullptr ? items->FindItemByKey(itemId) : ItemHandle();
  // Ends the slot selection, so the reply to the purchase does not send the inventory again.
  selected_ = -1;
  if (item.IsEmpty() || !ValidSlot(slot)) return;
  // Kept for the station voice, which ModulesChanged tells about the fitting once the rack has
  // settled.
  lastBoughtCategory_ = ModuleItemRecord(item).CategoryMask();
  if (Fits(item, slot)) {
    SendTrade(slot, item);
  } else {
    ShowDialog("$OUTFITTINGSTORE_error_equipping_item;", oStringA("$OUTFITTINGSTORE_error_equipping_item;"));
  }
}

// Opens the movie only if no dialog is up; otherwise the new text replaces the old one in the same
// dialog. Without the user interface nothing opens and dialogOpen_ stays false.
void OutfittingInteraction::ShowDialog(const char* title, const oStringA& text) {
  if (!dialogOpen_) {
    auto* ui = Owner() != nullptr ? Owner()->LookupInterface<IUserInterface>() : nullptr;
    if (ui == nullptr) return;
    dialog_ = std::make_unique<UIMovieBinding>(ui, kDialogMovie, kDialogMovie, kDialogMovie);
    dialog_->Open();
    dialogOpen_ = true;
  }
  UIRef<UIValueArray> items = UIValueArray::Create(1);
  if (items)
    items->Append(UIData::Fields<3>().Text("label", "$DIALOG_OK;").Int("id", 0).Bool("selectable", true).Done());
  dialogData_ = UIData::MakeListDialog(title, text.Text(), 0, false, std::move(items), false);
  // An answer to an earlier text must not count for the new one.
  dialogAcknowledged_ = false;
  PresentDialog();
}

// Delivers the prepared data once. It returns without losing them while the movie has no proxy
// yet, and Update tries again in the next frame.
void OutfittingInteraction::PresentDialog() {
  if (!dialogData_ || dialog_ == nullptr) return;
  auto* proxy = dialog_->GetProxy<OutfittingDialogProxy>();
  if (proxy == nullptr) return;
  // Attached at most once per dialog. The interface is remembered so that CloseDialog can tell
  // whether it is still the same one.
  if (dialogAttached_ == nullptr && dialog_->Interface() != nullptr) {
    dialogAttached_ = dialog_->Interface();
    dialogAttached_->AttachListener(&dialogHandlers_);
  }
  proxy->Invoke("SetData", std::move(dialogData_));
  // Marks the data as delivered; the test at the top then stops further calls.
  dialogData_ = nullptr;
  proxy->Show();
}

// May be called at any time and more than once: Update, CloseScreen and the destructor all use it.
void OutfittingInteraction::CloseDialog() {
  // Detaches only while the binding still has the interface the listener was attached to.
  // Otherwise the remembered pointer may no longer be valid and is merely dropped. This has to
  // happen before Close.
  if (dialog_ != nullptr && dialogAttached_ != nullptr && dialogAttached_ == dialog_->Interface()) {
    dialogAttached_->DetachListener(&dialogHandlers_);
  }
  dialogAttached_ = nullptr;
  if (dialog_ != nullptr) {
    dialog_->Close();
    dialog_.reset();
  }
  dialogData_ = nullptr;
  dialogOpen_ = false;
  dialogAcknowledged_ = false;
}

void OutfittingInteraction::SellSlot(uint32_t slot) {
  if (ValidSlot(slot)) SendTrade(slot, ItemHandle());
}

// A slot is a partner when this module fits there and the module there, if any, fits back here. An
// empty slot therefore needs only the first half.
std::vector<uint32_t> OutfittingInteraction::SwapPartners(uint32_t slot) const {
  std::vector<uint32_t> partners;
  const IModuleProvider* rack = Rack();
  ItemHandle item;
  if (rack == nullptr || slot >= rack->EndSlot() || !rack->ItemInSlot(slot, &item) || item.IsEmpty()) return partners;
  for (uint32_t other = rack->FirstSlot(); other < rack->EndSlot(); ++other) {
    if (other == slot || !Fits(item, other)) continue;
    ItemHandle there;
    if (!rack->ItemInSlot(other, &there) || there.IsEmpty() || Fits(there, slot)) partners.push_back(other);
  }
  return partners;
}

void OutfittingInteraction::SendSlotOptions(uint32_t slot) {
  OutfittingScreenProxy* screen = Screen();
  const IModuleProvider* rack = Rack();
  if (screen == nullptr || rack == nullptr || slot >= rack->EndSlot()) return;
  const bool live = rack->ModuleInSlot(slot).IsGoingLiveOrLater();
  const bool open = !ClosedToFitting(slot);
  const auto* locks = ship_.GetInterface<IModuleSlotLocks>();
  const bool fixed = locks != nullptr && locks->IsModuleFixed(slot);
  LoadoutProblemMask problems = 0;
  // Selling is tried out by validating the loadout with an empty item in the slot. That test
  // stands last, so it runs only for a live module that is not fixed, in an open slot. The
  // problems found are not shown, only whether there are any.
  const bool canSell = live && !fixed && open && ValidateLoadout(ship_, slot, ItemHandle(), problems, nullptr);
  screen->Invoke("SetModuleSelectedData", UIData::Fields<4>()
                                              .UInt("moduleId", slot)
                                              .Bool("canEquip", open)
                                              .Bool("canSell", canSell)
                                              .Bool("canSwap", live && open && !SwapPartners(slot).empty())
                                              .Done());
}

// The selection is kept so that each later server reply can refresh this slot's inventory.
void OutfittingInteraction::ChooseSlot(uint32_t slot) {
  if (!ValidSlot(slot)) return;
  selected_ = static_cast<int32_t>(slot);
  SendInventory(slot);
}

// An empty list is sent as well, which tells the screen that there are no partners.
void OutfittingInteraction::SendSwapPartners(uint32_t slot) {
  OutfittingScreenProxy* screen = Screen();
  if (screen == nullptr || !ValidSlot(slot)) return;
  UIRef<UIValueArray> list = UIValueArray::Create();
  if (!list) return;
  for (uint32_t partner : SwapPartners(slot)) list->Append(UIValue::MakeUInt(partner));
  screen->Invoke("SetModuleSwapData", std::move(list));
}

// Only asks the server; the rack changes in ApplySwap after a successful reply. Note the argument
// order, destination first. With module 11 in the source and 22 in the destination, the final ids
// sent are 22 for the source and 11 for the destination.
void OutfittingInteraction::Swap(uint32_t destination, uint32_t source) {
  IModuleProvider* rack = Rack();
  selected_ = -1;
  if (rack == nullptr || !ValidSlot(destination) || !ValidSlot(source) || destination == source) return;
  // The module now in the destination ends in the source slot, and the
  // other way round.
  const uint32_t finalSource = ModuleIdInSlot(destination);
  const uint32_t finalDestination = ModuleIdInSlot(source);
  swap_ = std::make_unique<PendingSwap>(PendingSwap{source, destination});
  trade_.reset();
  request_ = MakeStationRequest(Owner(), StationEndpoint::kShipyardModulesSwap);
  request_->Send(WebRequestParams::ShipyardModulesSwap(CommanderPrefixOf(commander_.GetInterface<IPlayerCharacter>()),
                                                       marketId_, rack->SlotName(source), rack->SlotName(destination),
                                                       finalSource, finalDestination));
}

void OutfittingInteraction::RequestLoadout(uint32_t page) {
  // Any other page number keeps the current page; the livery page is reached through
  // RequestLivery.
  if (page == kHardpoints || page == kInternals) page_ = page;
  SendLoadout();
}

void OutfittingInteraction::RequestLivery() {
  page_ = kLivery;
  SendLoadout();
}

// Takes back what a preview has changed: on the livery page the ship's look, elsewhere the what-if
// figures, by sending the current ones.
void OutfittingInteraction::StepBack() {
  selected_ = -1;
  if (page_ != kLivery) {
    SendShipSummary();
  } else {
    RestoreLivery();
  }
}

// Counts the decal slots before the given one. With decal slots at 3, 5 and 8, slot 8 has place 2
// and slot 3 has place 0.
uint32_t OutfittingInteraction::DecalPlace(uint32_t slot) const {
  // Counted as the fitted decal module counts its place, so a preview
  // shows where the bought decal will go.
  const IModuleProvider* rack = Rack();
  if (rack == nullptr) return 0;
  uint32_t place = 0;
  for (uint32_t i = 0; i < slot && i < rack->SlotCount(); ++i) {
    if (rack->SlotCategoryMask(i) == OutfittingCategory::Bit(OutfittingCategory::kDecal)) ++place;
  }
  return place;
}

// Changes only the ship's look; the rack and the server are not involved. RestoreLivery brings the
// fitted look back.
void OutfittingInteraction::PreviewLivery(uint32_t itemId) {
  auto* livery = ship_.GetInterface<IShipLivery>();
  const ItemHandle item = ItemById(itemId);
  if (livery == nullptr || item.IsEmpty()) return;
  const ModuleItemRecord record(item);
  const uint64_t category = record.CategoryMask();
  LiveryRecordTexts texts;
  if ((category & OutfittingCategory::Bit(OutfittingCategory::kPaintJob)) != 0) {
    if (ReadLiveryRecord(record, &texts)) livery->ApplyPaintJob(texts.scheme, texts.liveryItem, false);
  } else if ((category & OutfittingCategory::Bit(OutfittingCategory::kDecal)) != 0) {
    // Before any slot is focused the decal goes on the first place.
    const uint32_t place = focused_ >= 0 ? DecalPlace(static_cast<uint32_t>(focused_)) : 0;
    if (ReadLiveryRecord(record, &texts)) livery->ApplyDecal(place, texts.scheme, texts.liveryItem, false);
    if (IStationVoice* voice = StationVoiceOf(Owner())) voice->DecalSelected();
  }
}

// Fitted modules apply their own look again, which overwrites a preview. An empty slot has no
// module to do that, so a previewed paint job or decal is cleared there.
void OutfittingInteraction::RestoreLivery() {
  IModuleProvider* rack = Rack();
  if (rack == nullptr) return;
  auto* livery = ship_.GetInterface<IShipLivery>();
  using namespace OutfittingCategory;
  for (uint32_t slot = 0; slot < rack->SlotCount(); ++slot) {
    const GameObjectHandle module = rack->ModuleInSlot(slot);
    if (module.IsSet()) {
      if (auto* look = module.GetInterface<ILiveryReapply>()) look->Reapply();
      continue;
    }
    if (livery == nullptr) continue;
    const uint64_t mask = rack->SlotCategoryMask(slot);
    if ((mask & Bit(kPaintJob)) != 0) livery->ClearPaintJob(false);
    if ((mask & Bit(kDecal)) != 0) livery->ClearDecal(DecalPlace(slot), false);
  }
}

// The values are given by position, so their order must match the members of OutfittingScale.
OutfittingScale OutfittingInteraction::Scale() const {
  return {Param(kBands), ParamFloat(kTopIntegrity), ParamFloat(kTopHeat), ParamFloat(kTopPenetration),
          ParamFloat(kTopThermal)};
}

// An empty handle stands for both an unknown id and an item database that cannot be reached.
ItemHandle OutfittingInteraction::ItemById(uint32_t itemId) const {
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  return items != nullptr ? items->FindItemByKey(itemId) : ItemHandle();
}

// Full health, 1, is the answer whenever there is none to read: an empty slot, a module that is
// not live, one without health, or one marked as excluded.
float OutfittingInteraction::FittedHealth(uint32_t slot) const {
  const IModuleProvider* rack = Rack();
  const GameObjectHandle module = rack != nullptr ? rack->ModuleInSlot(slot) : GameObjectHandle();
  if (!module.IsLive()) return 1.0f;
  const auto* health = module.GetInterface<IModuleHealth>();
  const auto* identity = module.GetInterface<IModule>();
  if (health == nullptr || (identity != nullptr && identity->IsExcluded())) return 1.0f;
  return health->GetHealth();
}

void OutfittingInteraction::BuildDetails(ModuleDetails& details, const ItemHandle& item, float health,
                                         const ModuleDetails* base) const {
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  details.Build(ModuleFigures::Read(item, items), Scale(), health, base);
}

// Takes the rows out of the details, so it can be used once per build.
UIValueRef OutfittingInteraction::DetailsMessage(const ItemHandle& item, ModuleDetails& details) const {
  // A module the station lists only as fitted has the price all ones.
  const OutfittingStoreEntry* entry = store_.Find(item);
  return UIData::Fields<4>()
      .Text("longName", item.GetLongNameKey().Text())
      .Text("info", item.GetInfoKey().Text())
      .UInt("basePrice", entry != nullptr ? entry->price : 0u)
      .Value("details", details.TakeRows())
      .Done();
}

void OutfittingInteraction::SendModuleDetails(uint32_t slot) {
  OutfittingScreenProxy* screen = Screen();
  const IModuleProvider* rack = Rack();
  ItemHandle item;
  // ValidSlot has to stand before the use of the rack, because it is what rules out a null rack.
  if (screen == nullptr || !ValidSlot(slot) || !rack->ItemInSlot(slot, &item) || item.IsEmpty()) return;
  ModuleDetails details;
  BuildDetails(details, item, FittedHealth(slot), nullptr);
  screen->Invoke("SetModuleItemDetails", DetailsMessage(item, details));
}

// Sends two answers: the candidate's rows against the fitted module, and the ship's figures with
// the candidate in place. The fitted module's details are built first because the candidate's
// build reads them. For an empty slot there is no base, and the rows carry benefit 0.
void OutfittingInteraction::SendComparison(uint32_t slot, uint32_t itemId) {
  OutfittingScreenProxy* screen = Screen();
  const ItemHandle candidate = ItemById(itemId);
  if (screen == nullptr || !ValidSlot(slot) || candidate.IsEmpty()) return;
  ItemHandle fitted;
  ModuleDetails base, details;
  const bool held = Rack()->ItemInSlot(slot, &fitted) && !fitted.IsEmpty();
  if (held) BuildDetails(base, fitted, FittedHealth(slot), nullptr);
  // The candidate counts as undamaged, so a worn fitted module shows a gain in the health row.
  BuildDetails(details, candidate, 1.0f, held ? &base : nullptr);
  screen->Invoke("SetCompareItemDetails", DetailsMessage(candidate, details));
  const ShipLoadoutSummary whatIf = ShipLoadoutSummary::WhatIf(ship_, slot, candidate);
  SendSummary(&whatIf);
}

// An empty candidate means that the module is taken out and nothing put in.
void OutfittingInteraction::PreviewSale(uint32_t slot) {
  if (!ValidSlot(slot)) return;
  const ShipLoadoutSummary whatIf = ShipLoadoutSummary::WhatIf(ship_, slot, ItemHandle());
  SendSummary(&whatIf);
}

void OutfittingInteraction::SendShipSummary() { SendSummary(nullptr); }

// The ship is read afresh each time, so the benefits are measured against its present state. Null
// sends the plain figures.
void OutfittingInteraction::SendSummary(const ShipLoadoutSummary* whatIf) {
  if (OutfittingScreenProxy* screen = Screen()) {
    screen->Invoke("SetShipSelectiveInfo", ShipLoadoutSummary::OfShip(ship_).Entries(whatIf));
  }
}

// Follows up a change of the rack, but only when it is settled: between the removal and the
// refitting of a trade or swap the rack does not match the server's record.
void OutfittingInteraction::ModulesChanged() {
  const IModuleProvider* rack = Rack();
  if (!ship_.IsLive() || rack == nullptr || !rack->IsSettled()) return;
  if (lastKind_ != kNone) {
    if (OutfittingScreenProxy* screen = Screen()) screen->Invoke("UpdateNotify", UIValue::MakeUInt(lastKind_));
    // Cleared so that one trade or swap gives one notice, however often the rack changes
    // afterwards.
    lastKind_ = kNone;
  }
  // Modules that have just been fitted have not been told yet that outfitting is open.
  TellModulesOutfitting(true);
  // The server's record of the fitted modules must be what the rack now
  // holds, slot by slot; a record that is not ends the session. Before the
  // first reply there is no record to hold the rack to.
  if (loadout_.Entries() != nullptr && !LoadoutMatchesRack(*Rack(), loadout_, true)) {
    if (auto* flow = Owner() != nullptr ? Owner()->LookupInterface<IMainGameFlow>() : nullptr) {
      flow->ReportDisconnect(oStringA(kContext), kLoadoutMismatchCategory);
    }
  }
  SendLoadout();
  // Each recorded module keeps the excess value the server has for it.
  if (const oArray<ShipLoadoutEntry>* entries = loadout_.Entries()) {
    for (uint32_t i = 0; i < entries->Count(); ++i) {
      const ShipLoadoutEntry& entry = (*entries)[i];
      const GameObjectHandle module = rack->ModuleInSlotByName(entry.slotName.Text());
      // A recorded slot whose module is absent or not yet going live is passed over.
      if (!module.IsGoingLiveOrLater()) continue;
      if (auto* item = module.GetInterface<IModule>()) item->SetUserValue(entry.excess);
    }
  }
  if (IStationVoice* voice = StationVoiceOf(Owner())) {
    voice->ModuleFitted(lastBoughtCategory_);
  }
  // Cleared after use, so a later sale or swap is not announced with the category of an earlier
  // purchase.
  lastBoughtCategory_ = 0;
}
