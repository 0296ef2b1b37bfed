// Localised string entries over arbitrary bytes: the reader must refuse a
// header whose characters do not fit without reading past the bytes, and a
// text it accepts must write back to an entry that reads as the same text.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/ui/ui_language_table.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();  // strings take the engine heap
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so reading one byte too far is caught.
  std::vector<uint8_t> bytes(data, data + size);
  oStringW text;
  if (!LanguageTable::ReadEntry(bytes.data(), bytes.size(), &text)) return 0;
  std::vector<uint8_t> written;
  if (!LanguageTable::AppendEntry(text.Text(), static_cast<size_t>(text.Length()), &written)) std::abort();
  oStringW again;
  if (!LanguageTable::ReadEntry(written.data(), written.size(), &again)) std::abort();
  if (again.Length() != text.Length()) std::abort();
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (again[static_cast<uint32_t>(i)] != text[static_cast<uint32_t>(i)]) std::abort();
  }
  return 0;
}
