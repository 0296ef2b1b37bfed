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
// The packs are built in memory first (BuildGeneratorData): the stand-in
// galaxy tool writes them again, joined, into the client's stand-in set.
// Run at build time by the stand-in data tools; single-threaded.
#pragma once

#include <string>
#include <vector>

#include "tools/standin_generator_data/pack_writer.h"

namespace standin {

// The file names above, relative to the root.
extern const char* const kPeriodicTablePath;
extern const char* const kCompoundsPath;
extern const char* const kReactionsPath;
extern const char* const kStationGenerationPath;
extern const char* const kNebulaePath;
extern const char* const kPlanetColoursPath;
extern const char* const kSystemMetaDataPath;

// The generator's data files as record packs, one per file above.
struct GeneratorDataPacks {
  RecordPackWriter periodicTable;
  RecordPackWriter compounds;
  RecordPackWriter reactions;
  RecordPackWriter stationGeneration;
  RecordPackWriter nebulae;
  RecordPackWriter planetColours;
  RecordPackWriter systemMetaData;

  struct File {
    const RecordPackWriter* pack;
    const char* path;
  };
  // Every pack with its path, in the order above.
  std::vector<File> Files() const;
};

// Both false with a message naming the source file and line on bad input.
bool BuildGeneratorData(const std::string& sourceFolder, GeneratorDataPacks* packs, std::string* error);
// Builds the packs and writes each at its path under root.
bool WriteGeneratorData(const std::string& sourceFolder, const std::string& root, std::string* error);

}  // namespace standin
