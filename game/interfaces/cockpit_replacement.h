// ICockpitReplacement: the cockpit's notice that its ship is being
// replaced. The shipyard gives it true on the flown ship that a purchase
// or a retrieval replaces, just before that ship's object is killed. Found
// on the ship object. Game thread.
#pragma once

class ICockpitReplacement {
 public:
  static constexpr const char* kInterfaceName = "ICockpitReplacement";

  virtual void SetReplaced(bool replaced) = 0;

 protected:
  ~ICockpitReplacement() = default;
};
