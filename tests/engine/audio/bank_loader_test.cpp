// The bank loader over a running sound engine: banks loaded by name and
// from memory, failed loads, unloads, the order requests start in, the
// synchronous modes, and what happens without an engine.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/audio/pool_registry.h"
#include "engine/audio/sound_engine.h"
#include "platform/sound/ssnd_engine.h"
#include "tests/engine/audio/audio_fixture.h"

namespace audio_test {
namespace {

// Guards the list below, because the hook can run on another thread while a test reads it.
std::mutex monitorLock;
std::vector<std::string> monitored;

// Writes one line per report as "name kind result state". In the tests kind 0 is a load and kind 1
// an unload, and result 55 marks a start.
void Monitor(const oSymbol& name, int32_t kind, int32_t result, int32_t state) {
  std::lock_guard guard(monitorLock);
  monitored.push_back(std::string(name.Text()) + " " + std::to_string(kind) + " " + std::to_string(result) + " " +
                      std::to_string(state));
}

// Returns a copy, so a test can walk the lines without the lock while further reports arrive.
std::vector<std::string> Monitored() {
  std::lock_guard guard(monitorLock);
  return monitored;
}

// Runs the loader against a started engine. Banks made with Bank() are kept in data_ until the
// engine has shut down, since the loader works with pointers to them.
class BankLoaderTest : public AudioTest {
 protected:
  void StartEngine(bool synchronous) {
    {
      std::lock_guard guard(monitorLock);
      // The list is global and would otherwise still hold the lines of the test before.
      monitored.clear();
    }
    omWiseSoundEngineSettings settings;
    settings.init.manualRender = true;
    settings.init.output = "memory";
    settings.monitorHook = Monitor;
    settings.synchronousBankLoads = synchronous;
    settings.synchronousBankUnloads = synchronous;
    auto* registry = new omWisePoolRegistry;
    settings.poolRegistry = registry;
    ASSERT_TRUE(omWiseSoundEngine::InitMemory(&settings, registry));
    omWisePoolSpec spec;
    spec.poolSize = 1 << 20;
    // The same pool index that Bank() gives each info block; without this pool a bank from memory
    // would have nowhere to go.
    spec.index = 1;
    ASSERT_TRUE(registry->CreatePool(spec, nullptr));
    omWiseSoundEngine::StartUp(&settings);
    loader_ = omWiseSoundEngine::BankLoader();
    ASSERT_NE(loader_, nullptr);
  }
  void TearDown() override {
    for (omWiseBankData* d : data_) {
      // The loader is null if StartEngine stopped at an assertion, and a bank without a record has
      // nothing to unregister.
      if (loader_ && d->record) loader_->UnregisterBank(d);
    }
    if (omWiseSoundEngine::StartCount() > 0) omWiseSoundEngine::ShutDown();
    // The bank data goes only after the shutdown, and the arena with the info blocks last, in the
    // base class.
    for (omWiseBankData* d : data_) delete d;
    AudioTest::TearDown();
  }
  // A bank loaded by name from "<name>.aux", or from memory (the image
  // copied where the resource layer would put it).
  omWiseBankData* Bank(const char* name, bool byName, const std::vector<uint8_t>& image) {
    uint32_t flags = byName ? static_cast<uint32_t>(kBankLoadByName) : 0u;
    if (byName) WriteFile(std::string(name) + ".aux", image);
    auto* data = new omWiseBankData{
        MakeInfo(name, flags, 1, static_cast<uint32_t>(image.size()), Name(std::string(name) + ".bnk").Text(), ""),
        nullptr};
    data_.push_back(data);
    EXPECT_NE(loader_->RegisterBank(data), nullptr);
    // Registration is what provides the memory, so the image can be copied only after it, and must
    // be there before a load is queued.
    if (!byName && data->record->memory) std::memcpy(data->record->memory, image.data(), image.size());
    return data;
  }
  // Polls every millisecond for up to 30 seconds and then reads the state once more for the
  // result. A state that is passed through between two polls is missed, so wait only for one that
  // lasts.
  static bool WaitState(omWiseBankRecord* record, int32_t state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (record->state.load() != state && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return record->state.load() == state;
  }
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  }

