// libFuzzer target for toggleable activity container definitions: the
// input is a "tac" resource's bytes whose definition records start with
// relocated slots to the launching activities' factories. The definition
// is read as Prepare reads it (the list checked against the readable
// bytes) and begun (every record checked against them, each activity's
// record against the data); the container is then started, run, stopped
// and destroyed without reading outside the bytes or crashing.
//
// Input: the first byte is the word count n (at most 96); then n little-
// endian words; then the bytes of the block's text. A word with its top bit
// set becomes a slot into the block itself (its low 9 bits, a byte offset,
// rounded down to a word); a word with only bit 30 of the top two set
// becomes a factory cell (its low bits pick FireStaticVFXActivity,
// FireBoneBoundVFXActivity, FireBoneThrownVFXActivity or a cell of no
// factory); any other word stays as it is.
#include <cstdint>
#include <cstring>

#include "engine/activities/activity_type.h"
#include "engine/objects/readiness_reporter.h"
#include "game/effects/fire_static_vfx_activity.h"
#include "game/effects/toggleable_activity_container.h"
#include "game/effects/vfx_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

constexpr uint32_t kMaxWords = 96;
// Zeros after the words and the text, so that a text that runs to the end
// stops there.
constexpr uint32_t kTextBytes = 256;
constexpr uint32_t kBlockBytes = kMaxWords * 4 + kTextBytes;

class NoServices final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId) const override { return nullptr; }
  using IActivityOwner::LookupInterface;
};

struct World {
  World() {
    FrameworkEarlySetUp();
    started = ResourceArena::Start(16) == ResourceArena::StartResult::kStarted && oSymbolTable::Acquire() != nullptr;
    if (!started) return;
    VfxModule::StartUp();
    block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBlockBytes + 16, 16));
    const char* const names[] = {FireStaticVFXActivity::kClassName, FireBoneBoundVFXActivity::kClassName,
                                 FireBoneThrownVFXActivity::kClassName};
    for (uint32_t i = 0; i < 3; ++i)
      cells[i] = ResourceArena::Get()->NewCellOffset(FindActivityFactory(ClassKeyOf(names[i])));
    cells[3] = ResourceArena::Get()->NewCellOffset(nullptr);
  }
  bool started = false;
  uint8_t* block = nullptr;
  uint32_t cells[4] = {};
  NoServices owner;
  SubscriberHub hub;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  if (!world.started || world.block == nullptr) return 0;
  std::memset(world.block, 0, kBlockBytes + 16);
  size_t at = 0;
  const uint32_t words = size > 0 ? (data[at++] % (kMaxWords + 1)) : 0;
  const uint32_t base = Ptr32<const uint8_t>(world.block).Offset();
  auto* out = reinterpret_cast<uint32_t*>(world.block);
  for (uint32_t i = 0; i < words && at + 4 <= size; ++i, at += 4) {
    uint32_t word;
    std::memcpy(&word, data + at, 4);
    if ((word & 0x80000000u) != 0) {
      word = base + ((word & 0x1FFu) % kBlockBytes & ~3u);
    } else if ((word & 0x40000000u) != 0) {
      word = world.cells[word % 4];
    }
    out[i] = word;
  }
  const size_t room = kBlockBytes - size_t{words} * 4;
  const size_t text = size - at < room ? size - at : room;
  if (text != 0) std::memcpy(world.block + size_t{words} * 4, data + at, text);

  const Ptr32<const uint32_t>* list = nullptr;
  uint32_t count = 0;
  if (!ToggleableActivityContainer::ReadDefinition(world.block, kBlockBytes, "Fuzz", &list, &count)) return 0;
  {
    ToggleableActivityContainer container(&world.owner, &world.hub, "Fuzz", oSymbol());
    container.Begin(list, count, world.block, kBlockBytes);
    float dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 2; ++frame) world.hub.Run(&dt);
    (void)container.DescribeWait();
    container.StartAll();
    for (int frame = 0; frame < 2; ++frame) world.hub.Run(&dt);
    container.StopAll();
    for (int frame = 0; frame < 4 && container.GetState() != UpdateListActivityContainer::kStopped; ++frame) {
      world.hub.Run(&dt);
    }
    (void)container.DescribeWait();
  }
  return 0;
}
