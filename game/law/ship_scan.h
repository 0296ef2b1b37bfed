// The ship scan reply ("1.5/vantor/ship/scan"): an XML document whose root
// element holds "newFines" and "newBounties", each an unsigned 32-bit
// number in decimal or in hexadecimal after "0x". A missing element, or
// one whose text is not such a number (signs, trailing characters, values
// above 4294967295), counts as 0. Any thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

struct ShipScanResult {
  uint32_t newFines = 0;
  uint32_t newBounties = 0;
};

// False when the text does not parse as XML.
bool ReadShipScanReply(const oStringA& text, ShipScanResult* out);
// The field's number; 0 for a text that is not one.
uint32_t ReadScanNumber(const char* text);
