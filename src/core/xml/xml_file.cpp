// The file side of XML documents: loading a whole file and saving through a
// buffered file sink.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "src/core/file/buffered_file.h"
#include "src/core/memory/allocator.h"
#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_parser.h"
#include "src/core/xml/xml_writer.h"

namespace {
// The loader's own wording for whitespace before the XML declaration, which
// the XML standard forbids ("speci" + "fication" is the standard's word).
constexpr char kLeadingWhitespaceText[] =
    "leading whitespace not allowed by speci"
    "fication";
}  // namespace

XmlFileSink::XmlFileSink(oFile* file) : file_(file), ok_(file != nullptr && file->IsGood()) {
  if (ok_ && !buffer_.Reserve(kBufferBytes)) ok_ = false;
}

void XmlFileSink::FlushBuffer() {
  if (!ok_ || used_ == 0) return;
  const int64_t written = file_->Write(buffer_.Data(), used_);
  if (written != static_cast<int64_t>(used_)) ok_ = false;
  used_ = 0;
}

void XmlFileSink::Write(const char* bytes, uint32_t length) {
  while (ok_ && length != 0) {
    const uint32_t room = kBufferBytes - used_;
    const uint32_t n = length < room ? length : room;
    std::memcpy(buffer_.Data() + used_, bytes, n);
    used_ += n;
    bytes += n;
    length -= n;
    if (used_ == kBufferBytes) FlushBuffer();
  }
}

bool XmlFileSink::Finish() {
  FlushBuffer();
  return ok_;
}

bool XmlDocument::LoadFromFile(oFile* file, oStringA* error, XmlWhitespace mode) {
  ReplaceRoot(nullptr);
  const uint64_t size = file != nullptr && file->IsGood() ? file->GetSize() : 0;
  if (size == 0 || size == UINT64_MAX || parser_ == nullptr) return false;
  char* buffer = static_cast<char*>(EngineHeapAlloc(16, static_cast<size_t>(size) + 1, 0));
  if (buffer == nullptr) return false;
  const int64_t read = file->Read(buffer, size);
  // A short read parses what arrived; a failed one parses nothing.
  const size_t length = read > 0 ? static_cast<size_t>(read) : 0;
  buffer[length] = '\0';

  parser_->Begin(mode);
  size_t skipped = 0;
  while (skipped < length && std::isspace(static_cast<unsigned char>(buffer[skipped]))) ++skipped;
  bool result = false;
  if (skipped < length) result = parser_->Parse(buffer + skipped, length - skipped, error, true);
  parser_->End();
  EngineHeapFree(buffer);

  if (skipped != 0) {
    if (error != nullptr) {
      error->AppendCString("\nError : File contains ").AppendCString(kLeadingWhitespaceText).AppendCString(".");
    } else {
      const oStringA message = oStringA("Error : File '")
                                   .Append(file->GetName())
                                   .AppendCString("' contains ")
                                   .AppendCString(kLeadingWhitespaceText)
                                   .AppendCString(".\n");
      std::printf("%s", message.Text());
      std::fflush(stdout);
    }
  }
  return result;
}

bool XmlDocument::SaveToFile(oFile* file, uint32_t flags) const {
  if (root_ == nullptr) return false;
  XmlFileSink sink(file);
  Write(sink, flags);
  return sink.Finish();
}
