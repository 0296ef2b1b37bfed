// UiScreenActivity: the activity base of every front-end screen bound to a
// UI movie. The screen owns one binding to its movie (file, view and
// binding name), opens the movie when it is activated, closes it when it is
// deactivated or stopped, runs Update every frame while the movie is open
// (from its class's own update list in the frame-update hub) and takes the
// movie's messages through the handler object a derived class registers in
// OnMovieOpened.
//
// Operations in slot order, with the base behaviour:
//    0 deleting destructor       1 TypeName
//    2 IsReadyToStart: the movie is ready, else its wait text
//      (DescribeUiMovieDelay)
//    3 Start: joins the class's update list; opens unless the state
//      machine is leaving a state (run state 5)
//    4 -                         5 Activate: deferred while the movie is
//      still closing (closed, not yet "UIClosed"), else OpenMovie
//    6 IsBlocking: false         7 float 0      8 int 0
//    9 Deactivate: cancels a deferred open, else closes an open movie
//      (OnMovieClosing first)
//   10 -                        11 Stop: closes an open movie, leaves the
//      update list              12 IsReadyToDestroy: true
//   13 OpenMovie: opens the binding, then OnMovieOpened (a second open of
//      an open screen does nothing)
//   14 OnMovieOpened  15 Update(seconds): true leaves the update list
//   16 OnMovieClosing
// A deferred open happens in the first frame in which the movie has
// finished closing.
//
// The screen's ScreenMovieBinding holds a UIMovieBinding of the owner's
// IUserInterface (the movie by name, its view and binding name): it opens
// the movie once, and when it goes hands a loaded movie to
// IUserInterface::KeepMovie. It registers with the component, which makes
// it let go of its movie when the UI goes first.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_binding.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class UIMovieInterface;

class ScreenMovieBinding final : public IUIMovieHolder {
 public:
  ScreenMovieBinding(IUserInterface* owner, const char* movie, const char* view, const char* bindingName);
  ~ScreenMovieBinding();
  ScreenMovieBinding(const ScreenMovieBinding&) = delete;
  // The UI goes first: the movie is closed and released; the binding
  // holds nothing from then on.
  void LetGo() override;
  ScreenMovieBinding& operator=(const ScreenMovieBinding&) = delete;

  bool IsReady() const { return ref_ != nullptr && ref_->IsReady(); }
  // Closed by the game while the movie still shows (it has not yet
  // reported "UIClosed").
  bool IsClosing() const;
  void Open();
  void Close();
  UIMovieInterface* Interface() const { return ref_ != nullptr ? ref_->Interface() : nullptr; }
  // The movie's reference, to hand to a panel that shows itself in the
  // movie too (null once let go).
  UIMovieBinding* Reference() const { return ref_; }
  const oStringA& MovieName() const { return movie_; }
  const oStringA& BindingName() const { return bindingName_; }
  template <typename T>
  T* GetProxy() {
    return ref_ != nullptr ? ref_->GetProxy<T>() : nullptr;
  }

 private:
  IUserInterface* owner_;
  oStringA movie_, view_, bindingName_;
  UIMovieBinding* ref_ = nullptr;
};

// The wait of a component for its screen movie: true once the binding's
// movie is ready, else the reason "Delayed by UI movie '<movie>' (<state>)",
// the state "Closing" while the movie still plays its close, else "Loading"
// (also before the binding is made).
bool AppendScreenMovieWait(ReadinessReporter& reporter, const ScreenMovieBinding* binding, const char* movie);

class UiScreenActivity : public Activity {
 public:
  static constexpr int32_t kLeavingState = ICodeStateMachine::kMidTransition;

  // `movie`, `view`, `bindingName`: the screens pass one word three times.
  UiScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* movie, const char* view,
                   const char* bindingName);
  ~UiScreenActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // "Delayed by UI movie '<name>' (<state>)", the state "Closing" while the
  // movie still plays its close, else "Ready" or "Loading".
  oStringA DescribeUiMovieDelay() const;
  void Start() override;
  void OnStarted() override { Activate(); }
  void OnStopping() override { Deactivate(); }
  void Stop() override;

  virtual void Activate();
  virtual void Deactivate();
  virtual void OpenMovie();
  virtual void OnMovieOpened() {}
  virtual bool Update(float seconds) {
    (void)seconds;
    return false;
  }
  virtual void OnMovieClosing() {}

  // The member update of the class's list: a deferred open first, then
  // Update while the movie is open.
  bool FrameUpdate(float seconds);

  IUserInterface* UserInterface() const { return userInterface_; }
  ICodeStateMachine* StateMachine() const { return stateMachine_; }
  ScreenMovieBinding& Binding() { return binding_; }
  bool OpenDeferred() const { return openDeferred_; }
  bool MovieOpen() const { return movieOpen_; }
  bool InUpdateList() const {
    const uint32_t state = updateSlot.GetState();
    return state == SubscriberSlot::kLive || state == SubscriberSlot::kPending;
  }

  // The key of a class's own update list: each class T that overrides
  // UpdateList returns UiScreenActivity::ListOf<T>().
  template <class T>
  static const UpdatePassInvoker& ListOf() {
    static const UpdatePass<UiScreenActivity, &UiScreenActivity::updateSlot, float, &UiScreenActivity::FrameUpdate>
        list;
    return list;
  }
  virtual const UpdatePassInvoker& UpdateList() const { return ListOf<UiScreenActivity>(); }

  SubscriberSlot updateSlot;

 private:
  void CloseMovie();

  IUserInterface* userInterface_ = nullptr;
  ICodeStateMachine* stateMachine_ = nullptr;
  ScreenMovieBinding binding_;
  bool openDeferred_ = false;
  bool movieOpen_ = false;
};
