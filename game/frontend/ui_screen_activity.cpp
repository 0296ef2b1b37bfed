/*
 * Ties a screen's lifetime to a UI movie: a binding opens, closes and finally gives up the movie,
 * and the activity decides when. Control runs from the readiness check through Start and Activate
 * to OpenMovie, then through the per-frame update until Deactivate or Stop closes the movie. Two
 * flags carry the state between these calls: one marks an open that waits for an earlier close to
 * finish, the other that this screen counts the movie as open.
 */
#include "game/frontend/ui_screen_activity.h"

#include "engine/ui/ui_movie_interface.h"

ScreenMovieBinding::ScreenMovieBinding(IUserInterface* owner, const char* movie, const char* view,
                                       const char* bindingName)
    : owner_(owner),
      movie_(movie != nullptr ? movie : ""),
      view_(view != nullptr ? view : ""),
      bindingName_(bindingName != nullptr ? bindingName : "") {
  // Without an owner or a movie name ref_ stays null, so Open and Close do nothing and IsReady
  // stays false.
  if (owner_ == nullptr || movie_.IsEmpty()) return;
  ref_ = new UIMovieBinding(owner_, movie_.Text(), view_.Text(), bindingName_.Text());
  owner_->RegisterMovie(this);
}

ScreenMovieBinding::~ScreenMovieBinding() {
  // A null ref_ also means LetGo has run, so owner_ must not be touched here: the UI may already
  // be going away.
  if (ref_ == nullptr) return;
  owner_->UnregisterMovie(this);
  UIMovieInterface* movie = ref_->Interface();
  // The movie is handed over before Release, while this binding still holds its reference.
  if (movie != nullptr && movie->IsLoaded()) owner_->KeepMovie(movie);
  ref_->Release();
}

void ScreenMovieBinding::LetGo() {
  if (ref_ == nullptr) return;
  if (ref_->IsOpen()) ref_->Close();
  ref_->Release();
  ref_ = nullptr;
}

bool ScreenMovieBinding::IsClosing() const {
  const UIMovieInterface* movie = Interface();
  return movie != nullptr && !movie->IsOpen() && movie->IsShown();
}

void ScreenMovieBinding::Open() {
  if (ref_ != nullptr && !ref_->IsOpen()) ref_->Open();
}

void ScreenMovieBinding::Close() {
  if (ref_ != nullptr && ref_->IsOpen()) ref_->Close();
}

namespace {

IUserInterface* FindUserInterface(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<IUserInterface>() : nullptr;
}

}  // namespace

// The binding is built from userInterface_, which works because that member is declared before
// binding_ in the class.
UiScreenActivity::UiScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* movie,
                                   const char* view, const char* bindingName)
    : Activity(owner, block, words),
      userInterface_(FindUserInterface(owner)),
      stateMachine_(owner != nullptr ? owner->LookupInterface<ICodeStateMachine>() : nullptr),
      binding_(userInterface_, movie, view, bindingName) {}

// The slot knows whether it is listed (leaving is nothing for an idle
// slot), so the screen leaves the frame hub however its update ended.
UiScreenActivity::~UiScreenActivity() { SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, UpdateList()); }

bool AppendScreenMovieWait(ReadinessReporter& reporter, const ScreenMovieBinding* binding, const char* movie) {
  if (binding != nullptr && binding->IsReady()) return true;
  const char* state = binding != nullptr && binding->IsClosing() ? "Closing" : "Loading";
  return reporter.AppendUiMovieWait(oStringA::FromFormat("Delayed by UI movie '%s' (%s)", movie, state));
}

oStringA UiScreenActivity::DescribeUiMovieDelay() const {
  const char* state = binding_.IsClosing() ? "Closing" : binding_.IsReady() ? "Ready" : "Loading";
  return oStringA::FromFormat("Delayed by UI movie '%s' (%s)", binding_.MovieName().Text(), state);
}

bool UiScreenActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (binding_.IsReady()) return true;
  return reporter.AppendUiMovieWait(DescribeUiMovieDelay());
}

void UiScreenActivity::Start() {
  // Joining the list comes before the state check because a deferred open is only carried out by
  // FrameUpdate.
  SubscriberSlot::SubscribeFrameUpdate(updateSlot, UpdateList());
  if (stateMachine_ != nullptr && stateMachine_->GetRunState() == kLeavingState) return;
  Activate();
}

void UiScreenActivity::Activate() {
  if (movieOpen_) return;
  if (binding_.IsClosing()) {
    openDeferred_ = true;
    return;
  }
  // Another holder of the same movie has it open: this screen only counts
  // it as open.
  const UIMovieInterface* movie = binding_.Interface();
  if (movie != nullptr && movie->IsOpen()) {
    movieOpen_ = true;
    return;
  }
  OpenMovie();
}

void UiScreenActivity::OpenMovie() {
  if (movieOpen_) return;
  binding_.Open();
  movieOpen_ = true;
  OnMovieOpened();
}

void UiScreenActivity::CloseMovie() {
  // The derived class gets its closing call first, while the binding has not yet been told to
  // close.
  OnMovieClosing();
  movieOpen_ = false;
  binding_.Close();
}

void UiScreenActivity::Deactivate() {
  // A deferred open never reached OnMovieOpened, so cancelling it skips OnMovieClosing as well.
  if (openDeferred_) {
    openDeferred_ = false;
    return;
  }
  if (movieOpen_) CloseMovie();
}

void UiScreenActivity::Stop() {
  if (movieOpen_) CloseMovie();
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, UpdateList());
}

bool UiScreenActivity::FrameUpdate(float seconds) {
  if (openDeferred_ && !binding_.IsClosing()) {
    openDeferred_ = false;
    OpenMovie();
  }
  // Returning false keeps the slot listed while the movie is closed, so a later open still gets
  // its updates; after a deferred open, Update runs in the same frame.
  if (!movieOpen_) return false;
  return Update(seconds);
}
