// IStation: a station as its docked services, menus and screens reach it:
// the welcome and idle states of its services machine, the video screens
// it plays by 16-bit symbol (requests are counted: a video plays while it
// has at least one), and the listeners that a station's presentation keeps
// informed of one shared flag, and the menu host of its docked services:
// the menu movies counted by name (the first reference of a name asks for
// the movie's load, the last one lets it go) and the screens' input
// listeners with the one input switch they all follow. IStationListener:
// one presentation listener.
// IStationRotation: the station's turn and whether the local player's ship
// is inside its docking volume.
//
// The station component implements both the presentation and its
// listeners' list; other code only calls. Game thread.
#pragma once

#include <cstdint>

class MenuInputListener;
class UIInterfaceRef;
class VideoWrapper;
class oSymbol;

class IStationListener {
 public:
  // The listener wants the station's presentation now.
  virtual bool IsActive() const = 0;
  // The station's listener flag changed (and once when the listener is
  // added, with the flag as it stands).
  virtual void OnListenerFlag(bool flag) = 0;

 protected:
  ~IStationListener() = default;
};

class IStation {
 public:
  static constexpr const char* kInterfaceName = "IStation";

  // The services machine enters "Welcome" / "Idle" (nothing while the
  // station has no services machine).
  virtual void PlayWelcome() = 0;
  virtual void SetIdle() = 0;
  // The services machine exists and is in a state other than "Idle".
  virtual bool IsBusy() const = 0;

  // Counted requests for the video of the symbol; the station makes,
  // starts, stops and drops the video's wrapper from the count.
  virtual void RequestVideo(uint16_t symbol) = 0;
  virtual void ReleaseVideo(uint16_t symbol) = 0;
  virtual bool IsVideoPlaying(uint16_t symbol) const = 0;
  // The video's wrapper, null while it has none.
  virtual VideoWrapper* GetVideo(uint16_t symbol) const = 0;
  // Whether the station's screens are shown (every wrapper follows it).
  virtual void SetScreensShown(bool shown) = 0;

  // The listener flag is set and some listener is active.
  virtual bool AnyListenerActive() const = 0;
  virtual void SetListenerFlag(bool flag) = 0;
  // A listener stays registered until removed; adding one twice keeps one.
  virtual void AddListener(IStationListener* listener) = 0;
  virtual void RemoveListener(IStationListener* listener) = 0;

  // A flag the station keeps for its presentation.
  virtual void SetFlag(bool flag) = 0;
  virtual bool GetFlag() const = 0;

  // The menu host. A new movie name is entered with one reference and its
  // movie's load asked for; a known name gets one reference more.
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
  ~IStation() = default;
};

class IStationRotation {
 public:
  static constexpr const char* kInterfaceName = "IStationRotation";

  // Whether the local player's ship is inside the nearest launch bay's
  // entrance volume (scaled by 1.05) and its inner region; both true while
  // the station is locked or nothing tests them.
  virtual bool IsShipInDockingVolume() const = 0;
  virtual bool IsShipInInnerRegion() const = 0;
  // No lock is held.
  virtual bool IsUnlocked() const = 0;
  // The speed becomes at most the value.
  virtual void LimitSpeed(float revolutionsPerMinute) = 0;
  virtual float GetSpeed() const = 0;
  // The speed times the clock's catch-up rate.
  virtual float GetEffectiveSpeed() const = 0;
  // Radians in [-pi, pi).
  virtual float GetAngle() const = 0;
  // Counted locks (true takes one, false gives one back, never below 0).
  virtual void Lock(bool lock) = 0;

 protected:
  ~IStationRotation() = default;
};
