// The wire forms of cargo: one unit ("CargoUnit": unitId, drone bit, owner
// object, ownerId, secondaryId, commodity and item names, then with the
// pending settings cleared factor bits, value and missionId) and a hold's
// contents ("T_CargoContents": a compact 32-bit count, then the units), the
// replicated value type of the contents member.
//
// Bad input: a count that cannot fit in the bits left (a unit takes at
// least kMinUnitBits) is reported to the stream's error sink and reads
// nothing; the member keeps its value.
#pragma once

#include <cstdint>

#include "engine/replication/replicated_variable.h"
#include "game/interfaces/cargo_container.h"

constexpr uint32_t kMinUnitBits = 400;

void WriteCargoUnit(oBitStream& stream, const CargoEntry& unit);
void ReadCargoUnit(oBitStream& stream, CargoEntry& unit);
void WriteCargoContents(oBitStream& stream, const oArray<CargoEntry>& contents);
// Empties out, then reads the units into default entries; false (out
// empty) for a count that cannot fit.
bool ReadCargoContents(oBitStream& stream, oArray<CargoEntry>& out);

ReplRef<ReplicatedVariable> MakeReplicatedVariable(oArray<CargoEntry>* contents);
// "CargoUnit": one unit as a replicated member (a canister's content).
ReplRef<ReplicatedVariable> MakeReplicatedVariable(CargoEntry* unit);
