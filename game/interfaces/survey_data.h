// ISurveyData: what the player's survey client knows of the bodies of the
// star systems the game looks at, for the maps, the HUD panels, the radar
// and the scanner modules: per body a 32-bit mask of survey bits (0
// discovered, 1 scanned, 2 detailed surface scan, 3 a fourth level handled
// like 2), mirrored from the web API server, and the operations that record
// new bits and ask the server for what it holds.
//
// SurveyBodyRecord is one body's record: mask -1 while unknown (no answer
// yet), pending while a request about the body is unanswered. The client
// hands out one shared always-known record for stations and the bodies of
// fully surveyed systems: known, not empty, every bit set, scanned, never
// pending.
//
// Registered on the player's game object by the survey client component.
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class GameObjectHandle;

struct SurveyBodyRecord {
  static constexpr int32_t kUnknown = -1;
  int32_t mask = kUnknown;
  bool pending = true;
  // The always-known record.
  bool allKnown = false;

  bool IsKnown() const { return allKnown || mask != kUnknown; }
  bool IsEmpty() const { return !allKnown && mask == 0; }
  // Bit (n mod 32); the unknown mask answers true for every bit.
  bool HasBit(int32_t bit) const {
    return allKnown || (static_cast<uint32_t>(mask) >> (static_cast<uint32_t>(bit) & 31u) & 1u) != 0;
  }
  bool IsScanned() const { return allKnown || (mask & 3) == 3; }
  bool IsPending() const { return !allKnown && pending; }
};

// One star system's survey record.
struct SurveySystemRecord {
  std::map<uint64_t, SurveyBodyRecord> bodies;
  // The star-system detail level reached: 0 none, 1 or 2.
  int32_t detailLevel = 0;
  // The level-2 key once the system was generated at level 2, else 0.
  uint64_t systemKey = 0;
  // Bodies of kinds 1, 2 and 7 of the generated system; 0 until known.
  int32_t scannableBodies = 0;
  // A key reply arrived while no body of the system had any bit.
  bool keyReceived = false;
  // The pending-system step looked at the system and has not yet created
  // its body records.
  bool queued = false;
};

class ISurveyData {
 public:
  static constexpr const char* kInterfaceName = "ISurveyData";

  // The system's record when every one of its scannable bodies has a known
  // record; otherwise asks for the system's survey info and answers false.
  virtual bool GetCompleteSystem(uint64_t system, const SurveySystemRecord** out) = 0;
  // The body's record (the always-known one for stations and fully
  // surveyed systems); false, asking the server, while it is not known.
  virtual bool GetBodyRecord(uint64_t body, const SurveyBodyRecord** out) = 0;
  // Whether anything of the system is known to the commander (*flag);
  // false while that cannot be told yet (a key request is then made).
  virtual bool HasSurveyPresence(uint64_t system, bool* flag) = 0;
  // Fully surveyed for everyone, or known to the survey client.
  virtual bool IsSystemListed(uint64_t system) = 0;
  // Kinds 1, 2 and 7.
  virtual bool IsScannableKind(uint32_t kind) const = 0;
  // Bits 0 and 1: kinds 1, 2 and 7; bits 2 and 3: kinds 1 and 2.
  virtual bool CanHoldBit(uint32_t kind, int32_t bit) const = 0;
  // A bit of one body (a body scan), and bits of several bodies of one
  // system (a multiscan): sent to the server online, set locally offline.
  virtual void RecordBit(uint64_t body, int32_t bit) = 0;
  virtual void RecordBits(uint64_t system, const std::vector<uint64_t>& bodies, const std::vector<int32_t>& bits) = 0;
  virtual void RequestSystemInfo(uint64_t system) = 0;
  virtual void RequestBodyInfo(uint64_t body) = 0;
  // The star system of the location object's place becomes the current
  // one (nothing for an object without a location container, or a fixed
  // one).
  virtual void OnLocationEntered(const GameObjectHandle& location) = 0;

 protected:
  ~ISurveyData() = default;
};
