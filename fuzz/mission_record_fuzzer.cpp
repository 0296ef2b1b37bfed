// libFuzzer target for the mission records' readers: the first byte picks
// a list of text parameters, named flags, reply entries, mission offers or
// override entries (of either kind), the rest is read as its bit stream.
// A list that reads is written again and reads back to the same bits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "game/interfaces/mission_records.h"
#include "src/core/memory/early_setup.h"

namespace {

bool SameBits(const oBitField& a, uint32_t aBits, const oBitField& b, uint32_t bBits) {
  if (aBits != bBits) return false;
  for (uint32_t i = 0; i < aBits; ++i) {
    const uint32_t bit = 1u << (i % 32);
    if ((a.Words()[i / 32] & bit) != (b.Words()[i / 32] & bit)) return false;
  }
  return true;
}

// Read, write, read again, write again: both writes give the same bits.
template <class Read, class Write>
void RoundTrip(oBitStream& in, Read read, Write write) {
  auto value = read(in);
  if (!value.first) return;
  oBitField once;
  oBitStream first(once, 0);
  write(first, value.second);
  oBitStream back(once.Words(), first.Position());
  auto again = read(back);
  if (!again.first || back.Position() != first.Position()) std::abort();
  oBitField twice;
  oBitStream second(twice, 0);
  write(second, again.second);
  if (!SameBits(once, first.Position(), twice, second.Position())) std::abort();
}

template <class T>
void ListRoundTrip(oBitStream& in) {
  RoundTrip(
      in,
      [](oBitStream& s) {
        std::vector<T> list(1);
        const bool ok = RemoteArgument<std::vector<T>>::Read(s, list);
        return std::make_pair(ok, list);
      },
      [](oBitStream& s, const std::vector<T>& list) { RemoteArgument<std::vector<T>>::Write(s, list); });
}

void OverrideRoundTrip(oBitStream& in, bool withExtra) {
  RoundTrip(
      in,
      [withExtra](oBitStream& s) {
        std::vector<MissionOverrideEntry> entries;
        const bool ok = ReadMissionOverrideEntries(s, entries, withExtra);
        return std::make_pair(ok, entries);
      },
      [withExtra](oBitStream& s, const std::vector<MissionOverrideEntry>& entries) {
        WriteMissionOverrideEntries(s, entries, withExtra);
      });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  std::vector<uint32_t> words(size / 4 + 1, 0);
  std::memcpy(words.data(), data + 1, size - 1);
  oBitStream in(words.data(), static_cast<uint32_t>((size - 1) * 8));
  switch (data[0] % 6) {
    case 0:
      ListRoundTrip<MissionTextParameter>(in);
      break;
    case 1:
      ListRoundTrip<MissionNamedFlag>(in);
      break;
    case 2:
      ListRoundTrip<MissionReplyEntry>(in);
      break;
    case 3:
      ListRoundTrip<MissionOffer>(in);
      break;
    case 4:
      OverrideRoundTrip(in, false);
      break;
    default:
      OverrideRoundTrip(in, true);
      break;
  }
  return 0;
}
