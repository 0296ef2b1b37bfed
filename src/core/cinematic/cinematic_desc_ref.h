// CinematicDescRef: the reference through which code finds a "CinematicDesc"
// resource by its plain name. Names of the type are qualified as name, ":"
// and the tag "cinematic" (a description called Intro is the resource
// Intro:cinematic); QualifyCinematicName appends the two in place, to any
// name, so a name that already ends in them is qualified again.
//
// Binding takes the resource lock (as every ResourceRef does); the thread
// that changes the overlays tells the listeners.
#pragma once

#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"

class ResourceObject;

// Appends ":cinematic" to the name (the empty name gives ":cinematic").
oStringA& QualifyCinematicName(oStringA& name);

class CinematicDescRef final : public ResourceRef {
 public:
  static constexpr const char* kTag = "cinematic";

  // Binds the name (qualified when asked; null reads as "") in the scope.
  CinematicDescRef(const char* name, ResourceObject* scope, bool qualify);

  // The description's block as it was loaded; null while nothing is (not an
  // error: the description may still be on its way).
  const void* LoadedBlock() const;
};
