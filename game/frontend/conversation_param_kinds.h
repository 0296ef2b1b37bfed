// Two kinds of the generic parameters that conversation data reads: wide
// texts ("oStringW") and star-system addresses ("SystemAddress"). Documents
// carry neither (reading XML gives the default, writing XML writes
// nothing); bit streams carry the wide text as a length and 16-bit code
// units (oBitStream::WriteStringW) and the address as 64 bits. A wide
// text longer than the stream's rest is reported and read as empty; an
// address with fewer than 64 bits left gives no value.
//
// Threads: as every generic parameter value (the owner's thread).
#pragma once

#include <cstdint>

#include "engine/objects/param_value.h"
#include "src/core/text/string.h"

// Same length and the same code units.
bool ParamPayloadEqual(const oStringW& a, const oStringW& b);

struct ParamWideText {
  using Type = oStringW;
  static const ParamKind& Kind();
};
struct ParamSystemAddress {
  using Type = uint64_t;
  static const ParamKind& Kind();
};
