// AuthoredSystemImage: the checked reader of a stored authored star system
// and the records it builds (authored_records.h).
//
// Stored layout (little-endian, natural alignment; a slot is a 32-bit
// address in the block's address space, 0 for none; a value is {f32, u16
// unit, u16 present}, 8 bytes; an orbit is seven values, 56 bytes):
//   system (36): u32 fully authored; three angle values; slot root node;
//     slot name text.
//   node, u8 kind first: kind 0 body (16): @4 slot body, @8 slot child
//     array, @12 u8 child count; kind 1 pair (76): @4 orbit, @60 slot first,
//     @64 slot second, @68 slot child array, @72 u8 child count.
//   child array: `count` slots of child records.
//   child, u8 kind first: kind 2 orbit (72): @4 orbit, @60 slot payload
//     node, @64 slot leading trojan, @68 slot trailing trojan; kind 3 belt or
//     ring (72): @1 u8 ring class, @4 inner radius, @12 outer radius, @20
//     thickness, @28 mass (values), @36 slot cluster array, @40 u8 cluster
//     count, @44 slot name, @48 and @52 slots of two texts, @56 angle, @64
//     period (values).
//   body (60): u8 type, u8 atmosphere class, u8 thickness, u8 planet class,
//     u8 volcanism strength, u8 spin fixed, u8 settlement flag, pad; @8
//     slot star key (a star's catalogue name; unread for other bodies);
//     @12 slot name; @16 mass, @24 radius, @32 rotation period, @40 tilt
//     (values); @48 slot atmosphere; @52 slot geology; @56 slot station.
//   cluster (52): distance, vertical offset, angle (values); @24 u8 kind;
//     @28 mass, @36 radius (values); @44 slot name; @48 slot station.
//   station (72): slot name; f32 influence radius; f32 size; f32 rotation
//     x3; two text slots; @32 u64 id; @40 32 information bytes.
//   atmosphere (112): f32 surface temperature; 13 x {f32 gas, f32 surface};
//     @108 u8 life flags; @109 u8 terraformed.
//   geology (128): 13 x {f32 activity, u8 phase, 3 pad}; f32 internal heat
//     index, total heat index, magnetic moment, magnetosphere radius,
//     internal temperature, one unused f32.
//
// Read checks every slot, count, kind, unit index and text against the
// block (texts end inside it; a star key is a non-empty text without
// control characters) and refuses the whole system, with a message
// naming the failing record, when anything fails; a tree deeper than 64
// levels or with more than 4096 records is refused too (a file could
// loop). The image owns copies of every record; it is read-only once built
// and may be read from any thread. Any thread may read a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "galaxy/generatordata/body_geology.h"
#include "galaxy/stargen/authored_records.h"
#include "src/core/text/string.h"

// The stored bytes: slot value v addresses base + v; it is valid when
// [v, v + length) lies inside [start, end). A slot of 0 is none.
struct AuthoredBlock {
  const uint8_t* base = nullptr;
  uint64_t start = 0;
  uint64_t end = 0;
  // The address of the system record.
  uint64_t root = 0;
  // Whether a system record without a root node is read (an override
  // record's authored part that replaces no bodies); else it is refused.
  bool rootless = false;
};

class AuthoredSystemImage {
 public:
  static constexpr uint32_t kMaxRecords = 4096;
  static constexpr uint32_t kMaxDepth = 64;

  AuthoredSystemImage() = default;
  AuthoredSystemImage(const AuthoredSystemImage&) = delete;
  AuthoredSystemImage& operator=(const AuthoredSystemImage&) = delete;

  // Reads the block; false (image left empty, *error set) when a record
  // fails its checks.
  bool Read(const AuthoredBlock& block, oStringA* error);

  // The system record, or null before a successful Read.
  const AuthoredSystem* System() const { return ok_ ? &system_ : nullptr; }

  // Every name the tree offers, in tree order: a node, then its
  // satellites. A star, planet or comet offers its name, a station its
  // record's name; a cluster entry its station's name (station kind) or
  // the name of the station at its centre, else its own name (cluster
  // kind). An absent text is the empty name.
  void VisitNames(const std::function<void(const char* name)>& visit) const;

 private:
  friend class AuthoredBlockReader;
  void Clear();

  bool ok_ = false;
  AuthoredSystem system_{};
  std::deque<AuthoredNode> nodes_;
  std::deque<AuthoredChild> children_;
  std::deque<AuthoredBody> bodies_;
  std::deque<AuthoredCluster> clusters_;
  std::deque<AuthoredStationRecord> stations_;
  std::deque<AuthoredAtmosphere> atmospheres_;
  std::deque<AuthoredGeology> geologies_;
  std::deque<std::vector<const AuthoredChild*>> childLists_;
  std::deque<std::vector<const AuthoredCluster*>> clusterLists_;
  std::deque<std::string> texts_;
};

// The block of a system record laid out from byte 0 of `bytes` (tests and
// tools): slots are offsets into the bytes.
AuthoredBlock AuthoredBlockOver(const uint8_t* bytes, size_t size, uint64_t root);
