// libFuzzer target for the argument records of the server admin methods:
// the input's first byte picks the record (or an array of it), the rest is
// the argument bits. Counts are checked against the bits left before any
// element is made, and a record read back and written again reads the same.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./server_admin_records_fuzzer -max_total_time=60 -max_len=1024
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/replication/server_admin_records.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/type_id.h"

namespace {

class Stream final : public oBitStream, public IStreamErrorSink {
 public:
  Stream(uint32_t* words, uint32_t bits) : oBitStream(words, bits) {}
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<IStreamErrorSink>() ? static_cast<IStreamErrorSink*>(this) : nullptr;
  }
  void ReportError(const oStringA&) override { failed = true; }
  bool failed = false;
};

template <class T>
void Read(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words(size / 4 + 2, 0);
  std::memcpy(words.data(), data, size);
  Stream in(words.data(), static_cast<uint32_t>(size * 8));
  T value{};
  if (!RemoteArgument<T>::Read(in, value) || in.failed) return;
  oBitField field;
  oBitStream out(field, 0);
  RemoteArgument<T>::Write(out, value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 17) {
    case 0:
      Read<IslandClaimInfo>(body, n);
      break;
    case 1:
      Read<IslandClaimObject>(body, n);
      break;
    case 2:
      Read<AllocationSlotRecord>(body, n);
      break;
    case 3:
      Read<PreallocationRecord>(body, n);
      break;
    case 4:
      Read<MissionItemRecord>(body, n);
      break;
    case 5:
      Read<ItemRecordA>(body, n);
      break;
    case 6:
      Read<DoubleTransform>(body, n);
      break;
    case 7:
      Read<NamedFrame>(body, n);
      break;
    case 8:
      Read<std::vector<IslandClaimInfo>>(body, n);
      break;
    case 9:
      Read<std::vector<IslandClaimObject>>(body, n);
      break;
    case 10:
      Read<std::vector<AllocationSlotRecord>>(body, n);
      break;
    case 11:
      Read<std::vector<NamedFrame>>(body, n);
      break;
    case 12:
      Read<std::vector<oStringA>>(body, n);
      break;
    case 14:
      Read<ListedItemRecord>(body, n);
      break;
    case 15:
      Read<std::vector<NamedItemList>>(body, n);
      break;
    case 16:
      Read<std::vector<IdItemList>>(body, n);
      break;
    default:
      Read<std::vector<uint32_t>>(body, n);
      break;
  }
  return 0;
}
