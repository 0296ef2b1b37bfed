// libFuzzer target for the short-id coding: the input is a program of
// operations on the short-id manager (ids read from the peer's letters,
// definitions and bare short ids; ids written to it in letters of every
// delivery class; announcements delivered; ids forgotten; updates; the
// peer's entries reset), after which every id the manager still numbers
// must be bound to one short id at most.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./short_id_fuzzer -max_total_time=60 -max_len=1024
#include "fuzz/replication_fuzz_world.h"

#include "engine/replication/short_id_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  oNetObjectContext& context = world.Context();
  ShortIdManager& ids = context.ShortIds();
  size_t at = 0;
  auto next = [&](uint32_t bytes) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < bytes && at < size; ++i) value |= static_cast<uint64_t>(data[at++]) << (8 * i);
    return value;
  };
  std::vector<ObjectId> written;
  while (at < size) {
    const uint32_t op = static_cast<uint32_t>(next(1)) % 6;
    const ObjectId id = 0x0000000200000000ull + (next(1) & 0x3F);
    switch (op) {
      case 0: {  // a letter from the peer: some ids, definitions or not
        const uint32_t bytes = static_cast<uint32_t>(next(1)) % 64;
        std::vector<uint32_t> words(bytes / 4 + 2, 0);
        for (uint32_t i = 0; i < bytes && at < size; ++i) reinterpret_cast<uint8_t*>(words.data())[i] = data[at++];
        oNet2::LetterReader reader(world.Transport(), words.data(), bytes * 8, nullptr, world.peer.Get(), oTime());
        ReplicationReader body(context, reader, nullptr);
        while (!body.HasError() && body.BitsLeft() >= 16) body.ReadId();
        break;
      }
      case 1: {  // ids to the peer in a letter of a delivery class
        const uint32_t kind = 11 + static_cast<uint32_t>(next(1)) % 19;
        ReplicationLetterType* type = context.Kind(kind);
        if (type == nullptr) break;
        ObjectLetterWriter writer(*type, world.peer);
        writer.WriteId(id);
        written.push_back(id);
        if ((next(1) & 1) != 0) {
          writer.Send(1.0f, 1.0f, 0);
        } else {
          writer.Refuse();
        }
        break;
      }
      case 2:
        ids.MarkKnown(id, world.peer);
        break;
      case 3:
        ids.ForgetObject(id);
        break;
      case 4:
        ids.Update();
        break;
      case 5:
        ids.ResetMachine(world.peer.GetIndex());
        break;
    }
  }
  ids.Update();
  // Every numbered id holds a short id that names it (or none at all).
  for (ObjectId id : written) {
    const uint16_t shortId = ids.ShortIdOf(id);
    if (shortId != 0 && ids.IsShortIdFree(shortId)) __builtin_trap();
  }
  return 0;
}
