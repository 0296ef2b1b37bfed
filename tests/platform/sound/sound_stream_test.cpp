// The kit reading banks by name and streamed media by id through the
// program's resolver and deferred hook; the WAV output; the render thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "platform/sound/ssnd_stream.h"
#include "tests/platform/sound/sound_fixture.h"

namespace ssnd_test {
namespace {

using namespace ssnd;

// Files in memory; reads complete on a thread of their own, as deferred I/O does.
class MemoryFiles : public FileLocationResolver, public DeferredIOHook {
 public:
  // Keyed by full file name: loading bank "Streams" looks up "Streams.bnk". Open hands out
  // pointers to the vectors in these maps, so an entry must stay in place while its file is in
  // use.
  std::map<std::u16string, std::vector<uint8_t>> byName;
  std::map<FileId, std::vector<uint8_t>> byId;
  // One entry for each open by name: the codec id, with "?" in front when the file was not found.
  // Opens by id are not recorded.
  std::vector<std::string> opened;
  int closes = 0;

  int32_t Open(FileId id, OpenMode, const FileSystemFlags*, bool& syncOpen, FileDesc& out) override {
    auto it = byId.find(id);
    if (it == byId.end()) return kFail;
    syncOpen = true;
    return Fill(it->second, out);
  }
  int32_t Open(const char16_t* name, OpenMode, const FileSystemFlags* flags, bool& syncOpen, FileDesc& out) override {
    if (!flags) return kFail;
    auto it = byName.find(name);
    opened.push_back(std::string(it == byName.end() ? "?" : "") + std::to_string(flags->codecId));
    if (it == byName.end()) return kFileNotFound;
    syncOpen = true;
    return Fill(it->second, out);
  }
  int32_t Close(FileDesc&) override {
    ++closes;
    return kSuccess;
  }
  uint32_t GetBlockSize(FileDesc&) override { return 1; }
  void GetDeviceDesc(void*) override {}
  uint32_t GetDeviceData() override { return 0; }
  // Returns before the data is there; the callback on the detached thread finishes the transfer.
  // The thread holds the transfer by reference, so it must live until that callback.
  int32_t Read(FileDesc& desc, const Heuristics&, Transfer& transfer) override {
    auto* file = static_cast<std::vector<uint8_t>*>(desc.customParam);
    std::thread([file, &transfer] {
      // Limits the read to what the file still has: at position 9000 of 10000 bytes, a request for
      // 4096 becomes 1000. The test against the size comes first because the subtraction is
      // unsigned and would wrap past the end. A read with nothing left answers kFail.
      const uint64_t left = transfer.filePosition < file->size() ? file->size() - transfer.filePosition : 0;
      transfer.requestedSize = static_cast<uint32_t>(std::min<uint64_t>(transfer.requestedSize, left));
      std::memcpy(transfer.buffer, file->data() + transfer.filePosition, transfer.requestedSize);
      transfer.callback(&transfer, transfer.requestedSize ? kSuccess : kFail);
    }).detach();
    return kSuccess;
  }
  int32_t Write(FileDesc&, const Heuristics&, Transfer&) override { return kFail; }
  void Cancel(FileDesc&, Transfer&, bool&) override {}

