/*
 * Fills and empties a fixed table of twelve element creators, where the slot number sets the order
 * in which they are made and destroyed.
 */
#include "game/missions/mission_element_types.h"

#include <memory>
#include <new>

#include "game/missions/objective_elements.h"
#include "game/missions/station_elements.h"

namespace mission_element_types {

std::array<std::unique_ptr<MissionElementCreator>, 12>& Creators() {
  // A function-local static, so the table is constructed on the first call, whichever function
  // makes it.
  static std::array<std::unique_ptr<MissionElementCreator>, 12> creators;
  return creators;
}

template <class Element>
void Make(size_t index) {
  std::unique_ptr<MissionElementCreator>& creator = Creators()[index];
  // A slot left empty by a failed allocation is tried again on the next call.
  if (!creator) creator.reset(new (std::nothrow) MissionElementCreatorFor<Element>());
}

}  // namespace mission_element_types

void CreateMissionElementCreators() {
  namespace t = mission_element_types;
  t::Make<InstantWinElement>(0);
  t::Make<PlayerHandsInMissionAtStationElement>(1);
  t::Make<TimeoutElement>(2);
  t::Make<PlayerDiesElement>(3);
  t::Make<MissionInfoPanelMessageElement>(4);
  t::Make<PlayerKillsShipElement>(5);
  t::Make<PlayerEventOverrideElement>(6);
  t::Make<PlayerEventOverride2Element>(7);
  t::Make<MissionExternalPanelEntryElement>(8);
  t::Make<MissionFailedExternalPanelEntryElement>(9);
  t::Make<NpcMessengerElement>(10);
  t::Make<CapitalShipObjectiveDestroyedElement>(11);
}

void DestroyMissionElementCreators() {
  // Runs from slot 0 up to 11; the array's own destructor would go from 11 down to 0.
  for (std::unique_ptr<MissionElementCreator>& creator : mission_element_types::Creators()) creator.reset();
}
