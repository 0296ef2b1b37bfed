// The commander document: the web API server's reply to the commander
// request, an XML document whose root (of any name) holds "commander" and
// "constants". ReadCommanderDocument checks that every required element is
// there (the commander's name as hexadecimal text of its bytes), stores
// them into a CommanderRecord in a fixed order and reads the save blob of
// "save" with its "saveFormat".
//
// Outcomes: true with the record filled; false with saveMissing set when
// the document is complete but its "save" text is empty (the caller takes
// the no-save path with the record); false otherwise, with the reason
// reported to the sink under FailureSink::kSaveEventCode:
// "type=badxml&doc=" and the reply in hexadecimal, "type=missingnode",
// "type=missingdata" (an absent element, or a name that is not
// hexadecimal), or the save blob's texts. A missing element leaves the
// record as it was.
//
// Bad input: the reply is outside data; list readers skip or refuse what
// does not fit (a bounty or fine list with an invalid item is dropped
// whole), ship cargo lines are bounded by cargoUnitLimit (the largest cargo
// capacity of any ship item).
//
// Game thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/commander/failure_sink.h"
#include "game/interfaces/commander_record.h"

bool ReadCommanderDocument(CommanderRecord& record, const char* text, size_t length, bool* saveMissing,
                           FailureSink* reporter, uint32_t cargoUnitLimit);
