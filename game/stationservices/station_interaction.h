// The station interactions: the services a docked player opens from the
// station's menu (market, shipyard, outfitting, the stores, the services
// menu itself). Each is an activity that the menu's state machine makes by
// class key, starts once its screen movie is ready, stops and destroys.
//
// StationInteraction, the base of the screen interactions, in slot order
// after the activity's: 13 OpenScreen (inside Start, after the base
// handler table listens), 14 Update (once a frame while open; true takes
// the interaction off its class's update list, the screen stays open), 15
// CloseScreen (inside Stop). Its activity slots:
//    2 IsReadyToStart: the host reports the screen movie ready
//    3 Start: takes the screen's proxy from the host's movie, listens for
//      "HoldingFocus", OpenScreen, joins the host's input listeners (which
//      tells it the input state at once), joins the class's update list,
//      marks it open
//    9 and 11 Stop: nothing unless open; else clears the mark, leaves the
//      input listeners, CloseScreen, stops listening, leaves the update list
// Construction adds a reference to the screen movie with the host (which
// starts its load); destruction releases it, so two interactions on one
// movie share it. The host is the owner's IStation (the docked station).
//
// StationScreen<Derived, Proxy> is the base each screen class derives
// from: its type name, its own update list and its screen proxy (the
// movie's methods as Proxy lists them).
//
// ScreenlessStationInteraction: the interactions without a movie join
// their class's update list at Start and leave it at Stop (slot 11 only).
//
// Leaving: the leave transition is the creation record's second word; by
// name (a text) for the bounty, combat bond and jurisdiction stores, by
// state entry for the fuel store, the market and the shipyard. An empty
// word does nothing.
//
// Game thread; the update runs in the class's frame-update pass.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_ref.h"
#include "game/interfaces/menu_input_listener.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"

class GameObjectHandle;
class IStation;
class IStationVoice;
class ICodeStateMachine;
class UIMovieInterface;

// The local player's commander object, from the owner's commander data
// service; none without an owner or a service.
GameObjectHandle LocalCommanderOf(IActivityOwner* owner);
// The station's voice among the owner's services; null without one.
IStationVoice* StationVoiceOf(IActivityOwner* owner);

// A movie proxy over a fixed list of method names.
template <const char* const* List>
class StationScreenProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() { return List; }
};

class StationInteraction : public Activity, public MenuInputListener {
 public:
  // Every interaction and station component pool holds blocks of 20.
  static constexpr uint32_t kPoolElements = 20;
  // The creation record's word of the leave transition (its second word).
  static constexpr uint32_t kLeaveWord = 0;

  StationInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* movie);
  ~StationInteraction() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void OnStopping() override { Close(); }
  void Stop() override { Close(); }

  virtual void OpenScreen() {}
  virtual bool Update(float seconds) {
    (void)seconds;
    return false;
  }
  virtual void CloseScreen() {}
  virtual const UpdatePassInvoker& UpdateList() const = 0;

  // MenuInputListener: "SetInputEnabled" on the screen.
  void SetInputEnabled(bool enabled) override;
  bool IsHoldingFocus() const override { return base_.holdingFocus; }

  bool IsOpen() const { return open_; }
  bool InUpdateList() const {
    const uint32_t state = updateSlot.GetState();
    return state == SubscriberSlot::kLive || state == SubscriberSlot::kPending;
  }
  const oSymbol& ScreenName() const { return screenName_; }
  IStation* Host() const { return host_; }
  ICodeStateMachine* StateMachine() const;
  // The screen's movie while open; null otherwise.
  UIMovieInterface* Movie() const;
  UIMovieProxy* ScreenProxy() const { return proxy_; }
  // "SetWaitState" with the flag.
  void SetWaitState(bool waiting);

  // The leave transition of the creation record's word, by state name or
  // by state entry; false when the word is empty or the machine refused.
  bool LeaveByName(uint32_t word = kLeaveWord);
  bool LeaveByEntry(uint32_t word = kLeaveWord);

  // Adds and removes a listener of the screen's movie (the screen handler
  // sub-objects); nothing without a movie.
  void Listen(UIInterfaceListener* listener);
  void StopListening(UIInterfaceListener* listener);

  // The member update of a class's list (true: the pass drops the slot).
  bool FrameUpdate(float seconds);
  template <class T>
  static const UpdatePassInvoker& ListOf() {
    static const UpdatePass<StationInteraction, &StationInteraction::updateSlot, float,
                            &StationInteraction::FrameUpdate>
        list;
    return list;
  }

  SubscriberSlot updateSlot;

 protected:
  virtual UIMovieProxy* FindProxy(UIInterfaceRef& movie) const = 0;

 private:
  class BaseHandlers final : public IUIHoldingFocusEvents, public UIInterfaceListener {
   public:
    BaseHandlers() { UIHandlerSets::AddHoldingFocusHandler(&table_); }
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
    void OnHoldingFocus(bool holding) override { holdingFocus = holding; }
    bool holdingFocus = false;

   private:
    UIHandlerTable table_;
  };

  void Close();

  BaseHandlers base_;
  IStation* host_ = nullptr;
  const UpdatePassInvoker* updateList_ = nullptr;
  UIInterfaceRef* movie_ = nullptr;
  UIMovieProxy* proxy_ = nullptr;
  oSymbol screenName_;
  bool open_ = false;
};

template <class Derived, class Proxy>
class StationScreen : public StationInteraction {
 public:
  StationScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : StationInteraction(owner, block, words, Derived::kMovie) {}
  const char* TypeName() const override { return Derived::kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<Derived>(); }
  Proxy* Screen() const { return static_cast<Proxy*>(ScreenProxy()); }

 protected:
  UIMovieProxy* FindProxy(UIInterfaceRef& movie) const override { return movie.GetProxy<Proxy>(); }
};

// The "StationMenu" screen's handler set: every operation does nothing
// unless an interaction overrides it.
class StationServicesHandler : public IUIStationServicesEvents, public UIInterfaceListener {
 public:
  StationServicesHandler() { UIHandlerSets::AddStationServicesHandlers(&table_); }
  const UIHandlerTable* Handlers() const override { return &table_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }

 private:
  UIHandlerTable table_;
};

using StationMenuProxy = StationScreenProxy<UIMethodLists::kStationServicesMenu>;
using MarketScreenProxy = StationScreenProxy<UIMethodLists::kMarket>;

class ScreenlessStationInteraction : public Activity {
 public:
  static constexpr uint32_t kPoolElements = StationInteraction::kPoolElements;

  using Activity::Activity;
  ~ScreenlessStationInteraction() override;
  void Start() override;
  void Stop() override;
  virtual bool Update(float seconds) = 0;
  virtual const UpdatePassInvoker& UpdateList() const = 0;

  bool FrameUpdate(float seconds);
  template <class T>
  static const UpdatePassInvoker& ListOf() {
    static const UpdatePass<ScreenlessStationInteraction, &ScreenlessStationInteraction::updateSlot, float,
                            &ScreenlessStationInteraction::FrameUpdate>
        list;
    return list;
  }

  SubscriberSlot updateSlot;

 private:
  const UpdatePassInvoker* updateList_ = nullptr;
};
