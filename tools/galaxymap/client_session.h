// The client as the map tools run it: the whole client in this process on a
// stand-in monitor (tools/clientshots), online against the stand-in web API
// (served in this process) and the stand-in island server (a process of its
// own: it is never linked with a client), logged in at the title with the
// stand-in commander and walked into the game by the walk script. A driver
// sees every frame from the first; it ends the run (false) or fails it
// (false with a failure).
//
// The run owns the process while it lasts (see client_shots.h): its
// working folder, the client's named folders and the engine's globals.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/ui/ui_value.h"
#include "galaxy/model/system_address.h"

class ClientApplication;
class GameObject;
class OneQueueProvider;
class UIMovieInterface;

namespace galaxy_map_tool {

using ClientDrive =
    std::function<bool(ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure)>;

// The address of a named system of the stand-in galaxy, looked up before
// the client (and its own resources) start; false with a message otherwise.
bool FindStandInSystem(const std::string& name, SystemAddress* address, std::string* error);

// The stand-in monitor the client runs on, in pixels.
struct MonitorSize {
  uint32_t width = 1280;
  uint32_t height = 720;
};

// Runs the client with the driver until it ends the run, the commanders of
// its copy of the stand-in store holding the region permits given besides
// their own. *report: the run's report with the client log's last line;
// false with *error when a server or the client did not start or the driver
// failed.
bool RunClientInGame(const ClientDrive& drive, std::string* report, std::string* error, MonitorSize monitor = {},
                     const std::vector<uint32_t>& regionPermits = {});

// The job queue the map's octrees are lent while the map is open in the
// client, which keeps no job queue provider of its own.
class LentMapQueue {
 public:
  LentMapQueue();
  ~LentMapQueue();
  // A queue over the application's workers, registered as the provider;
  // false with *failure when none can be made.
  bool Lend(std::string* failure);
  // The registration taken back and the queue let go (once the closed map
  // object has gone).
  void TakeBack();

 private:
  std::unique_ptr<OneQueueProvider> provider_;
};

// The pointer moved to a place of the main window's client area (pixels
// from its top left), as the player's mouse moves it. False without a
// window.
bool MovePointer(float x, float y);

// The panel movie sends one message to the map's listener through its
// script method ("StandInPlayScript"), as the player's use of the panels
// does. False when the movie is not open or refuses it.
bool SendPanelMessage(UIMovieInterface* movie, const char* message, std::initializer_list<UIValueRef> values);

// The reasons an object waiting to go live gives in its first readiness
// phases, joined on one line ("; "); "(no map object)" without an object,
// empty once it no longer waits.
std::string WaitingReasons(GameObject* object);

}  // namespace galaxy_map_tool
