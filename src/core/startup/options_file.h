// The options file: the options blob is the value "options011" of the save
// folder "Options" under the application's save directory.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class OptionsFile {
 public:
  static constexpr const char* kFolderName = "Options";
  static constexpr const char* kValueKey = "options011";
  // A blob larger than this is refused (real ones are a few kilobytes).
  static constexpr uint64_t kMaxBytes = 16u << 20;

  explicit OptionsFile(const oStringA& saveDirectory) : saveDirectory_(saveDirectory) {}

  // Reads the blob into out; false when it is missing, cannot be read or is
  // larger than kMaxBytes (then *error names the file and its size).
  bool Read(oArray<uint8_t>& out, oStringA* error = nullptr) const;
  // Replaces the blob (creating the folder when needed); false on failure.
  bool Write(const void* data, uint32_t size) const;

  const oStringA& SaveDirectory() const { return saveDirectory_; }

 private:
  oStringA saveDirectory_;
};
