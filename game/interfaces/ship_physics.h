// IShipPhysics is declared in the galaxy band, where the in-flight scene
// reads it; game libraries reach it through this header.
#pragma once

#include "galaxy/systems/ship_physics_interface.h"