  omWiseBankLoader* loader_ = nullptr;
  std::vector<omWiseBankData*> data_;
};

TEST_F(BankLoaderTest, BanksLoadByNameAndFromMemoryAndUnloadToNothing) {
  StartEngine(false);
  struct Case {
    const char* name;
    bool byName;
  } cases[] = {{"Init", true}, {"Sfx", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omWiseBankData* data = Bank(c.name, c.byName, BankImage(c.name));
    omWiseBankRecord* record = data->record;
    EXPECT_EQ(record->state.load(), kBankMemoryBound);
    EXPECT_EQ(record->memory != nullptr, !c.byName);
    // An own reference keeps the record readable after the loader has dropped it; the Release at
    // the end of the round matches it.
    record->AddRef();
    loader_->QueueLoad(data);
    ASSERT_TRUE(WaitFor([&] { return record->loaded.load() == 1; }));
    EXPECT_EQ(record->state.load(), kBankLoaded);
    EXPECT_TRUE(ssnd::engine::IsBankLoaded(H(c.name)));
    // Unregistering a loaded bank also brings about its unload, which runs on its own here, so the
    // checks after it wait.
    loader_->UnregisterBank(data);
    ASSERT_TRUE(WaitState(record, kBankNoMemory));
    EXPECT_TRUE(WaitFor([&] { return !ssnd::engine::IsBankLoaded(H(c.name)); }));
    EXPECT_EQ(record->memory, nullptr);
    EXPECT_TRUE(WaitFor([&] { return loader_->RecordCount() == 0; }));
    record->Release();
  }
  const std::string name = "Init";
  EXPECT_EQ(Monitored()[0], "Init 0 55 3");  // starting the load
}

TEST_F(BankLoaderTest, AFailedLoadLeavesTheLookupsAndGivesItsMemoryBack) {
  StartEngine(false);
  std::vector<uint8_t> broken = BankImage("Broken");
  // Spoils the first byte of the image, so the engine refuses the bank although its size is right.
  broken[0] = 'X';
  omWiseBankData* data = Bank("Broken", false, broken);
  omWiseBankRecord* record = data->record;
  record->AddRef();
  loader_->QueueLoad(data);
  // A failed load sets loaded as well; the flag says that the request has ended, and the state
  // tells how.
  ASSERT_TRUE(WaitFor([&] { return record->loaded == 1 && record->state.load() == kBankNoMemory; }));
  EXPECT_FALSE(loader_->IsBankRegistered("Broken"));
  EXPECT_EQ(record->memory, nullptr);
  EXPECT_TRUE(WaitFor([&] { return loader_->RecordCount() == 0; }));
  // Unregistering it now queues nothing.
  const size_t before = Monitored().size();
  loader_->UnregisterBank(data);
  // A request queued by mistake would start on its own a little later, so it gets time to show up
  // before the count is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Monitored().size(), before);
  record->Release();
}

TEST_F(BankLoaderTest, SynchronousLoadsReturnOnlyOnceTheKitHasAnswered) {
  StartEngine(true);
  omWiseBankData* data = Bank("Init", true, BankImage("Init"));
  loader_->QueueLoad(data);
  // There is deliberately no wait here: in synchronous mode the state must be final when QueueLoad
  // returns.
  EXPECT_EQ(data->record->state.load(), kBankLoaded);
  EXPECT_TRUE(ssnd::engine::IsBankLoaded(H("Init")));
  // A second registration of the bank waits for the first to let its memory go.
  omWiseBankRecord* first = data->record;
  first->AddRef();
  loader_->UnregisterBank(data);  // returns once the kit has unloaded it
  EXPECT_FALSE(ssnd::engine::IsBankLoaded(H("Init")));
  omWiseBankData* again = Bank("Init", true, BankImage("Init"));
  // The first record, kept alive by the extra reference, must have let its memory go by the time
  // the second registration returns.
  EXPECT_EQ(first->state.load(), kBankNoMemory);
  EXPECT_EQ(again->record->state.load(), kBankMemoryBound);
  first->Release();
}

TEST_F(BankLoaderTest, RequestsStartInPushOrderOneAtATimePerBank) {
  StartEngine(false);
  omWiseBankData* a = Bank("Alpha", true, BankImage("Alpha"));
  omWiseBankData* b = Bank("Beta", true, BankImage("Beta"));
  omWiseBankRecord* ra = a->record;
  omWiseBankRecord* rb = b->record;
  ra->AddRef();
  rb->AddRef();
  loader_->QueueLoad(a);
  loader_->QueueLoad(b);
  // Beta's load was pushed before this unload, so it has to start first even though the unload
  // concerns the earlier bank.
  loader_->QueueUnload(a);  // waits for Alpha's load
  ASSERT_TRUE(WaitState(rb, kBankLoaded));
  ASSERT_TRUE(WaitState(ra, kBankNoMemory));
  const auto lines = Monitored();
  // Starts (result 55) in push order; Alpha's unload starts only after its load ended.
  std::vector<std::string> starts;
  // Both positions begin as "not found". If the end of Alpha's load is missing, its position stays
  // at the size of the list and the final comparison fails.
  size_t alphaLoadEnd = lines.size(), alphaUnloadStart = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(" 55 ") != std::string::npos) starts.push_back(lines[i]);
    if (lines[i] == "Alpha 0 1 4") alphaLoadEnd = i;
    if (lines[i] == "Alpha 1 55 2") alphaUnloadStart = i;
  }
  // Asserted, not just expected, because the next lines index the first three entries.
  ASSERT_GE(starts.size(), 3u);
  EXPECT_EQ(starts[0], "Alpha 0 55 3");
  EXPECT_EQ(starts[1], "Beta 0 55 3");
  EXPECT_EQ(starts[2], "Alpha 1 55 2");
  EXPECT_LT(alphaLoadEnd, alphaUnloadStart);
  ra->Release();
  rb->Release();
}

TEST_F(BankLoaderTest, ABankUnregisteredBeforeItsLoadWasAskedForLetsItsMemoryGo) {
  StartEngine(false);
  omWiseBankData* data = Bank("Sfx", false, BankImage("Sfx"));
  omWiseBankRecord* record = data->record;
  ASSERT_EQ(record->state.load(), kBankMemoryBound);
  record->AddRef();
  loader_->UnregisterBank(data);
  // Checked without waiting although the engine runs asynchronously: no load was requested, so
  // there is no engine request to wait for and the memory goes within the call.
  EXPECT_EQ(record->state.load(), kBankNoMemory);
  EXPECT_EQ(record->memory, nullptr);
  EXPECT_EQ(loader_->RecordCount(), 0u);
  record->Release();
  // A later registration of the same bank does not wait.
  omWiseBankData* again = Bank("Sfx", false, BankImage("Sfx"));
  EXPECT_EQ(again->record->state.load(), kBankMemoryBound);
}

// Uses the plain audio fixture, so no engine is started, and the loader is built directly with a
// null first argument. No bank file is written either, as the request has to fail before one would
// be read.
TEST_F(AudioTest, WithoutASoundEngineRequestsFailAtOnceAndTheLoaderStops) {
  omWiseSoundEngineSettings settings;
  settings.synchronousBankLoads = 1;
  omWiseBankLoader loader(nullptr, &settings);
  omWiseBankData data{MakeInfo("Init", kBankLoadByName, 1, 10, "Init.bnk", ""), nullptr};
  ASSERT_NE(loader.RegisterBank(&data), nullptr);
  omWiseBankRecord* record = data.record;
  record->AddRef();
  loader.QueueLoad(&data);  // blocking: returns at once
  EXPECT_EQ(record->state.load(), kBankNoMemory);
  EXPECT_EQ(record->loaded.load(), 1u);  // a resource waiting on the bank goes on
  loader.UnregisterBank(&data);
  loader.Stop();
  record->Release();
}

}  // namespace
}  // namespace audio_test
