/*
 * Runs the per-frame life of UI movies: callers acquire and release interfaces by name during the
 * frame, and EndFrame carries out what they left pending. Its order is fixed: the manager's frame
 * end, deferred releases, the listeners' loads, the texture followers, and last the names nobody
 * holds. Shutdown is polled through ShutdownStep, and the methods that use the manager check for
 * null because it may be gone afterwards.
 */
#include "engine/ui/ui_host.h"

#include <strings.h>

#include <algorithm>

#include "engine/ui/ui_movie_binding.h"

UIHost::UIHost(IUIMovieDefinitionSource* definitions, IUIMovieAudio* audio, int32_t displayWidth, int32_t displayHeight,
               IUIMovieLoader* loader)
    : display_(displayWidth, displayHeight) {
  if (loader == nullptr) {
    kitLoader_ = std::make_unique<UIKitMovieLoader>(displayWidth, displayHeight);
    loader = kitLoader_.get();
  }
  manager_ = std::make_unique<ScaleformManager>(definitions, loader, audio);
  // The manager gets the address of a member; display_ and kitLoader_ are declared before
  // manager_, so both are destroyed after it.
  manager_->SetDisplay(&display_);
}

UIHost::~UIHost() {
  ReleaseDeferred();
  manager_.reset();
  counts_.clear();
}

bool UIHost::InitScaleformManager(uint32_t movieOptions, UINumberFormatter* formatter) {
  return manager_ != nullptr && manager_->InitScaleformManager(movieOptions, formatter);
}

void UIHost::Update(float seconds) {
  if (manager_ != nullptr) manager_->Update(seconds);
}

bool UIHost::ShutdownStep() {
  if (manager_ == nullptr) return true;
  // A name whose count fell to 0 reaches the manager only in EndFrame, so frames have to keep
  // ending between calls for the shutdown to get past this line.
  if (manager_->InterfaceCount() != 0 || manager_->ClosingCount() != 0) return false;
  // Jobs still queued or running are asked about again next frame, not
  // waited for here.
  if (manager_->HasPendingJobs()) return false;
  ReleaseDeferred();
  manager_.reset();
  counts_.clear();
  return true;
}

void UIHost::EndFrame() {
  if (manager_ == nullptr) return;
  manager_->EndFrame();
  ReleaseDeferred();
  // A listener may leave while the pass runs (its binding is released by
  // what it loads): the pass walks a copy and skips those gone.
  const std::vector<UIMovieBindingListener*> listeners = listeners_;
  for (UIMovieBindingListener* listener : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) listener->LoadWhenReady();
  }
  // The handles as built this frame: the movies seen only through their
  // texture take it into their materials.
  for (UIMovieBindingListener* listener : listeners_) listener->FollowTexture();
  for (auto it = counts_.begin(); it != counts_.end();) {
    UIMovieInterface* movie = manager_->Find(it->first.c_str());
    // A closing movie keeps its entry even at count 0, and the question is asked again at the next
    // frame end.
    const bool closing = movie != nullptr && !movie->IsOpen() && movie->IsShown();
    if (it->second > 0 || closing) {
      ++it;
      continue;
    }
    // The manager is told first because the name passed is the map key's own text, which the erase
    // on the next line destroys.
    manager_->Release(it->first.c_str());
    it = counts_.erase(it);
  }
}

UIMovieInterface* UIHost::AcquireInterface(const char* name) {
  if (name == nullptr || manager_ == nullptr) return nullptr;
  auto it = counts_.find(name);
  if (it != counts_.end()) {
    // An entry at count 0 that still waits for EndFrame is taken up again here: 0 becomes 1, and
    // the movie stays without a second Acquire.
    ++it->second;
    return manager_->Find(name);
  }
  UIMovieInterface* movie = manager_->Acquire(name);
  if (movie != nullptr) counts_[name] = 1;
  return movie;
}

void UIHost::ReleaseInterface(const char* name) {
  if (name == nullptr) return;
  auto it = counts_.find(name);
  // Surplus releases are dropped, so the count does not go below 0 and the next acquisition still
  // brings it to 1.
  if (it != counts_.end() && it->second > 0) --it->second;
}

int32_t UIHost::HeldCount(const char* name) const {
  auto it = counts_.find(name != nullptr ? name : "");
  return it == counts_.end() ? 0 : it->second;
}

void UIHost::RegisterMovieMaterial(const oSymbol& interfaceName, UIMovieMaterial* material) {
  if (material == nullptr) return;
  materials_.emplace_back(interfaceName, material);
  material->SetRegistered(true);
}

void UIHost::UnregisterMovieMaterial(UIMovieMaterial* material) {
  auto it =
      std::find_if(materials_.begin(), materials_.end(), [material](const auto& e) { return e.second == material; });
  // A null or unknown material is not in the list and ends here, so the two calls below reach only
  // a material that was registered.
  if (it == materials_.end()) return;
  materials_.erase(it);
  material->SetRegistered(false);
  material->OnReleased();
}

void UIHost::AddBindingListener(UIMovieBindingListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

void UIHost::RemoveBindingListener(UIMovieBindingListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void UIHost::DeferRelease(UIMovie* movie) {
  if (movie != nullptr) deferred_.push_back(movie);
}

void UIHost::ReleaseDeferred() {
  std::vector<UIMovie*> movies;
  // The list is emptied before the first Release, so a DeferRelease made from within one goes into
  // the fresh list and cannot disturb the loop.
  movies.swap(deferred_);
  for (UIMovie* movie : movies) movie->Release();
}

uint32_t UIHost::SetMovieViewport(const char* movieName, const UIViewport& viewport) {
  if (manager_ == nullptr || movieName == nullptr) return 0;
  uint32_t matched = 0;
  manager_->ForEachInterface([&](UIMovieInterface* movie) {
    // Movie names are compared without regard to case, unlike the interface names in counts_.
    // Several interfaces may share one definition name, hence the count.
    if (strcasecmp(movie->Definition().name.c_str(), movieName) != 0) return;
    movie->SetViewport(viewport);
    ++matched;
  });
  return matched;
}

uint32_t UIHost::DrawBindings() {
  uint32_t drawn = 0;
  for (UIMovieBindingListener* listener : listeners_) drawn += listener->Draw() ? 1 : 0;
  return drawn;
}

bool UIHost::TranslatePointer(int32_t x, int32_t y, float* outX, float* outY) const {
  int32_t width = 0, height = 0;
  if (!display_.DisplaySize(&width, &height)) return false;
  if (outX != nullptr) *outX = static_cast<float>(x);
  // Flips y to run up from the bottom edge: on a display 720 high, y = 100 gives 620.
  if (outY != nullptr) *outY = static_cast<float>(height - y);
  return true;
}
