// ILightingLocation: the lighting location an object's surroundings give the models
// drawn there (a forward-lit object's lighting environment; null while it
// has none). A ship inside a station's atmosphere hands the station's to its
// rig (IKinematicRig::SetLightingEnvironment) and its own back once it has
// left. Game thread.
#pragma once

class LightingEnvironment;

class ILightingLocation {
 public:
  static constexpr const char* kInterfaceName = "ILightingLocation";
  virtual LightingEnvironment* GetLightingLocation() const = 0;

 protected:
  ~ILightingLocation() = default;
};
