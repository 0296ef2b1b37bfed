// A block of the resource arena that tests lay packed graph records into by
// arena offset, as the loader would leave them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/motiongraph/motion_graph_data.h"
#include "src/core/memory/resource_arena.h"

// A bump allocator over one arena allocation: Alloc hands out rising offsets, and the destructor
// frees the whole block at once. Offsets count from the arena's base, not from the block, so they
// can go straight into Ptr32 slots. The arena must be running for the block's whole life.
class GraphBlock {
 public:
  explicit GraphBlock(uint32_t bytes = 8192) : size_(bytes) {
    memory_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes, 16));
    // Alloc does no clearing of its own, so this is what makes its records start as zero.
    std::memset(memory_, 0, bytes);
    start_ = ResourceArena::Get()->OffsetOf(memory_);
  }
  ~GraphBlock() { ResourceArena::Get()->Free(memory_); }
  GraphBlock(const GraphBlock&) = delete;
  GraphBlock& operator=(const GraphBlock&) = delete;

  // A zeroed record of bytes, 4-aligned: its arena offset.
  uint32_t Alloc(uint32_t bytes) {
    // Rounds up to a multiple of four: after a 6-byte text used_ goes from 6 to (6 + 3) & ~3 = 8.
    // The address is aligned too, as the block itself was asked for at 16.
    used_ = (used_ + 3u) & ~3u;
    const uint32_t offset = start_ + used_;
    used_ += bytes;
    // An exact fit passes. A failure is recorded but the offset is still returned, so size the
    // block for the whole graph.
    EXPECT_LE(used_, size_);
    return offset;
  }
  template <class T>
  T* At(uint32_t offset) {
    return reinterpret_cast<T*>(Base() + offset);
  }
  template <class T>
  uint32_t New() {
    // No constructor runs: the record is plain zero bytes, so default member initialisers of T do
    // not apply.
    return Alloc(sizeof(T));
  }
  uint32_t Text(const char* text) {
    const uint32_t offset = Alloc(static_cast<uint32_t>(std::strlen(text)) + 1);
    std::memcpy(Base() + offset, text, std::strlen(text) + 1);
    return offset;
  }
  // A table of 4-byte slots holding the offsets.
  uint32_t Table(std::initializer_list<uint32_t> offsets) {
    const uint32_t table = Alloc(static_cast<uint32_t>(offsets.size()) * 4);
    uint32_t i = 0;
    for (uint32_t offset : offsets) std::memcpy(Base() + table + 4 * i++, &offset, 4);
    return table;
  }
  void Word(uint32_t offset, uint32_t value) { std::memcpy(Base() + offset, &value, 4); }

  uint8_t* Base() const { return reinterpret_cast<uint8_t*>(ResourceArena::Get()->Base()); }
  uint32_t Start() const { return start_; }
  uint32_t Size() const { return size_; }
  uint32_t Used() const { return used_; }

 private:
  uint8_t* memory_ = nullptr;
  uint32_t start_ = 0;
  uint32_t size_ = 0;
  uint32_t used_ = 0;
};

// The packed code of y (a multiple of 1/64).
inline uint16_t PackedCode(float y) { return static_cast<uint16_t>((y + 256.0f) * 64.0f); }

template <class T>
Ptr32<T> Slot(uint32_t offset) {
  return Ptr32<T>::FromOffset(offset);
}

// Starts a small arena for each test.
class ArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  // Blocks must be gone by now, since their destructor goes back to the arena.
  void TearDown() override { ResourceArena::Stop(); }
};

#include <string>
#include <utility>
#include <vector>

// Lays out states, activity definitions, transitions and requests of a test
// graph.
class GraphMaker {
 public:
  // Keeps a reference, so the block must outlive the maker.
  explicit GraphMaker(GraphBlock& block) : b(block) {}

