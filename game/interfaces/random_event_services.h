// The services random events in supercruise are chosen with (declared here
// with the operations the spawner uses; their owners extend them): the
// current location's description of its star system, the pilot's legal
// standing (crime_and_law.h), the system's traffic, the scenario that may forbid random
// events, the location's story marker, the catalogue of events on offer
// and the providers that take an event up. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/location_interdiction.h"
#include "src/core/text/string.h"

// The description of the current location's star system.
class ISystemDescription {
 public:
  static constexpr const char* kInterfaceName = "ISystemDescription";
  virtual bool IsReady() const = 0;
  virtual double GetPopulation() const = 0;
  // 0 at the galaxy's rim, 1 at its core.
  virtual float GetCoreNearness() const = 0;
  // The system's four figures and four texts (its economy, government,
  // security and state, as the catalogue reads them).
  virtual float GetFigureA() const { return 0.0f; }
  virtual float GetFigureB() const { return 0.0f; }
  virtual float GetFigureC() const { return 0.0f; }
  virtual float GetFigureD() const { return 0.0f; }
  virtual oStringA GetTextA() const { return oStringA(); }
  virtual oStringA GetTextB() const { return oStringA(); }
  virtual oStringA GetTextC() const { return oStringA(); }
  virtual oStringA GetTextD() const { return oStringA(); }

 protected:
  ~ISystemDescription() = default;
};

class IAITraffic {
 public:
  static constexpr const char* kInterfaceName = "IAITraffic";
  virtual float GetTrafficFigure() const = 0;

 protected:
  ~IAITraffic() = default;
};

class IScenarioService {
 public:
  static constexpr const char* kInterfaceName = "IScenarioService";
  virtual bool BlocksRandomEvents() const = 0;
  // The running scenario's name; false, leaving *name, while none runs.
  virtual bool GetCurrentScenarioName(oStringA* name) const {
    (void)name;
    return false;
  }
  // Starts the running scenario again.
  virtual void RestartScenario() {}
  // The stand-alone scenario to play next, by name (the tutorial menu's
  // choice).
  virtual void SetScenarioName(const oStringA& name) { (void)name; }
  // Makes the scenario's object and starts its machine; ends the scenario
  // (the name is forgotten and the object killed).
  virtual void StartScenario() {}
  virtual void StopScenario() {}
  // A name is set and no scenario object exists yet.
  virtual bool IsStartPending() const { return false; }
  virtual bool HasScenarioObject() const { return false; }
  // The scenario object exists and its machine has left "Init".
  virtual bool HasStarted() const { return false; }
  virtual oStringA GetScenarioName() const { return oStringA(); }
  virtual bool IsSucceeded() const { return false; }
  virtual bool IsFailed() const { return false; }

 protected:
  ~IScenarioService() = default;
};

// What the catalogue is told of the player's situation.
struct RandomEventContext {
  float figures[4] = {};  // C, A, B, D of the system's description, x 0.01
  float traffic = 0.0f;   // the traffic figure x 0.02
  uint32_t zero = 0;
  oStringA texts[4];     // B, A, C, D of the system's description
  oStringA legalStatus;  // "wanted" or "clean"
  std::vector<uint32_t> flags;
  oStringA category;  // "PlayerEvent"
};

struct RandomEventCandidate {
  oStringA name;
  float weight = 0.0f;
  uint32_t word = 0;
};

class IRandomEventCatalogue {
 public:
  static constexpr const char* kInterfaceName = "IRandomEventCatalogue";
  virtual void FindEvents(const RandomEventContext& context, std::vector<RandomEventCandidate>* out) const = 0;

 protected:
  ~IRandomEventCatalogue() = default;
};

// One who takes events up: told the context flags, asked its weight for an
// event (and the two words it gives the event when chosen).
class IRandomEventProvider {
 public:
  virtual void SetContextFlags(const std::vector<uint32_t>& flags) = 0;
  virtual float GetWeight(const oStringA& eventName, uint32_t words[2]) = 0;

 protected:
  ~IRandomEventProvider() = default;
};
