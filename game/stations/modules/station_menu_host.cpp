/*
 * Shares menu movies between a station's screens by counting references per name, and passes one
 * input switch on to the registered listeners. The host owns the movie references it creates,
 * while the listeners belong to others and must remove themselves before they are destroyed.
 */
#include "game/stations/modules/station_menu_host.h"

#include <algorithm>

#include "engine/ui/ui_interface_ref.h"
#include "game/interfaces/menu_input_listener.h"

StationMenuHost::~StationMenuHost() {
  // Movies still held are closed whatever their count, so pointers obtained from GetMovie end with
  // the host.
  for (auto& [name, movie] : movies_) {
    movie.ref->Close();
    movie.ref->Release();
  }
}

void StationMenuHost::AddMovieReference(const oSymbol& movie) {
  const std::string name = movie.Text() != nullptr ? movie.Text() : "";
  auto it = movies_.find(name);
  if (it != movies_.end()) {
    ++it->second.count;
    return;
  }
  Movie entry;
  entry.ref = new UIInterfaceRef(ui_, name.c_str());
  entry.count = 1;
  entry.ref->Open();
  movies_.emplace(name, entry);
}

void StationMenuHost::ReleaseMovieReference(const oSymbol& movie) {
  auto it = movies_.find(movie.Text() != nullptr ? movie.Text() : "");
  // An unknown name is ignored. A count of 2 drops to 1 and the movie stays open; from 1 it drops
  // to 0 and goes on to be closed.
  if (it == movies_.end() || --it->second.count > 0) return;
  it->second.ref->Close();
  it->second.ref->Release();
  movies_.erase(it);
}

bool StationMenuHost::IsMovieReady(const oSymbol& movie) const {
  const UIInterfaceRef* ref = GetMovie(movie);
  return ref != nullptr && ref->IsReady();
}

// Adds no reference, so the pointer is good only until the movie's last release.
UIInterfaceRef* StationMenuHost::GetMovie(const oSymbol& movie) const {
  const auto it = movies_.find(movie.Text() != nullptr ? movie.Text() : "");
  return it != movies_.end() ? it->second.ref : nullptr;
}

int32_t StationMenuHost::References(const char* movie) const {
  const auto it = movies_.find(movie != nullptr ? movie : "");
  return it != movies_.end() ? it->second.count : 0;
}

bool StationMenuHost::AnyListenerHoldingFocus() const {
  return inputEnabled_ && std::any_of(listeners_.begin(), listeners_.end(),
                                      [](const MenuInputListener* l) { return l->IsHoldingFocus(); });
}

void StationMenuHost::SetInputEnabled(bool enabled) {
  if (enabled == inputEnabled_) return;
  // The switch is stored before anyone is told, so a listener that asks the host during the call
  // sees the new state.
  inputEnabled_ = enabled;
  // A listener may leave the list while it is told.
  const std::vector<MenuInputListener*> told = listeners_;
  for (MenuInputListener* l : told) l->SetInputEnabled(enabled);
}

void StationMenuHost::AddInputListener(MenuInputListener* listener) {
  if (listener == nullptr) return;
  listeners_.push_back(listener);
  listener->SetInputEnabled(inputEnabled_);
}

// Erases every entry of the listener, so one that was added twice is gone after a single call.
void StationMenuHost::RemoveInputListener(MenuInputListener* listener) { std::erase(listeners_, listener); }
