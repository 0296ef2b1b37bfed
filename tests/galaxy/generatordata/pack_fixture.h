// Loads a pack built in memory by the stand-in writers, as the loaders see it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "src/core/resource/loaded_packed_file.h"
#include "tools/standin_generator_data/pack_writer.h"

inline void LoadPack(const RecordPackWriter& pack, LoadedPackedFile* file) {
  const std::vector<uint8_t> bytes = pack.Build();
  oStringA error;
  ASSERT_TRUE(file->LoadBytes(bytes.data(), bytes.size(), "fixture", &error)) << error.Text();
}
