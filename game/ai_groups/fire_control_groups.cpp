#include "game/ai_groups/fire_control_groups.h"

void FireControlGroups::Classify(const AIWeaponFacts* weapons, uint32_t count) {
  for (oArray<AIWeaponEntry>& group : groups_) group.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    const AIWeaponFacts& w = weapons[i];
    if (!w.usable) continue;
    const int32_t index = static_cast<int32_t>(i);
    const uint32_t t = w.typeBits;
    if ((t & 0x08u) != 0) {
      groups_[0].Append({index, 0.0f});
      continue;
    }
    if ((t & 0x10u) != 0) continue;
    const bool movable = w.mountKind != 1 && w.mountKind != 2 && w.mountKind != 3;
    if ((t & 0x21u) != 0) {
      if (w.mountKind == 1) {
        groups_[1].Append({index, w.firstSubBlockValue});
      } else if (movable) {
        groups_[5].Append({index, w.firstSubBlockValue * 0.5f});
      }
    }
    if ((t & 0x02u) != 0) groups_[w.mountKind == 1 ? 1 : 4].Append({index, w.secondSubBlockValue});
    if ((t & 0x04u) != 0) {
      if (w.missileCount > 0) {
        groups_[3].Append({index, w.missileValue});
      } else if (!w.missileSecondFlag) {
        groups_[2].Append({index, w.missileValue});
      }
    }
  }
  usesGroup5_ = !groups_[5].IsEmpty() && groups_[4].IsEmpty();
  classified_ = true;
}
