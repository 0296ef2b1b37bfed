// IAudioMixerHelper: a game object's mixer helper, through which the other
// components of the object feed the named sources of its mix scheme (the
// mix focus sets "MixFocus"). Game thread.
#pragma once

#include "src/core/text/string.h"

class IAudioMixerHelper {
 public:
  static constexpr const char* kInterfaceName = "IAudioMixerHelper";

  // Whether the scheme has a source of that name (or alias), a target of
  // that name.
  virtual bool HasSource(const oStringA& name) const = 0;
  virtual bool HasTarget(const oStringA& name) const = 0;
  // Sets the value of a named source; a condition source ignores it, an
  // unknown name does nothing.
  virtual void SetNamedSourceValue(const oStringA& name, float value) = 0;

 protected:
  ~IAudioMixerHelper() = default;
};
