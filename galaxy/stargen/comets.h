// Comets around a primary: before a primary's satellites are sorted and
// visited, its laid-out disc fills the primary's outskirts with 1 to 15
// comets on eccentric, steeply inclined orbits, each periapsis in a free
// stretch between the satellites already there and each apoapsis towards the
// edge of the primary's domain, each comet made of the ice, rock and metal
// of the disc ring at its apoapsis.
//
// Runs on the job that drives the generation state; every number comes from
// the state's random source in a fixed order. A disc that is not active gets
// none. A comet whose periapsis reaches the domain's edge, whose apoapsis
// lands beyond it, or whose ring holds no ice, rock or metal is dropped. A
// pool or arena that gives no storage ends the pass (the state is abandoned
// when a node cannot be made).
#pragma once

class AccretionDisc;
class SystemGenerator;

// Appends the comets as orbits at the end of the disc owner's satellites
// (not re-sorted).
void AddComets(SystemGenerator& gen, AccretionDisc& disc);
