// The texts that AI data records name through 32-bit slots: a text is used
// only when its terminator lies inside the resource arena and within
// kMaxRecordText bytes of its start. Any thread while the arena is up.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"

constexpr uint32_t kMaxRecordText = 256;

// The text at the slot; null for a null slot or a text that runs out.
const char* RecordText(Ptr32<const char> slot);
