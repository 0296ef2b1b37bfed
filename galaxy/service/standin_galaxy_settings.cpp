/*
 * Answers from constant tables in static storage, so the pointers stay valid for the whole run,
 * and takes each count from its table's size.
 */
#include "galaxy/service/standin_galaxy_settings.h"

namespace {

const char* const kNamedObjects[] = {"Sirius", "Rigil Kentaurus", "Procyon", "Betelgeuse"};

// The third pair leads back to the first star, which closes the figure.
const char* const kTriangle[][2] = {{"Sirius", "Procyon"}, {"Procyon", "Betelgeuse"}, {"Betelgeuse", "Sirius"}};

const OutlineSetEntry kOutlineSets[] = {
    {StandInGalaxySettings::kOutlineSetId, kTriangle, sizeof(kTriangle) / sizeof(kTriangle[0])},
};

}  // namespace

const OutlineSetEntry* StandInGalaxySettings::OutlineSets() const { return kOutlineSets; }

size_t StandInGalaxySettings::OutlineSetCount() const { return sizeof(kOutlineSets) / sizeof(kOutlineSets[0]); }

const char* const* StandInGalaxySettings::NamedObjects() const { return kNamedObjects; }

size_t StandInGalaxySettings::NamedObjectCount() const { return sizeof(kNamedObjects) / sizeof(kNamedObjects[0]); }
