// The registrations of the flow's dialog activities (ResurrectPlayer,
// StationMenuActivity, StationMenuJustWaitActivity, TutorialMenuActivity)
// and of the tutorial's PreFlightCheckManager component under their keys,
// for as long as the object lives. Made once, with the
// flow's other activity types.
#pragma once

#include <memory>

class FlowDialogActivityTypes {
 public:
  FlowDialogActivityTypes();
  ~FlowDialogActivityTypes();
  bool AllRegistered() const;

 private:
  struct Types;
  std::unique_ptr<Types> types_;
};
