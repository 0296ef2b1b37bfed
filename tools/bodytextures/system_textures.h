// bodytexdump's system mode: a star system of the stand-in galaxy generated
// to level 2 as galaxydump's system command does ("Sol" from its authored
// records), and per star and planet the textures of its body-class
// generator on the recording device, written as PNG pictures with an index.
//
// The class: a planet's comes from the stand-in planet mapping rules (its
// surface generator), a star's from the stand-in star data (the first star
// entry listing its kind); unknown names fall back to "MissedNoise". The
// parameters: a planet's 52-slot block from its look record; a star's
// sphere scale only. The seed: Thomas Wang's hash of the body address.
// Earth, Mars and Moon take their reference classes ("Earth_Master" …)
// when an item database with their textures is given; otherwise they keep
// the generic classes the rules give them, as the index says. Per body: the spherical maps of kinds 0-2, a vertical
// composite view drawn in four strips, its normal map and the colour-curve
// texture.
//
// Single-threaded: the tool's, which is also the device thread. The
// caller has started the resource arena. Bad input: an unknown system or
// body is an error message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IBodyTextureItems;

namespace bodytexdump {

class RecordingNoiseDevice;

struct SystemOptions {
  std::string system = "Sol";  // a star's name, designation or system name, or an address
  std::string body;            // one body by name (all stars and planets when empty)
  uint32_t size = 256;         // map width (the maps are size x size/2, the view size x size)
  std::string out;
  std::string galaxySource;     // the stand-in galaxy's sources
  std::string generatorData;    // the stand-in generator data folder
  std::string celestialSource;  // data/standin/celestial
  // The item database the reference bodies read their textures from (none
  // by default).
  IBodyTextureItems* items = nullptr;
};

// True when the arguments ask for the system mode ("--system" among them).
bool IsSystemMode(int argc, const char* const* argv);
// --system <name> [--body name] [--size w] --out <folder>; false with a
// message for an unknown or malformed argument, a size of 0 or above
// kMaxSize, or a missing --system or --out.
bool ParseSystemArguments(int argc, const char* const* argv, SystemOptions* options, std::string* error);

// One body's line of the index.
struct SystemBodyEntry {
  std::string name;
  std::string className;
  uint32_t seed = 0;
  std::vector<std::string> files;
  std::string note;
};

// Generates and writes; the lines it prints go to `log`, the bodies to
// `entries` when given. 0 on success, 1 for a failure (named in the log).
// The textures are made on `device` when given (the items' textures must be
// made there), else on a device of its own.
int RunSystem(const SystemOptions& options, std::vector<std::string>* log,
              std::vector<SystemBodyEntry>* entries = nullptr, RecordingNoiseDevice* device = nullptr);

}  // namespace bodytexdump
