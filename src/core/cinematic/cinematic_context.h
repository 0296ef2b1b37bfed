// CinematicContext: the creation record that managers, players and tracks
// carry: the scope in which cinematic resources are looked up, the source of
// a description's dependencies and the caller's forward target. Also the
// dependency source and forward target interfaces and the parameter map
// that play calls hand to actions.
//
// Used on the thread that drives its manager; nothing here locks. The
// context does not count its scope: whoever keeps a copy adds a reference.
#pragma once

#include <cstdint>

#include "src/core/containers/hash_map.h"
#include "src/core/text/string_keys.h"

class ResourceObject;

// What a description's dependency entries are handed to.
class CinematicDependencySource {
 public:
  virtual ~CinematicDependencySource() = default;
  // Writes the id to wait for (-1: nothing to wait for).
  virtual void Request(int32_t* id, const uint32_t* entry) = 0;
  virtual bool IsLoaded(int32_t id) = 0;
  virtual void Release(int32_t id) = 0;
};

// The caller's object behind CinematicContext::Forward.
class CinematicForwardTarget {
 public:
  virtual intptr_t Forward(intptr_t value) = 0;

 protected:
  ~CinematicForwardTarget() = default;
};

// One parameter value of a play call (64 opaque bytes).
struct alignas(16) CinematicParameter {
  uint8_t bytes[64] = {};
};
using CinematicParameters = oHashMap<oStringA, CinematicParameter>;

class CinematicContext {
 public:
  CinematicContext() = default;
  CinematicContext(ResourceObject* scopeObject, CinematicDependencySource* source, CinematicForwardTarget* target)
      : scope(scopeObject), dependencySource(source), forwardTarget(target) {}
  CinematicContext(const CinematicContext&) = default;
  CinematicContext& operator=(const CinematicContext&) = default;
  virtual ~CinematicContext() = default;

  // The forward target's answer for value; 0 without a target.
  virtual intptr_t Forward(intptr_t value) const {
    return forwardTarget != nullptr ? forwardTarget->Forward(value) : 0;
  }

  ResourceObject* scope = nullptr;
  CinematicDependencySource* dependencySource = nullptr;
  CinematicForwardTarget* forwardTarget = nullptr;
};
