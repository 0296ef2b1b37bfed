// IModuleHeat: the heat of one module as the module's other components
// feed and read it (declared minimal here for the module heat component to
// extend). Game thread.
#pragma once

class IModuleHeat {
 public:
  static constexpr const char* kInterfaceName = "IModuleHeat";

  // Adds heat to the module (any finite amount; 0 is a valid call).
  virtual void AddHeat(float heat) = 0;
  // The module is shut down by its heat.
  virtual bool IsOverheated() const { return false; }

 protected:
  ~IModuleHeat() = default;
};
