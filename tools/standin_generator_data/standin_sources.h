// The stand-in generator data set: reads the tab-separated sources of
// data/standin/generator/ and writes the generator's data files under a root
// folder, at the paths the loaders open:
//   Win32/Shared/Kilnstar/PeriodicTable/PeriodicTable.ovl
//   Win32/Shared/Kilnstar/Compounds/Compounds.ovl
//   Win32/Shared/Kilnstar/Reactions/Reactions.ovl
//   Win32/Shared/Kilnstar/StationGeneration/StationGeneration.ovl
//   Win32/Shared/Kilnstar/Nebulae/Nebulae.ovl
//   Win32/Shared/Kilnstar/PlanetColours/PlanetColours.ovl
//   Win32/Shared/Kilnstar/Galaxies/SystemMetaData.ovl
// Run at build time by the stand-in data tool; single-threaded.
#pragma once

#include <string>

namespace standin {

// The file names above, relative to the root.
extern const char* const kPeriodicTablePath;
extern const char* const kCompoundsPath;
extern const char* const kReactionsPath;
extern const char* const kStationGenerationPath;
extern const char* const kNebulaePath;
extern const char* const kPlanetColoursPath;
extern const char* const kSystemMetaDataPath;

// False with a message naming the source file and line on bad input.
bool WriteGeneratorData(const std::string& sourceFolder, const std::string& root, std::string* error);

}  // namespace standin
