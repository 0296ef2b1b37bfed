// Fuzzes what peers send of a group's containers: the first byte picks the
// member array (0), the role lists (1) or the keyed texts (2), the rest is
// the bits the reader takes. Whatever the bits, nothing reads outside
// them; a container that reads stays within its bounds (256 members, 64
// roles of 64 texts, 64 keyed texts, texts of 256 bytes, tasks 0-2 and
// statuses 0-5), and written again it reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/ai_groups/group_containers.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

void Text(const oStringA& text) {
  if (static_cast<uint32_t>(text.Length()) > GroupContainers::kMaxTextBytes) std::abort();
}

template <class T, class Read, class Write, class Equal>
void RoundTrip(const T& value, Read read, Write write, Equal equal) {
  oBitField field;
  oBitStream out(field, 0);
  write(out, value);
  oBitStream back(field, 0);
  T again;
  if (read(back, &again) != nullptr || !equal(again, value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  std::vector<uint32_t> words((size - 1 + 3) / 4 + 1, 0);
  std::memcpy(words.data(), data + 1, size - 1);
  oBitStream in(words.data(), static_cast<uint32_t>((size - 1) * 8));
  switch (data[0] % 3) {
    case 0: {
      GroupMemberArray members;
      if (GroupContainers::ReadMembers(in, &members) != nullptr) return 0;
      if (members.Count() > GroupContainers::kMaxMembers) std::abort();
      for (const GroupMemberRecord& m : members) {
        Text(m.shipName);
        Text(m.role);
        if (static_cast<uint32_t>(m.task) > 2 || static_cast<uint32_t>(m.status) > 5) std::abort();
      }
      RoundTrip(members, GroupContainers::ReadMembers, GroupContainers::WriteMembers, GroupContainers::MembersEqual);
      break;
    }
    case 1: {
      GroupRoleLists lists;
      if (GroupContainers::ReadRoleLists(in, &lists) != nullptr) return 0;
      if (lists.Count() > GroupContainers::kMaxRoles) std::abort();
      for (const auto* node = lists.First(); node != nullptr; node = lists.Next(node)) {
        Text(node->key);
        if (node->value.Count() > GroupContainers::kMaxRoleTexts) std::abort();
        for (const oStringA& text : node->value) Text(text);
      }
      RoundTrip(lists, GroupContainers::ReadRoleLists, GroupContainers::WriteRoleLists,
                GroupContainers::RoleListsEqual);
      break;
    }
    default: {
      GroupKeyedTexts texts;
      if (GroupContainers::ReadKeyedTexts(in, &texts) != nullptr) return 0;
      if (texts.Count() > GroupContainers::kMaxKeyedTexts) std::abort();
      for (const auto* node = texts.First(); node != nullptr; node = texts.Next(node)) Text(node->value);
      RoundTrip(texts, GroupContainers::ReadKeyedTexts, GroupContainers::WriteKeyedTexts,
                GroupContainers::KeyedTextsEqual);
      break;
    }
  }
  return 0;
}
