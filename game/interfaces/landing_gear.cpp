/*
 * Gives landing gear state names their numeric values.
 */
#include "game/interfaces/landing_gear.h"

namespace {

const NamedValueTable::Entry kGearStates[] = {
    {"Up", 0, "Landing gear is up"},
    {"Down", 1, "Landing gear is down"},
};

}  // namespace

// Unknown names yield 2, matching neither entry.
const NamedValueTable kLandingGearState(kGearStates, 2, 2);
