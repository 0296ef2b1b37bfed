// IStationMenuHost: the docked station's services as its menu screens see
// them. It counts the references to the menu movies by name (the first
// reference of a name asks for the movie's load, the last one lets it go),
// hands out a loaded movie's interface reference, and keeps the list of
// the screens' input listeners with the one input switch they all follow.
// The station's services component implements it. Game thread.
#pragma once

#include "src/core/text/symbol.h"

class MenuInputListener;
class UIInterfaceRef;

class IStationMenuHost {
 public:
  static constexpr const char* kInterfaceName = "IStationMenuHost";

  // A new name is entered with one reference and its movie's load asked
  // for; a known name gets one reference more.
  virtual void AddMovieReference(const oSymbol& movie) = 0;
  virtual void ReleaseMovieReference(const oSymbol& movie) = 0;
  // True once the named movie has loaded.
  virtual bool IsMovieReady(const oSymbol& movie) const = 0;
  // The movie's reference; null while the name is unknown.
  virtual UIInterfaceRef* GetMovie(const oSymbol& movie) const = 0;
  // True when input is enabled and a listener holds the focus.
  virtual bool AnyListenerHoldingFocus() const = 0;
  // Stores a changed state and tells every listener of it.
  virtual void SetInputEnabled(bool enabled) = 0;
  // Appends the listener and at once tells it the current input state.
  virtual void AddInputListener(MenuInputListener* listener) = 0;
  virtual void RemoveInputListener(MenuInputListener* listener) = 0;

 protected:
  ~IStationMenuHost() = default;
};
