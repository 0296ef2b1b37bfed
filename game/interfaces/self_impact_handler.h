// ISelfImpactHandler: objects that consume their own contacts (munitions
// and the like; a stand-in declaration for the weapons subsystem). Other
// objects' impact code leaves their contacts alone.
#pragma once

class ISelfImpactHandler {
 public:
  static constexpr const char* kInterfaceName = "ISelfImpactHandler";

  // True while the object handles its impacts itself.
  virtual bool HandlesOwnImpacts() const { return true; }

 protected:
  ~ISelfImpactHandler() = default;
};