 private:
  // Passes the vector itself as customParam, without ownership, and Read gets its file from there
  // alone. It therefore does not matter which MemoryFiles object opened the file.
  int32_t Fill(std::vector<uint8_t>& file, FileDesc& out) {
    out.fileSize = static_cast<int64_t>(file.size());
    out.customParam = &file;
    return kSuccess;
  }
};

class SoundStream : public SoundEngineTest {
 protected:
  void SetUp() override {
    // The base comes first because the pool made below needs the memory manager that it starts.
    SoundEngineTest::SetUp();
    ASSERT_TRUE(stream::CreateStreamManager(StreamManagerSettings{}));
    stream::SetFileLocationResolver(&files_);
    DeviceSettings device;
    ASSERT_NE(stream::CreateDevice(device, &files_), kInvalidDeviceId);
    pool_ = memory::CreatePool(nullptr, 4 << 20, 0, kPoolMalloc, 16);
  }
  void TearDown() override {
    // The stream manager goes before the engine and the memory manager, in the reverse of SetUp.
    stream::DestroyStreamManager();
    SoundEngineTest::TearDown();
  }
  MemoryFiles files_;
  PoolId pool_ = kInvalidPoolId;
};

// A bank whose one sound streams from file 9, 200 frames in.
BankContent StreamedBank() {
  BankContent c;
  c.id = H("Streams");
  BankSound s;
  s.id = H("streamed");
  s.flags = kSoundStreamed;
  s.fileId = 9;
  // In bytes: 200 frames of 16-bit mono. With the 4800 frames below, the sound ends at byte 10000,
  // exactly the end of the 5000-sample file the tests supply.
  s.dataOffset = 400;
  s.frames = 4800;
  c.sounds.push_back(s);
  AddEvent(c, "play_streamed", {{kActionPlay, s.id, 0}});
  return c;
}

TEST_F(SoundStream, BanksLoadByNameFromTheirPoolAndStreamedMediaByFileId) {
  const auto image = WriteBank(StreamedBank());
  files_.byName[u"Streams.bnk"] = image;
  const auto tone = Tone(1000, 0.5f, 5000);
  files_.byId[9].resize(tone.size() * 2);
  std::memcpy(files_.byId[9].data(), tone.data(), tone.size() * 2);

  BankId id = 0;
  ASSERT_EQ(engine::LoadBank("Streams", pool_, &id), kSuccess) << engine::LastError();
  EXPECT_EQ(id, H("Streams"));
  EXPECT_EQ(files_.opened, std::vector<std::string>{"0"});  // codec 0: a bank
  PoolStats stats;
  memory::GetPoolStats(pool_, &stats);
  // The image loaded by name is held in the caller's pool until the unload, after which the pool
  // must be empty again.
  EXPECT_GE(stats.used, image.size());

  ASSERT_NE(engine::PostEvent("play_streamed", kObject), kInvalidPlayingId);
  const auto s = Render(2);
  EXPECT_NEAR(Rms(s, 2, 0, 0, 2048), 0.25, 0.003);

  // Only 2048 of the 4800 frames have played, so the bank goes while its sound is still running.
  // There is no image pointer to pass, as the bank came from a file.
  ASSERT_EQ(engine::UnloadBank(id, nullptr), kSuccess);
  memory::GetPoolStats(pool_, &stats);
  EXPECT_EQ(stats.used, 0u);
}

TEST_F(SoundStream, APostStaysWhileItsMediaIsReadThoughTheMixerRunsMeanwhile) {
  // The media of a streamed sound is read outside the engine's lock: a block
  // the mixer renders meanwhile must not end the post for having no voice.
  class MixingFiles : public MemoryFiles {
   public:
    int32_t Open(FileId id, OpenMode mode, const FileSystemFlags* flags, bool& syncOpen, FileDesc& out) override {
      // Renders a block in the middle of the post, when the sound has been asked for but its media
      // is not yet open.
      if (id == 9) engine::RenderAudio();
      return MemoryFiles::Open(id, mode, flags, syncOpen, out);
    }
  } files;
  files.byName = files_.byName;
  // Only the resolver changes. Reads still go through the fixture's files_, the hook the device
  // was created with.
  stream::SetFileLocationResolver(&files);
  const auto tone = Tone(1000, 0.5f, 5000);
  files.byId[9].resize(tone.size() * 2);
  std::memcpy(files.byId[9].data(), tone.data(), tone.size() * 2);
  const auto image = WriteBank(StreamedBank());
  BankId id = 0;
  ASSERT_EQ(engine::LoadBank(image.data(), static_cast<uint32_t>(image.size()), &id), kSuccess);
  ASSERT_NE(engine::PostEvent("play_streamed", kObject), kInvalidPlayingId);
  const auto s = Render(2);
  // Three blocks: the one rendered inside Open and the two rendered here.
  ASSERT_GE(s.size(), 2u * 3 * 1024);
  EXPECT_NEAR(Rms(s, 2, 0, 1024, 3072), 0.25, 0.003);  // the blocks after the one rendered meanwhile
  EXPECT_EQ(engine::MaxVoices(), 1u);
  ASSERT_EQ(engine::UnloadBank(id, nullptr), kSuccess);
  // The local resolver is destroyed when the test returns, before TearDown runs, so the stream
  // manager must not be left pointing at it.
  stream::SetFileLocationResolver(&files_);
}

TEST_F(SoundStream, MissingFilesFullPoolsAndBadImagesFailTheLoad) {
  BankId id = 0;
  EXPECT_EQ(engine::LoadBank("Missing", pool_, &id), kFileNotFound);
  files_.byName[u"Streams.bnk"] = WriteBank(StreamedBank());
  // 64 bytes cannot hold the image, so the file is found but the load fails for lack of memory.
  const PoolId tiny = memory::CreatePool(nullptr, 64, 0, kPoolMalloc, 16);
  EXPECT_EQ(engine::LoadBank("Streams", tiny, &id), kInsufficientMemory);
  files_.byName[u"Broken.bnk"] = {'S', 'S', 'B', '1'};
  EXPECT_EQ(engine::LoadBank("Broken", pool_, &id), kFail);
  EXPECT_NE(engine::LastError().find("shorter than its header"), std::string::npos);
  PoolStats stats;
  memory::GetPoolStats(pool_, &stats);
  // The failed loads must leave nothing behind in the pool they were given.
  EXPECT_EQ(stats.used, 0u);
}

// Written by the bank thread and read by the test without a lock, so the test may look at it only
// after the load has finished.
struct BankAnswer {
  BankId bank = 0;
  int32_t result = 0;
  std::thread::id thread;
  bool done = false;
};

void OnBank(BankId bank, int32_t result, PoolId, void* cookie) {
  auto* answer = static_cast<BankAnswer*>(cookie);
  answer->bank = bank;
  answer->result = result;
  answer->thread = std::this_thread::get_id();
  answer->done = true;
}

TEST_F(SoundStream, AsynchronousLoadsAnswerFromTheBankThread) {
  files_.byName[u"Streams.bnk"] = WriteBank(StreamedBank());
  BankAnswer answer;
  BankId id = 0;
  // Success here means only that the load was queued; its result comes through OnBank.
  ASSERT_EQ(engine::LoadBank("Streams", OnBank, &answer, pool_, &id), kSuccess);
  // The answer is on this test's stack, so the load must also be over before the test returns.
  engine::Term();  // finishes the queued load first
  EXPECT_TRUE(answer.done);
  EXPECT_EQ(answer.result, kSuccess);
  EXPECT_EQ(answer.bank, H("Streams"));
  EXPECT_NE(answer.thread, std::this_thread::get_id());
}

TEST(SoundOutput, WavFilesHoldEveryRenderedFrame) {
  // The process id keeps runs at the same time from sharing a file.
  const std::string path = testing::TempDir() + "ssnd_output_test_" + std::to_string(getpid()) + ".wav";
  ASSERT_EQ(memory::Init(4), kSuccess);
  InitSettings init;
  init.output = "wav:" + path;
  init.manualRender = true;
  init.blockFrames = 256;
  ASSERT_EQ(engine::Init(init, PlatformSettings{}), kSuccess);
  for (int i = 0; i < 3; ++i) engine::RenderAudio();
  // Ends the output before the file is opened for reading, so that the sizes in the header can be
  // checked against the finished file.
  engine::Term();
  memory::Term();
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t header[44];
  ASSERT_EQ(std::fread(header, 1, 44, f), 44u);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  // Removed before the checks below, so a failed one leaves no file behind.
  std::remove(path.c_str());
  uint32_t riff, data, rate;
  std::memcpy(&riff, header + 4, 4);
  std::memcpy(&rate, header + 24, 4);
  std::memcpy(&data, header + 40, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "RIFF");
  EXPECT_EQ(rate, 48000u);
  // Three blocks of 256 frames, two channels, two bytes a sample: 3072 bytes. The RIFF size is
  // then 3108 and the file 3116 bytes long.
  EXPECT_EQ(data, 3u * 256 * 2 * 2);
  EXPECT_EQ(riff, 36 + data);
  EXPECT_EQ(size, static_cast<long>(44 + data));
}

TEST(SoundOutput, TheRenderThreadKeepsTheClockOnTheNullOutput) {
  ASSERT_EQ(memory::Init(4), kSuccess);
  InitSettings init;  // null output, render thread
  init.blockFrames = 480;
  ASSERT_EQ(engine::Init(init, PlatformSettings{}), kSuccess);
  // Five blocks of 480 frames are 50 ms of sound at 48 kHz. The long deadline only keeps a stalled
  // render thread from hanging the test; the check after the loop tells the two apart.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (engine::BlocksRendered() < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(engine::BlocksRendered(), 5u);
  engine::Term();
  memory::Term();
}

}  // namespace
}  // namespace ssnd_test
