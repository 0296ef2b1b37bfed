/*
 * Splits a file into lines by gathering text in the caller's string until it holds a newline.
 * ReadLine starts with the bytes kept in pending_, reads chunks only while no newline is found,
 * and puts what follows the line back into pending_ for the next call.
 */
#include "src/core/file/line_reader.h"

#include <cstring>

#include "src/core/file/buffered_file.h"

namespace {

// Index of the first "\n" in [from, length) of the text; -1 when none.
int32_t LineReaderFindNewline(const oStringA& text, uint32_t from) {
  const uint32_t length = static_cast<uint32_t>(text.Length());
  if (from >= length) return -1;
  const void* hit = std::memchr(text.Text() + from, '\n', length - from);
  return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(hit) - text.Text());
}

// Counted strings built from bytes, zero bytes included.
void LineReaderAssign(oStringA& text, const char* bytes, uint32_t n) {
  text = oStringA();
  if (n == 0 || !text.SetLength(n)) return;
  std::memcpy(text.Data(), bytes, n);
}

void LineReaderAppend(oStringA& text, const char* bytes, uint32_t n) {
  const uint32_t length = static_cast<uint32_t>(text.Length());
  if (n == 0 || !text.SetLength(length + n)) return;
  std::memcpy(text.Data() + length, bytes, n);
}

}  // namespace

TextFileLineReader::TextFileLineReader(const oStringA& path) {
  file_ = new oFile(path, kFileRead, nullptr, 0x10000);
  ownsFile_ = 1;
  pendingLength_ = 0;
  pending_[0] = 0;
}

TextFileLineReader::~TextFileLineReader() { ReleaseFile(); }

void TextFileLineReader::ReleaseFile() {
  if (file_ != nullptr && ownsFile_ != 0) delete file_;
  file_ = nullptr;
}

// Turns false once the end of the file is reached, even if pending_ still holds lines, so loop on
// ReadLine instead.
bool TextFileLineReader::IsOpen() const { return file_ != nullptr && file_->IsGood(); }

bool TextFileLineReader::ReadLine(oStringA& line) {
  LineReaderAssign(line, pending_, pendingLength_);
  pendingLength_ = 0;
  // Text before this index is known to hold no newline, so a long line is not scanned again after
  // each chunk.
  uint32_t searched = 0;
  for (;;) {
    const int32_t newline = LineReaderFindNewline(line, searched);
    if (newline >= 0) {
      const uint32_t at = static_cast<uint32_t>(newline);
      const uint32_t restStart = at + 1;
      uint32_t restLength = static_cast<uint32_t>(line.Length()) - restStart;
      // What follows the first line end comes from the last chunk, so it
      // always fits; the bound only guards the buffer.
      if (restLength > kChunkSize) restLength = kChunkSize;
      std::memcpy(pending_, line.Text() + restStart, restLength);
      pendingLength_ = restLength;
      // For "ab\r\ncd" the newline is at 3, "cd" goes to pending_ and end is 2. The rest must be
      // copied out before SetLength cuts it off.
      const uint32_t end = (at > 0 && line[at - 1] == '\r') ? at - 1 : at;
      line.SetLength(end);
      if (end == 0) line = oStringA();
      return true;
    }
    searched = static_cast<uint32_t>(line.Length());
    // A last line without a newline is returned here once; the next call starts empty and gives
    // false.
    if (file_ == nullptr || !file_->IsGood()) return !line.IsEmpty();
    char chunk[kChunkSize];
    const int64_t got = file_->Read(chunk, kChunkSize);
    // A short read, zero and negative included, counts as the end of the file. The bytes it did
    // bring are still appended and searched.
    if (got < static_cast<int64_t>(kChunkSize)) ReleaseFile();
    if (got > 0) LineReaderAppend(line, chunk, static_cast<uint32_t>(got));
  }
}
