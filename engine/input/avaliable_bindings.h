// The AvaliableBindings data (resource kind "bindings" in the controls
// overlay "Win32/Controls/Controls"): the game's list of semantics, in
// groups, as the packed resource stores it (32-bit slots):
//
//   root           {first group, group count}                      8 bytes
//   BindingGroup   {two words not read here, device-test exemption,
//                   first semantic, semantic count}               20 bytes
//   BindingSemantic {name, kind 0-23, a word not read here,
//                   toggle allowed}                               16 bytes
//
// ReadAvaliableBindings checks the whole item (every record and name inside
// its block, counts times sizes in 64 bits) before anything is taken, and
// lists the semantics group by group in stored order: the order every
// reader, writer and reset of a control scheme uses. A kind outside 0-23
// is listed as it is (a scheme reader fails on it). Any thread; it reads
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input/control_scheme_settings.h"
#include "engine/objects/prototype_item.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct BindingSemanticRecord {
  Ptr32<char> name;        // 0
  uint32_t kind;           // 4
  uint32_t displayWord;    // 8: not read here
  uint32_t toggleAllowed;  // 12
};
struct BindingGroupRecord {
  uint32_t displayWords[2];                // 0, 4: not read here
  uint32_t deviceTestExempt;               // 8
  Ptr32<BindingSemanticRecord> semantics;  // 12
  uint32_t count;                          // 16
};
struct AvaliableBindingsRecord {
  Ptr32<BindingGroupRecord> groups;  // 0
  uint32_t count;                    // 4
};
static_assert(sizeof(BindingSemanticRecord) == 16 && sizeof(BindingGroupRecord) == 20 &&
              sizeof(AvaliableBindingsRecord) == 8);

using SemanticList = std::vector<BindingSemantic>;

// False with the reason when the item at arenaOffset is not whole; out then
// stays empty.
bool ReadAvaliableBindings(uint32_t arenaOffset, const ArenaItemChecker& checker, SemanticList* out, oStringA* error);

// The defaults of every semantic, in order (ResetSemantic of each).
void ApplySchemeDefaults(ControlSchemeSettings& settings, const SemanticList& semantics);
