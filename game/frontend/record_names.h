// Names kept in a component's record: a count of name slots and the slot
// of their list, or one name slot. A record loaded from an overlay must
// keep the list and every name inside its blocks (false, with the reason,
// when it does not); a record made in memory is read as it is. A null
// slot reads as the empty name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

// `what` names the list in the reasons ("interface names": "the interface
// names run past their block").
bool ReadRecordNames(const void* record, uint32_t count, const Ptr32<Ptr32<char>>& names, const char* what,
                     std::vector<std::string>* out, oStringA* error);
bool ReadRecordName(const void* record, const Ptr32<char>& name, const char* what, std::string* out, oStringA* error);
