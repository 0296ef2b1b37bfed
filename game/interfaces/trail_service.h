// ITrailService: the scene's poly trails (engine and weapon trails drawn
// behind moving objects). Game thread.
#pragma once

class ITrailService {
 public:
  static constexpr const char* kInterfaceName = "ITrailService";

  // Drops every trail's history, so nothing is drawn across a cut.
  virtual void ResetAll() = 0;

 protected:
  ~ITrailService() = default;
};
