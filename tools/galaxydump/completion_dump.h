// The completed planets of a level-2 system: the settled body tree (the
// evolution's outcome applied, orbits settled, comets added; before the
// pruning pass) with every planet completed in tree order (spin
// evolution, geology, atmosphere, class, derived figures and the colour
// seed draw), each planet printed raw as mantissa:exponent: its geology,
// atmosphere amounts and phases, temperatures, pressure, classes, the
// Earth-like flag and the description texts.
//
// Any thread, once the GenerationWorld has started; each call generates on
// the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "galaxy/model/system_address.h"

class GenerationWorld;
struct PlanetRenderValues;

// The render values of a planet as a "  render ..." block (giant bands,
// shape parameters, mean colour and base chroma; or the surface and
// atmosphere tones), one or more lines.
void AppendRenderValues(std::string* out, const PlanetRenderValues& values);

// budgetSeconds < 0: one unlimited evolution call; 0: one evolution step
// per call (the loop resumed until done). An error line when the system
// cannot be prepared.
std::string DumpCompletedSystem(GenerationWorld& world, SystemAddress address, uint32_t keyLow, uint32_t keyHigh,
                                float budgetSeconds);
