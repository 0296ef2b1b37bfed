// The client's resources: the resource system started from the "Resources"
// settings ("ArenaMB", "RootFolder", "BaseOverlay",
// "FrameBudgetMicroseconds"), the loader's job queue
// "Application.ResourceQueue", the core node with the base overlay (and its
// "_Final" companion; the stand-in ship prototypes "StandInShips" in the last
// slot, the stand-in travel set "StandInTravel" in the one before, the
// stand-in station set "StandInStations" before that, and in the slot
// before it a node of the stand-in AI set "StandInAI", its groups
// "StandInAIGroups" and the traffic set "StandInTraffic", each when the
// root folder holds it), the per-frame
// service within the frame's budget, the
// resource types the client's objects are made from (prototypes, code state
// machines, activity factories) and their shutdown.
//
// Built, started, run each frame and stopped by ClientApplication on the
// RunLoop thread. A system that could not start (a refused arena) leaves
// the client running without resources: every operation then does nothing.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class XmlElement;
class JobQueue;
class PrototypeResourceType;
class StateMachineResourceType;
class ResourceOverlay;
class ResourceOverlayNode;
class ResourceRef;

struct ClientResourceSettings {
  static constexpr uint32_t kDefaultArenaMegabytes = 1024;
  static constexpr uint32_t kMaxArenaMegabytes = 4095;
  static constexpr uint32_t kDefaultFrameBudgetMicroseconds = 4000;
  // A frame with no loading time would never finish a load; one with more
  // than a second would stall the frame.
  static constexpr uint32_t kMinFrameBudgetMicroseconds = 1000;
  static constexpr uint32_t kMaxFrameBudgetMicroseconds = 1000000;
  uint32_t arenaMegabytes = kDefaultArenaMegabytes;
  oStringA rootFolder;
  oStringA baseOverlay;
  uint32_t frameBudgetMicroseconds = kDefaultFrameBudgetMicroseconds;

  // Applies one configuration document's "Resources" section (null: none);
  // a value moved into its range is noted in *notes (a line each).
  void Read(const XmlElement* documentRoot, oStringA* notes = nullptr);
};

class ClientResources {
 public:
  ClientResources();
  ~ClientResources();
  ClientResources(const ClientResources&) = delete;
  ClientResources& operator=(const ClientResources&) = delete;

  // Starts the system (arena), the queue on the given thread mask, the
  // types and the core node; mounts the base overlay under folder (the
  // application's base folder joined with "RootFolder") and loads what the
  // start-up asked for. Lines worth logging go to *log. False when the
  // system did not start.
  bool Start(const ClientResourceSettings& settings, const oStringA& folder, uint32_t queueCapacity, uint32_t queueMask,
             oStringA* log);
  // The frame's loading work, within the budget.
  void Frame();
  // Unmounts the overlays, finishes the queue's work and stops the system.
  void Stop();
  // Headless (no device): the model kinds without one, so that what the CPU
  // reads of a model (a rig's collision models, skeletons) still loads;
  // dropped once the overlays are unmounted, before the system stops.
  void UseHeadlessModelTypes();

  bool IsStarted() const { return started_; }
  ResourceOverlayNode* CoreNode() const;
  ResourceOverlay* BaseOverlay() const;
  // Why the configured base overlay failed ("<file>: <reason>"); empty when
  // none is configured or it loads.
  oStringA BaseOverlayFailure() const;
  // The reference to "RootGameObject" (null while stopped).
  ResourceRef* RootReference() const;
  PrototypeResourceType& Prototypes() const;
  StateMachineResourceType& Machines() const;
  const ClientResourceSettings& Settings() const { return settings_; }

 private:
  struct State;
  State* state_ = nullptr;
  ClientResourceSettings settings_;
  bool started_ = false;
};
