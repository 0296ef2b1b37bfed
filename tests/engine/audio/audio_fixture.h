// Fixture of the sound engine integration's tests: a temporary folder with
// the file system started, the resource arena up, and helpers that write
// bank images as auxiliary files and build bank info blocks in the arena.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/bank_loader.h"
#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/core/file/file_test_support.h"

namespace audio_test {

inline uint32_t H(const char* name) { return ssnd::HashName(name); }

// A bank with one event that plays a short tone, and one streamed sound
// (file id 7) when streamed is set.
inline std::vector<uint8_t> BankImage(const char* name, bool streamed = false) {
  ssnd::BankContent c;
  c.id = H(name);
  ssnd::BankSound s;
  s.id = H("beep");
  s.frames = 480;
  c.samples.assign(480, 1000);
  c.sounds.push_back(s);
  if (streamed) {
    ssnd::BankSound t;
    t.id = H("stream");
    t.flags = ssnd::kSoundStreamed;
    t.fileId = 7;
    t.frames = 100;
    c.sounds.push_back(t);
  }
  std::string event = std::string(name) + "_play";
  c.events.push_back({H(event.c_str()), 0, 1});
  c.actions.push_back({ssnd::kActionPlay, s.id, 0});
  return ssnd::WriteBank(c);
}

class AudioTest : public file_test::TempFolderTest {
 protected:
  void SetUp() override {
    file_test::TempFolderTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ssnd::log::Clear();
    ssnd::log::ClearFaults();
  }
  void TearDown() override {
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
    file_test::TempFolderTest::TearDown();
  }

  // An info block in the arena: header, table, then the three names.
  omWiseBankInfo* MakeInfo(const char* bank, uint32_t flags, int32_t poolIndex, uint32_t imageSize,
                           const std::string& bankFile, const std::string& mediaFile,
                           const std::vector<omWiseStreamedFileEntry>& table = {}) {
    const size_t size =
        sizeof(omWiseBankInfo) + table.size() * 12 + std::strlen(bank) + bankFile.size() + mediaFile.size() + 3;
    auto* bytes = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(size, 16));
    std::memset(bytes, 0xA5, size);
    auto* info = reinterpret_cast<omWiseBankInfo*>(bytes);
    info->imageSize = imageSize;
    info->flags = flags;
    info->poolIndex = poolIndex;
    info->streamedCount = static_cast<uint32_t>(table.size());
    uint8_t* p = bytes + sizeof(omWiseBankInfo);
    if (!table.empty()) std::memcpy(p, table.data(), table.size() * 12);
    p += table.size() * 12;
    for (const std::string& text : {std::string(bank), bankFile, mediaFile}) {
      std::memcpy(p, text.c_str(), text.size() + 1);
      p += text.size() + 1;
    }
    oStringA error;
    EXPECT_TRUE(info->SetAddresses(size, &error)) << error.Text();
    blocks_.push_back(bytes);
    return info;
  }

  // The file system's name of a file in the folder, with its bytes written.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(file_test::WritePlatformFile(Platform(name), std::string(bytes.begin(), bytes.end())));
    return Name(name).Text();
  }

  std::vector<void*> blocks_;
};

}  // namespace audio_test
