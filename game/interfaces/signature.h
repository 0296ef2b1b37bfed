// The six signature channels of a detectable object:
//   ISignature        the object's sums over every provider registered with
//                     it (channels 0, 1 and 2 feed the radar's signal rule;
//                     weapons and munitions read it too), its name, and the
//                     provider list;
//   ISignatureSource  one provider's six channel values.
// A provider registers with the ISignature of its own object or the nearest
// ancestor that has one while it is active, and removes itself when it stops.
// The sums are written once a frame by the signature's update pass and read
// by other passes and by ping jobs on workers: a reader may see the previous
// frame's sums. AddProvider and RemoveProvider are called only from the game
// thread's activation and deactivation hooks.
#pragma once

#include "src/core/text/string.h"

class ISignatureSource {
 public:
  static constexpr const char* kInterfaceName = "ISignatureSource";
  virtual float GetChannel0() const = 0;
  virtual float GetChannel1() const = 0;
  virtual float GetChannel2() const = 0;
  virtual float GetChannel3() const = 0;
  virtual float GetChannel4() const = 0;
  virtual float GetChannel5() const = 0;

 protected:
  ~ISignatureSource() = default;
};

class ISignature {
 public:
  static constexpr const char* kInterfaceName = "ISignature";
  // The sums, in the interface's slot order.
  virtual float GetChannel0() const = 0;
  virtual float GetChannel3() const = 0;
  virtual float GetChannel1() const = 0;
  virtual float GetChannel4() const = 0;
  virtual float GetChannel2() const = 0;
  virtual float GetChannel5() const = 0;
  // The settings' name text (empty when it has none).
  virtual oStringA GetName() const = 0;
  // Appends the provider (a provider added twice counts twice).
  virtual void AddProvider(ISignatureSource* source) = 0;
  // Removes every entry of the provider, keeping the order of the rest.
  virtual void RemoveProvider(ISignatureSource* source) = 0;

 protected:
  ~ISignature() = default;
};
