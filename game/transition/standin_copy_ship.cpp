#include "game/transition/standin_copy_ship.h"

void StandInCopyShip::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHyperspaceShipSource>(registry, this, clearing);
}

void StandInIntraEffect::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHyperspaceShipLink>(registry, this, clearing);
  RegisterInterface<IHyperspaceIntraEffect>(registry, this, clearing);
}

void StandInIntraEffect::AttachPart(uint32_t part, const KinematicOutput& node) {
  // Other parts are ignored; attaching part 0 again replaces the node.
  if (part != 0) return;
  node_ = node;
  attached_ = true;
}
