// libFuzzer target for the small readers of outside text: the hexadecimal
// decoders (checked against their encoders), the save-value key rule, and
// the text file line reader over a file holding the input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/file/file_system.h"
#include "src/core/file/line_reader.h"
#include "src/core/memory/early_setup.h"
#include "src/core/platform/native_file.h"
#include "src/core/startup/save_files.h"
#include "src/core/text/hex.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string gFolder;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(true);
  char folder[] = "/tmp/text_readers_fuzzer.XXXXXX";
  if (NativeMakeTemporaryDirectory(folder)) gFolder = folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const oStringA text = oStringA::FromCharsMax(bytes, static_cast<uint32_t>(size));

  // Hexadecimal: decoding never reads past the text; what decodes cleanly
  // encodes back to the same digits (upper case).
  const oByteBuffer decoded = HexToBytes(text);
  Check(decoded.Size() == static_cast<uint32_t>(text.Length()) / 2);
  oByteBuffer strict;
  const bool clean = HexDecodeBytes(text, strict);
  bool allDigits = text.Length() % 2 == 0;
  for (int32_t i = 0; allDigits && i < text.Length(); ++i) allDigits = IsHexDigit(text.Text()[i]);
  Check(clean == allDigits);
  if (clean) {
    const oStringA again = BytesToHex(strict);
    Check(again.Length() == text.Length());
    Check(strcasecmp(again.Text(), text.Text()) == 0);
  }
  (void)HexDecodeToString(text);

  // Save-value keys: one to sixteen of [a-z0-9_].
  bool valid = text.Length() >= 1 && text.Length() <= SaveRequestMap::kMaxKeyLength;
  for (int32_t i = 0; valid && i < text.Length(); ++i) {
    const char c = text.Text()[i];
    valid = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  }
  Check(SaveRequestMap::IsValidKey(text) == valid);

  // The line reader: no line holds a line end, and together the lines are
  // no longer than the file.
  if (!gFolder.empty()) {
    const std::string path = gFolder + "/lines.txt";
    const int fd = NativeFileOpen(path.c_str(), false, true, kNativeCreateAlways, false);
    if (fd >= 0) {
      const bool written = size == 0 || NativeFileWriteAt(fd, 0, data, size) == static_cast<int64_t>(size);
      NativeFileClose(fd);
      if (written) {
        TextFileLineReader reader(oStringA(("\\" + path.substr(1)).c_str()));
        oStringA line;
        uint64_t total = 0;
        uint32_t count = 0;
        while (reader.ReadLine(line)) {
          Check(std::memchr(line.Text(), '\n', static_cast<size_t>(line.Length())) == nullptr);
          total += static_cast<uint64_t>(line.Length()) + 1;
          Check(++count <= size + 1);
        }
        Check(total <= size + 1);
      }
    }
  }
  return 0;
}
