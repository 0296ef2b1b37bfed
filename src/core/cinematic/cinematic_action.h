// CinematicAction: what a key of a cinematic does, made by name through the
// manager's CinematicActionFactories (names compared without regard to
// case). The base class does nothing in any operation.
//
// Used on the thread that drives the owning manager; nothing locks.
#pragma once

#include <cstdint>

#include "src/core/cinematic/cinematic_context.h"

class CinematicActor;
class CinematicTrack;

class CinematicAction {
 public:
  virtual ~CinematicAction() = default;
  virtual void Begin(CinematicActor*, CinematicTrack*, const CinematicParameters*) {}
  // localTime: seconds since the key's start; final is set once, at a skip.
  virtual void Update(float /*localTime*/, bool /*final*/) {}
  virtual void End() {}
  virtual void Trigger(CinematicActor*, CinematicTrack*) {}
};

// Makes a new action for an action name (null when it cannot).
using CinematicActionCreate = CinematicAction* (*)(void* user, const char* actionName);

struct CinematicActionFactory {
  CinematicActionCreate create = nullptr;
  void* user = nullptr;
};

// oStringA keys hashed and compared without regard to case.
struct CinematicNameNoCaseTraits {
  static constexpr bool kStoresHash = true;
  static uint32_t Hash(const oStringA& key) { return HashStringNoCase(key.Text()); }
  static bool Equal(const oStringA& a, const oStringA& b) {
    return strncasecmp(a.Text(), b.Text(), static_cast<size_t>(a.Length()) + 1) == 0;
  }
};

class CinematicActionFactories {
 public:
  // Adds or replaces the factory of a name.
  void Set(const char* name, CinematicActionFactory factory);
  // What the matching factory makes; null when none matches (or it made
  // nothing, or name is null).
  CinematicAction* Create(const char* name) const;

 private:
  oHashMap<oStringA, CinematicActionFactory, CinematicNameNoCaseTraits> map_;
};
