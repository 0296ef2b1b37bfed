/*
 * Bounds the lookup of a record's text to kMaxRecordText bytes.
 */
#include "game/ai_pilots/record_text.h"

const char* RecordText(Ptr32<const char> slot) { return SlotText(slot, kMaxRecordText); }
