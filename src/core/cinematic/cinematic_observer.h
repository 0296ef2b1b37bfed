// CinematicObserver: told the state of every cinematic of a manager once a
// frame, on the thread that drives the manager.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class CinematicHolderRef;

class CinematicObserver {
 public:
  virtual ~CinematicObserver() = default;
  // status as CinematicManager::Status; variant empty and time 0 when not
  // playing.
  virtual void OnCinematicUpdate(const CinematicHolderRef& holder, int32_t status, const oStringA& variant,
                                 float time) = 0;
};
