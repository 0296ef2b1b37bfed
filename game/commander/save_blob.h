// The commander save blob and the save upload. The blob is the client's
// own part of a saved commander: the exact position of the ship (the body
// address of its frame of reference and the double-precision transform)
// and the opaque docked-state bytes, as upper-case hexadecimal text of an
// oBitStream payload followed by its little-endian CRC-32 (reflected
// polynomial 0xEDB88320, running value from 0, no final inversion). Both
// ends of the payload hold the sentinel 0x3D15DEAD; its format number is
// 7936. The upload fields carry the blob with the statistics text, the
// start-up state, the ship state text, the docked flag and the market id.
//
// Bad input: the blob text comes from the server. A wrong format, a blob
// of 4 bytes or fewer, a checksum that does not match, a docked-state count
// beyond the payload's remaining bits (refused before anything is
// allocated) or a wrong sentinel each fail the read with its text under
// FailureSink::kSaveEventCode and leave the record unchanged.
//
// Pure functions; game thread by use.
#pragma once

#include <cstdint>

#include "game/commander/failure_sink.h"
#include "game/interfaces/commander_record.h"
#include "src/core/text/string.h"

constexpr uint32_t kSaveBlobSentinel = 0x3D15DEAD;
constexpr uint32_t kSaveBlobFormat = 7936;

// The place of a commander that has none: body address 0 (no body) and
// the identity frame with its origin at (0, 0, 0). A commander without a
// save starts from it, so that a save never carries the NaN origin of a
// fresh transform.
DoubleTransform UnplacedTransform();

// True when the three rotation rows and the origin are finite.
bool IsFiniteTransform(const DoubleTransform& transform);

// The blob text of the record's transform and docked-state bytes.
oStringA WriteSaveBlob(const CommanderRecord& record);

// Checks and reads a blob; on success sets transform and dockedState.
bool ReadSaveBlob(CommanderRecord& record, const oStringA& blob, uint32_t format, FailureSink* reporter);

// The form fields of the save upload, in their order.
oStringA BuildSaveUploadFields(const CommanderRecord& record);
