// ILocation and ILocationControl are declared in the galaxy band, where the
// body location component implements them and the scene calls them; game
// libraries reach them through this header.
#pragma once

#include "galaxy/systems/location_interface.h"
