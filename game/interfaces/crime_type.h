// CrimeType: the offence kinds of the crime and law code, and their key
// words. The key word is also the element name under which the server's
// star-system document lists each offence's fine and bounty. Pure data:
// any thread.
#pragma once

#include <cstdint>

enum CrimeType : int32_t {
  CrimeType_Assault = 0,
  CrimeType_Murder = 1,
  CrimeType_Piracy = 2,
  CrimeType_IllegalCargo = 3,
  CrimeType_DisobeyPolice = 4,
  CrimeType_FireInNoFireZone = 5,
  CrimeType_FireInStation = 6,
  CrimeType_DumpingRovezadad = 7,
  CrimeType_DumpingNearStation = 8,
  CrimeType_DockingMinorBlockingAirlock = 9,
  CrimeType_DockingMajorBlockingAirlock = 10,
  CrimeType_DockingMinorBlockingLandingPad = 11,
  CrimeType_DockingMajorBlockingLandingPad = 12,
  CrimeType_DockingMinorTresspass = 13,
  CrimeType_DockingMajorTresspass = 14,
  CrimeType_Generic = 15,
};

// The kinds a polity's laws table holds (0-14).
inline constexpr uint32_t kLawKindCount = 15;

// The key word of a kind; "generic" for 15 and every value outside 0-14.
inline const char* CrimeTypeName(int32_t kind) {
  static constexpr const char* kNames[kLawKindCount] = {"assault",
                                                        "murder",
                                                        "piracy",
                                                        "illegalCargo",
                                                        "disobeyPolice",
                                                        "fireInNoFireZone",
                                                        "fireInStation",
                                                        "dumpingRovezadad",
                                                        "dumpingNearStation",
                                                        "dockingMinorBlockingAirlock",
                                                        "dockingMajorBlockingAirlock",
                                                        "dockingMinorBlockingLandingPad",
                                                        "dockingMajorBlockingLandingPad",
                                                        "dockingMinorTresspass",
                                                        "dockingMajorTresspass"};
  return kind >= 0 && kind < static_cast<int32_t>(kLawKindCount) ? kNames[kind] : "generic";
}

// A fine and a bounty of a polity's laws.
struct CrimePenalty {
  uint32_t fine = 0;
  uint32_t bounty = 0;
};
