// ICockpit: the state of the ship's cockpit that the HUD reads: whether
// its canopy is breached. Declared minimal here for the cockpit module to
// implement and extend. Game thread.
#pragma once

class ICockpit {
 public:
  static constexpr const char* kInterfaceName = "ICockpit";

  virtual bool IsBreached() const = 0;
  // The breach a saved ship record restores.
  virtual void SetBreached(bool breached) { (void)breached; }

 protected:
  ~ICockpit() = default;
};
