/*
 * Runs a docked interaction from start to stop, with or without a screen movie. Start obtains the
 * movie and its proxy, attaches the handlers, opens the derived screen and then joins the host's
 * input listeners and the class's update list; Close undoes this while the movie is still
 * reachable. A non-null updateList_ records that the slot is subscribed, and Start, FrameUpdate,
 * Close and the destructor all keep to that meaning.
 */
#include "game/stationservices/station_interaction.h"

#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/station.h"
#include "game/interfaces/station_voice.h"

// --- StationInteraction ----------------------------------------------------------------

StationInteraction::StationInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* movie)
    : Activity(owner, block, words),
      host_(owner != nullptr ? owner->LookupInterface<IStation>() : nullptr),
      screenName_(oStringA(movie)) {
  if (host_ != nullptr) host_->AddMovieReference(screenName_);
}

StationInteraction::~StationInteraction() {
  // A screen destroyed while open lets go of what it joined; its class's
  // own closing has already gone with the derived part.
  if (open_) {
    if (host_ != nullptr) host_->RemoveInputListener(this);
    StopListening(&base_);
  }
  // The list is taken from the stored pointer because UpdateList is pure virtual here and the
  // derived override is gone by the time this destructor runs.
  if (updateList_ != nullptr) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, *updateList_);
  if (host_ != nullptr) host_->ReleaseMovieReference(screenName_);
}

bool StationInteraction::IsReadyToStart(ReadinessReporter& reporter) {
  if (host_ != nullptr && host_->IsMovieReady(screenName_)) return true;
  reporter.AppendFormat("Waiting for the station screen %s", screenName_.Text());
  return false;
}

void StationInteraction::Start() {
  if (open_) return;
  // Without a host or movie both pointers stay null; the interaction still opens, and its screen
  // calls and listening do nothing.
  movie_ = host_ != nullptr ? host_->GetMovie(screenName_) : nullptr;
  proxy_ = movie_ != nullptr ? FindProxy(*movie_) : nullptr;
  // Listen reaches the movie through movie_, so it has to follow the assignment above.
  Listen(&base_);
  OpenScreen();
  // Joining reports the input state at once through SetInputEnabled, which needs proxy_ set and
  // comes after OpenScreen has prepared the screen.
  if (host_ != nullptr) host_->AddInputListener(this);
  // The list is remembered only when the subscription succeeded, so nothing is later unsubscribed
  // that never joined.
  if (updateList_ == nullptr && SubscriberSlot::SubscribeFrameUpdate(updateSlot, UpdateList()) != nullptr) {
    updateList_ = &UpdateList();
  }
  open_ = true;
}

void StationInteraction::Close() {
  if (!open_) return;
  // Cleared first, so the second of OnStopping and Stop, or a call from within CloseScreen,
  // returns at the check above.
  open_ = false;
  if (host_ != nullptr) host_->RemoveInputListener(this);
  CloseScreen();
  // Detaching needs movie_, and CloseScreen may still use the proxy, so both pointers are cleared
  // only at the end.
  StopListening(&base_);
  if (updateList_ != nullptr) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, *updateList_);
  updateList_ = nullptr;
  movie_ = nullptr;
  proxy_ = nullptr;
}

bool StationInteraction::FrameUpdate(float seconds) {
  if (!Update(seconds)) return false;
  // Returning true makes the pass drop the slot itself; forgetting the list keeps Close from
  // unsubscribing it again.
  updateList_ = nullptr;
  return true;
}

ICodeStateMachine* StationInteraction::StateMachine() const {
  return Owner() != nullptr ? Owner()->LookupInterface<ICodeStateMachine>() : nullptr;
}

UIMovieInterface* StationInteraction::Movie() const { return movie_ != nullptr ? movie_->Interface() : nullptr; }

void StationInteraction::SetInputEnabled(bool enabled) {
  if (proxy_ != nullptr) proxy_->Invoke("SetInputEnabled", UIValue::MakeBool(enabled));
}

void StationInteraction::SetWaitState(bool waiting) {
  if (proxy_ != nullptr) proxy_->Invoke("SetWaitState", UIValue::MakeBool(waiting));
}

bool StationInteraction::LeaveByName(uint32_t word) {
  const char* name = DataText(Param(word));
  ICodeStateMachine* machine = StateMachine();
  if (name == nullptr || name[0] == '\0' || machine == nullptr) return false;
  return machine->GoToStateByName(name);
}

bool StationInteraction::LeaveByEntry(uint32_t word) {
  const StateRecord* state = ParamState(word);
  ICodeStateMachine* machine = StateMachine();
  // A word that yields no state record counts as no transition, and the machine is left untouched.
  if (state == nullptr || machine == nullptr) return false;
  return machine->GoToState(state);
}

void StationInteraction::Listen(UIInterfaceListener* listener) {
  if (UIMovieInterface* movie = Movie()) movie->AttachListener(listener);
}

void StationInteraction::StopListening(UIInterfaceListener* listener) {
  if (UIMovieInterface* movie = Movie()) movie->DetachListener(listener);
}

// --- ScreenlessStationInteraction ------------------------------------------------------

ScreenlessStationInteraction::~ScreenlessStationInteraction() {
  if (updateList_ != nullptr) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, *updateList_);
}

void ScreenlessStationInteraction::Start() {
  // A repeated Start finds the list already set and does not subscribe the slot twice.
  if (updateList_ == nullptr && SubscriberSlot::SubscribeFrameUpdate(updateSlot, UpdateList()) != nullptr) {
    updateList_ = &UpdateList();
  }
}

bool ScreenlessStationInteraction::FrameUpdate(float seconds) {
  if (!Update(seconds)) return false;
  updateList_ = nullptr;
  return true;
}

void ScreenlessStationInteraction::Stop() {
  // After an Update that returned true the list is already null, so Stop has nothing left to
  // leave.
  if (updateList_ != nullptr) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, *updateList_);
  updateList_ = nullptr;
}

GameObjectHandle LocalCommanderOf(IActivityOwner* owner) {
  const auto* commanders = owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr;
  return commanders != nullptr ? commanders->GetCommanderObject() : GameObjectHandle();
}

IStationVoice* StationVoiceOf(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<IStationVoice>() : nullptr;
}
