// StationMenuHost: the docked station's menu services as its screens use
// them (the menu host of IStation). The menu movies are counted by name:
// the first reference of a name opens the movie through the user
// interface, further ones only count, and the last release closes it. The screens' input
// listeners follow one input switch: a listener added is told the switch
// at once, a change tells every listener, and a listener holds the focus
// for the station only while input is on.
//
// A station holds one for its object's user interface; without a user
// interface no movie is found, and every movie stays unready. Game thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "src/core/text/symbol.h"

class IUserInterface;
class MenuInputListener;
class UIInterfaceRef;

class StationMenuHost final {
 public:
  explicit StationMenuHost(IUserInterface* ui) : ui_(ui) {}
  ~StationMenuHost();
  StationMenuHost(const StationMenuHost&) = delete;
  StationMenuHost& operator=(const StationMenuHost&) = delete;

  void AddMovieReference(const oSymbol& movie);
  void ReleaseMovieReference(const oSymbol& movie);
  bool IsMovieReady(const oSymbol& movie) const;
  UIInterfaceRef* GetMovie(const oSymbol& movie) const;
  bool AnyListenerHoldingFocus() const;
  void SetInputEnabled(bool enabled);
  void AddInputListener(MenuInputListener* listener);
  void RemoveInputListener(MenuInputListener* listener);

  // The user interface that opens the movies from now on (a station finds
  // its own when its first movie is asked for).
  IUserInterface* UserInterface() const { return ui_; }
  void SetUserInterface(IUserInterface* ui) { ui_ = ui; }

  // The references counted for the movie (0 when it is not held) and the
  // listeners told of the switch.
  int32_t References(const char* movie) const;
  size_t ListenerCount() const { return listeners_.size(); }
  bool IsInputEnabled() const { return inputEnabled_; }

 private:
  struct Movie {
    UIInterfaceRef* ref = nullptr;
    int32_t count = 0;
  };
  IUserInterface* ui_;
  std::map<std::string, Movie> movies_;
  std::vector<MenuInputListener*> listeners_;
  bool inputEnabled_ = false;
};
