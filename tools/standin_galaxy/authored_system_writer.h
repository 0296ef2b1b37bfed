// The authored "StarSystem" resources of the stand-in galaxy's star-systems
// file, written in the stored layout the authored reader checks
// (galaxy/stargen/authored_reader.h; tools/standin_galaxy/README.md), and
// the stand-in "Sol". Build-time tool and tests; single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin_generator_data/pack_writer.h"

namespace standin {

// An optional value: {value, unit index, present}.
struct AuthoredValueDesc {
  float value = 0.0f;
  uint16_t unit = 0;
  uint16_t present = 0;
};
// A value the author gives in a unit.
AuthoredValueDesc Given(float value, uint16_t unit);

struct AuthoredStationDesc {
  std::string name;
  float influenceRadius = 0.0f;
  float size = 0.0f;
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  uint64_t id = 0;
  // The two optional texts: the prototype the station is made from near
  // a location, and the one it is made from when every station is.
  std::string texts[2];
};

struct AuthoredAtmosphereDesc {
  float surfaceTemperature = 0.0f;
  float amounts[13][2] = {};
  uint8_t lifeFlags = 0;
  uint8_t terraformed = 0;
};

struct AuthoredBodyDesc {
  uint8_t type = 0;  // 0 star, 1 planet, 2 comet, 3 station
  std::string name;
  uint8_t atmosphereClass = 21;
  uint8_t atmosphereThickness = 4;
  uint8_t classCode = 0;
  uint8_t volcanismStrength = 4;
  uint8_t spinFixed = 0;
  uint8_t settlementFlag = 0;
  // A star's catalogue name (empty: none, the system's own star).
  std::string starKey;
  AuthoredValueDesc mass, radius, rotationPeriod, tilt;
  std::vector<AuthoredAtmosphereDesc> atmosphere;  // none or one
  std::vector<AuthoredStationDesc> station;        // none or one
};

struct AuthoredClusterDesc {
  uint8_t kind = 1;  // 1 cluster, 0 station
  std::string name;
  AuthoredValueDesc distance, verticalOffset, angle, mass, radius;
  std::vector<AuthoredStationDesc> station;  // none or one
};

struct AuthoredChildDesc;

struct AuthoredNodeDesc {
  uint8_t kind = 0;  // 0 body, 1 pair
  AuthoredBodyDesc body;
  AuthoredValueDesc orbit[7];
  std::vector<AuthoredNodeDesc> members;  // a pair's two
  std::vector<AuthoredChildDesc> children;
};

struct AuthoredChildDesc {
  uint8_t kind = 2;  // 2 orbit, 3 belt or ring
  AuthoredValueDesc orbit[7];
  // The payload, then optionally the leading and the trailing trojan.
  std::vector<AuthoredNodeDesc> carried;
  uint8_t ringClass = 0;
  AuthoredValueDesc innerRadius, outerRadius, thickness, mass;
  std::vector<AuthoredClusterDesc> clusters;
  std::string name;
  AuthoredValueDesc angle, period;
};

struct AuthoredSystemDesc {
  std::string name;
  uint32_t fullyAuthored = 1;
  AuthoredValueDesc angles[3];
  AuthoredNodeDesc root;
};

// Writes the system record and its tree into the block; answers the system
// record's offset. No record starts at offset 0 (a slot of 0 is none).
uint32_t WriteAuthoredSystem(const AuthoredSystemDesc& system, BlockBuilder* block);
// The block's bytes with every slot holding its target's offset in the
// bytes (for a reader over the bytes alone).
std::vector<uint8_t> SlottedBytes(const BlockBuilder& block);

// "Sol" from public figures: the Sun, the eight planets, the Moon, Phobos,
// Io, Europa, Ganymede and Titan, Saturn's rings, the main belt with the
// Ceres cluster and one station, and the atmospheres of Venus (explicit),
// Earth (its rule set) and Mars (a class to steer to).
AuthoredSystemDesc StandInSol();

}  // namespace standin
