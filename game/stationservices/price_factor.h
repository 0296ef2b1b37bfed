// The price factor of a station's price table by the commander's standing
// with the location's controlling faction (and that faction's allegiance;
// both all ones when the location has none): the table is a list of
// {standing threshold, factor} float pairs in ascending order, and the
// factor is that of the first pair whose threshold is above the standing,
// else the last pair's; 1 for a table without pairs. Game thread.
#pragma once

#include <cstdint>

class GameObjectHandle;
class IActivityOwner;

float StandingPriceFactor(const IActivityOwner* owner, const GameObjectHandle& commander, const float* pairs,
                          uint32_t count);
