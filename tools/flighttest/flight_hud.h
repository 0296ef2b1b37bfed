// FlightHud: the cockpit HUD of the flying ship, for flighttest's --hud.
// The UI kit, the UI value pool and the game's UI services run the
// stand-in cockpit panel movies, compiled from their documents in the
// folder given (data/standin/ui) as the services load them. A cockpit
// object under the ship carries the tool's face of the cockpit
// (ICockpitUI: the seven panels' proxies once their movies offer their
// lists, displays powered) and the cockpit HUD component, which binds and
// drives the HUD's panels over the ship's interfaces.
//
// Each report is one line read from the movies' value trees (the
// arguments each movie keeps of the latest call of each method): the
// target's name, legal status and distance, the contact count, the latest
// message, the central warning, the compass, the jumping info, the
// destinations and the location markers.
//
// Game thread; the movies advance on the job system's workers, and each
// Frame waits for them, so a report reads settled trees. Owns the UI kit
// and the value pool while started.
#pragma once

#include <memory>
#include <string>

#include "engine/replication/game_object_handle.h"

class ObjectPrototype;

namespace flighttest {

class FlightHud {
 public:
  FlightHud();
  ~FlightHud();
  FlightHud(const FlightHud&) = delete;
  FlightHud& operator=(const FlightHud&) = delete;

  // The UI over the movie documents' folder, and the panels' movies asked
  // to open; false with a reason.
  bool Start(const std::string& uiSource, std::string* error);
  // One UI frame, its movie jobs waited for.
  void Frame(float dt);
  // Every panel's movie offers its list: the cockpit can hand out proxies.
  bool PanelsReady() const;
  // The prototype of the cockpit object (the tool's cockpit face and the
  // cockpit HUD component); made with the ship as its parent once the
  // panels are ready.
  const ObjectPrototype& CockpitPrototype() const;
  // The report line of the HUD at flight time t.
  std::string Report(double t) const;
  // Closes the movies and lets the UI go (after the cockpit object).
  void Stop();

  // The component type of the tool's cockpit face, registered while the
  // HUD lives.
  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace flighttest
