// EmergencyFuelDialog: the "StationDialogBox" screen offering a stranded
// pilot a full tank for a price. The price is computed once, on the first
// frame: the fuel factor times the tank's capacity and the ship factor
// times the ship's worth (its own item's value figure and its modules'),
// each product truncated on its own; a price beyond the 32-bit range is
// held at its end. The offer shows "$<body>:#cost=<cost>:#balance=<credits>;"
// with a decline button (id 0, always selectable) and an accept button
// (id 1, selectable when the player can afford the price).
//
// Accepting as a commander books the price with the web API (PUT
// "1.5/vantor/commander/spend", type "callout") and waits for it: a failed
// booking shows the offer again; a booked one changes the wallet by minus
// the price, the reply's balance winning. Then, booked or without a
// commander, the tank is emptied and filled with its capacity of
// "valueFuel". Declining refuels nothing. Once done, the screen asks the
// owner's machine for the data's state every frame while it stays open. A
// pick while no offer is shown is ignored.
//
// Instance data: the title text, the body key (without "$" and ";"), the
// state to request when done, the fuel price factor (f32) and the ship
// value factor (f32). Shorter data refuses to start. One instance (pool of
// 1) under class key 0x56299580. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_screen_proxy.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/interfaces/item_database.h"

class GameWebRequest;
class IPlayerService;

class EmergencyFuelDialog final : public UiScreenActivity, public IUIItemSelectedEvents {
 public:
  static constexpr const char* kClassName = "EmergencyFuelDialog";
  static constexpr uint32_t kClassKey = 0x56299580u;
  static constexpr uint32_t kPoolElements = 1;
  static constexpr const char* kMovie = "StationDialogBox";
  static constexpr const char* kFuelItem = "valueFuel";
  static constexpr const char* kSpendPath = "1.5/vantor/commander/spend";
  static constexpr const char* kDeclineLabel = "$DIALOG_OPTION_EmergencyFuelDialog_death;";
  static constexpr const char* kAcceptLabel = "$DIALOG_OPTION_EmergencyFuelDialog_cake;";
  static constexpr float kRefuelRate = 0.01f;
  enum Word : uint32_t {
    kTitle = 0,
    kBodyKey = 1,
    kDoneState = 2,
    kFuelPriceFactor = 3,
    kShipValueFactor = 4,
    kWords = 5,
  };
  enum State : int32_t {
    kNew = 0,
    kOfferShown = 1,
    kChoiceMade = 2,
    kDone = 3,
  };

  EmergencyFuelDialog(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~EmergencyFuelDialog() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void OnMovieOpened() override;
  bool Update(float seconds) override;
  void OnMovieClosing() override;
  void OnItemSelected(int32_t item) override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<EmergencyFuelDialog>(); }

  // The price: each product truncated towards zero on its own, held in
  // the 32-bit range (not-a-number counts 0), and their sum held too.
  static int32_t Price(float fuelPriceFactor, float tankCapacity, float shipValueFactor, float worth);
  // The ship's worth as a float sum: its item's value figure and every
  // module's (a module without an item counts 0); 0 without a ship.
  static float ShipWorth(const GameObjectHandle& ship);
  // "$<body>:#cost=<cost>:#balance=<balance>;".
  oStringA BodyToken() const;
  // The "SetData" object: the offer with its two buttons, or in its
  // waiting form without buttons and with the wait animation.
  UIValueRef MakeDialog(bool waiting) const;

  int32_t DialogState() const { return state_; }
  bool Accepted() const { return accepted_; }
  int64_t Balance() const { return balance_; }
  int32_t Cost() const { return cost_; }
  float TankCapacity() const { return tankCapacity_; }
  bool BookingPending() const { return request_ != nullptr; }
  bool Listening() const { return handlers_.AttachedTo() != nullptr; }

 private:
  GameObjectHandle Player() const;
  GameObjectHandle Ship() const;
  void ComputePrice();
  void SendDialog(bool waiting);
  // State 2: true once the choice is settled (the screen moves on).
  bool SettleChoice();

  ScreenHandlers handlers_;
  ListDialogProxy* proxy_ = nullptr;
  const IPlayerService* players_ = nullptr;
  const IItemDatabase* items_ = nullptr;
  std::unique_ptr<GameWebRequest> request_;
  int32_t state_ = kNew;
  bool accepted_ = false;
  int64_t balance_ = 0;
  ItemHandle fuelKindItem_;
  float tankCapacity_ = 0.0f;
  int32_t cost_ = 0;
};
