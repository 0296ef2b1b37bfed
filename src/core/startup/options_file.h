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

  explicit OptionsFile(const oStringA& saveDirectory) : saveDirectory_(saveDirectory) {}

  // Reads the blob into out; false when it is missing or cannot be read.
  bool Read(oArray<uint8_t>& out) const;
  // Replaces the blob (creating the folder when needed); false on failure.
  bool Write(const void* data, uint32_t size) const;

  const oStringA& SaveDirectory() const { return saveDirectory_; }

 private:
  oStringA saveDirectory_;
};