  uint32_t Activity(const char* name, const char* type = "RecordingActivity") {
    const uint32_t def = b.New<ActivityDefinition>();
    b.At<ActivityDefinition>(def)->typeName = Slot<const char>(b.Text(type));
    b.At<ActivityDefinition>(def)->displayName = Slot<const char>(b.Text(name));
    return def;
  }
  uint32_t Table(const std::vector<uint32_t>& offsets) {
    // One slot more than needed stays zero, so an empty list still gets memory of its own: three
    // offsets take 16 bytes, none take 4.
    const uint32_t table = b.Alloc(static_cast<uint32_t>(offsets.size()) * 4 + 4);
    for (size_t i = 0; i < offsets.size(); ++i) b.Word(table + 4 * static_cast<uint32_t>(i), offsets[i]);
    return table;
  }
  uint32_t State(const std::vector<uint32_t>& activities) {
    // The entries stay zero until Entries is called, which lets two states name each other as
    // destinations.
    const uint32_t state = b.New<MotionGraphStateData>();
    b.At<MotionGraphStateData>(state)->activityCount = static_cast<uint32_t>(activities.size());
    b.At<MotionGraphStateData>(state)->activities = Slot<Ptr32<ActivityDefinition>>(Table(activities));
    // Creation order is the order of Graph's state table.
    states.push_back(state);
    return state;
  }
  uint32_t Transition(float duration = -1.0f) {
    const uint32_t def = b.New<MotionGraphTransitionDef>();
    b.At<MotionGraphTransitionDef>(def)->duration = duration;
    return def;
  }
  MotionGraphTransitionDef* T(uint32_t def) { return b.At<MotionGraphTransitionDef>(def); }
  // The state's entries: {definition, destinations}.
  void Entries(uint32_t state, const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& entries) {
    // The entries must lie side by side, as the state holds one pointer and a count. Reserving
    // them in one piece first keeps the destination tables made in the loop out of the array.
    const uint32_t array = b.Alloc(static_cast<uint32_t>(entries.size() * sizeof(MotionGraphTransitionEntry)));
    for (size_t i = 0; i < entries.size(); ++i) {
      auto* entry =
          b.At<MotionGraphTransitionEntry>(array + static_cast<uint32_t>(i * sizeof(MotionGraphTransitionEntry)));
      entry->definition = Slot<MotionGraphTransitionDef>(entries[i].first);
      entry->destinationCount = static_cast<uint32_t>(entries[i].second.size());
      entry->destinations = Slot<Ptr32<MotionGraphStateData>>(Table(entries[i].second));
    }
    // A second call for the same state replaces its entries.
    b.At<MotionGraphStateData>(state)->entryCount = static_cast<uint32_t>(entries.size());
    b.At<MotionGraphStateData>(state)->entries = Slot<MotionGraphTransitionEntry>(array);
  }
  uint32_t Request(const std::vector<uint32_t>& sources, const std::vector<uint32_t>& products, const char* name) {
    const uint32_t request = b.New<MotionGraphTransitionRequestData>();
    // This pointer stays good across the Table and Text calls below, because the block never
    // moves.
    auto* r = b.At<MotionGraphTransitionRequestData>(request);
    r->sourceCount = static_cast<uint32_t>(sources.size());
    r->productCount = static_cast<uint32_t>(products.size());
    r->sources = Slot<Ptr32<ActivityDefinition>>(Table(sources));
    r->products = Slot<Ptr32<ActivityDefinition>>(Table(products));
    r->typeName = Slot<const char>(b.Text(name));
    return request;
  }
  // Lists the requests on the activity definition.
  void ActivityRequests(uint32_t activity, const std::vector<uint32_t>& requests) {
    b.At<ActivityDefinition>(activity)->requestCount = static_cast<uint32_t>(requests.size());
    b.At<ActivityDefinition>(activity)->requests = Slot<Ptr32<MotionGraphTransitionRequestData>>(Table(requests));
  }
  void TransitionRequests(uint32_t def, const std::vector<uint32_t>& requests) {
    // The count is narrowed to 16 bits here, while an activity's count has 32.
    T(def)->requestCount = static_cast<uint16_t>(requests.size());
    T(def)->requests = Slot<Ptr32<MotionGraphTransitionRequestData>>(Table(requests));
  }
  // The graph record over every state made so far.
  uint32_t Graph(uint32_t defaultTransition = 0) {
    // States made after this call are not in the graph's table, so call it last.
    const uint32_t graph = b.New<MotionGraphData>();
    b.At<MotionGraphData>(graph)->stateCount = static_cast<uint32_t>(states.size());
    b.At<MotionGraphData>(graph)->states = Slot<Ptr32<MotionGraphStateData>>(Table(states));
    b.At<MotionGraphData>(graph)->defaultTransition = Slot<MotionGraphTransitionDef>(defaultTransition);
    return graph;
  }

  template <class T>
  const T* P(uint32_t offset) {
    // The same offset gives the same address, so tests can compare these pointers with the states
    // a runtime reports.
    return b.At<const T>(offset);
  }
  const MotionGraphStateData* S(uint32_t offset) { return P<MotionGraphStateData>(offset); }
  const ActivityDefinition* A(uint32_t offset) { return P<ActivityDefinition>(offset); }

  GraphBlock& b;
  std::vector<uint32_t> states;
};
