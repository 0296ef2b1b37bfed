// The scenario steps on named objects, over a recording director.
#include "game/devtools/scenario_object_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/devtools/scenario_director.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

namespace scenario_object_commands_test {

// Keeps the names passed to KillObject in the order of the calls. Everything else does nothing or
// answers empty.
class RecordingDirector final : public IScenarioDirector {
 public:
  void SetObject(const oStringA&, const GameObjectHandle&) override {}
  void KillObject(const oStringA& name) override { killed.emplace_back(name.Text()); }
  GameObjectHandle FindObject(const oStringA&) const override { return GameObjectHandle(); }
  void AddPlayingAnimation() override {}
  void RemovePlayingAnimation() override {}
  bool IsScenarioKilled() const override { return false; }
  int32_t GetPlayingAnimationCount() const override { return 0; }
  void SetAnimation(const oStringA&, omAnimSource*) override {}
  void RemoveAnimation(const oStringA&) override {}
  omAnimSource* FindAnimation(const oStringA&) const override { return nullptr; }
  std::vector<std::string> killed;
};

// Leaves director null until a test sets it, so a fresh owner stands for one that has no director.
class DirectorOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IScenarioDirector>() ? static_cast<IScenarioDirector*>(director) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  RecordingDirector* director = nullptr;
};

// A block laid out in the arena: three words, then the name table and its
// texts.
class ScenarioObjectCommands : public testing::Test {
 protected:
  static constexpr size_t kBytes = 512;
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    ASSERT_NE(data_, nullptr);
    std::memset(data_, 0, kBytes);
    // The offset of the next free byte. It starts at 12, past the three words, and Table and Text
    // move it on; neither checks it against kBytes, so a test must keep its data within the block.
    used_ = 3 * 4;
    owner_.director = &director_;
  }
  void TearDown() override {
    ResourceArena::Get()->Free(data_);
    ResourceArena::Stop();
  }
  uint32_t* Words() { return reinterpret_cast<uint32_t*>(data_); }
  template <class T>
  static uint32_t SlotOf(T* at) {
    // Copies the pointer's stored bits unchanged, so the word in the block is just what a Ptr32 at
    // that place would hold.
    const Ptr32<T> slot(at);
    uint32_t word = 0;
    std::memcpy(&word, &slot, sizeof word);
    return word;
  }
  uint32_t* Table(uint32_t count) {
    // A text may end at any byte, so the offset is rounded up to a multiple of 4: 12 stays 12, 18
    // becomes 20.
    used_ = (used_ + 3) & ~size_t{3};
    auto* table = reinterpret_cast<uint32_t*>(data_ + used_);
    used_ += count * 4;
    return table;
  }
  uint32_t Text(const char* text) {
    char* at = reinterpret_cast<char*>(data_ + used_);
    std::memcpy(at, text, std::strlen(text) + 1);
    // The terminator counts too: after a table of two at byte 12, "Wingman" takes bytes 20 to 27
    // and "Leader" starts at 28.
    used_ += std::strlen(text) + 1;
    return SlotOf(at);
  }

  RecordingDirector director_;
  DirectorOwner owner_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

TEST_F(ScenarioObjectCommands, KillKillsNothingWhileItRunsAndEveryNameInOrderWhenItStops) {
  uint32_t* table = Table(2);
  table[0] = Text("Wingman");
  table[1] = Text("Leader");
  Words()[1] = SlotOf(table);
  Words()[2] = 2;
  // The length is given in words: 512 bytes make 128.
  dbgKillScenarioObject kill(&owner_, Words(), static_cast<uint32_t>(kBytes / 4));
  ReadinessReporter reporter(true);
  EXPECT_TRUE(kill.IsReadyToStart(reporter));
  kill.Start();
  EXPECT_FALSE(kill.IsBlocking());
  // Checked between Start and Stop, because a kill made on starting would give the same list at
  // the end.
  EXPECT_TRUE(director_.killed.empty());
  kill.OnStopping();
  kill.Stop();
  EXPECT_EQ(director_.killed, (std::vector<std::string>{"Wingman", "Leader"}));
}

TEST_F(ScenarioObjectCommands, KillSkipsNamesOutsideItsDataAndWorksWithoutADirector) {
  uint32_t* table = Table(3);
  table[0] = Text("Wingman");
  table[1] = 0;                                                   // no name
  // 64 bytes beyond the end of the block, so the name must be turned down by its address alone,
  // without being read.
  table[2] = SlotOf(data_) + static_cast<uint32_t>(kBytes) + 64;  // past the block
  Words()[1] = SlotOf(table);
  Words()[2] = 3;
  {
    dbgKillScenarioObject kill(&owner_, Words(), static_cast<uint32_t>(kBytes / 4));
    // One bad entry does not spoil the table: of three, only the first is kept.
    EXPECT_EQ(kill.Names().size(), 1u);
    kill.Stop();
    EXPECT_EQ(director_.killed, (std::vector<std::string>{"Wingman"}));
  }
  {
    // A count that runs the table out of the block reads no names.
    Words()[2] = 1000;
    dbgKillScenarioObject kill(&owner_, Words(), static_cast<uint32_t>(kBytes / 4));
    EXPECT_TRUE(kill.Names().empty());
  }
  {
    DirectorOwner alone;
    // Back to a count that fits, so there is one good name to kill and only the director is
    // missing.
    Words()[2] = 1;
    dbgKillScenarioObject kill(&alone, Words(), static_cast<uint32_t>(kBytes / 4));
    kill.Stop();
    // Still the one kill from the first step; this Stop added none.
    EXPECT_EQ(director_.killed.size(), 1u);
  }
}

}  // namespace scenario_object_commands_test
