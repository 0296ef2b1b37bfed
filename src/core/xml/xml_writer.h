// Output of the XML writer: sinks that take the written bytes, and the
// element writer itself.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class oFile;
class XmlElement;

class XmlSink {
 public:
  virtual ~XmlSink() = default;
  virtual void Write(const char* bytes, uint32_t length) = 0;
};

// Appends to a string.
class XmlStringSink : public XmlSink {
 public:
  explicit XmlStringSink(oStringA& out) : out_(out) {}
  void Write(const char* bytes, uint32_t length) override { out_.AppendChars(bytes, length); }

 private:
  oStringA& out_;
};

// Gathers bytes in a 65,536-byte buffer and writes it to the file whenever it
// is full and once more at Finish. After a short write (or with a file that
// was absent or not good at the start) nothing more is written and Ok is
// false.
class XmlFileSink : public XmlSink {
 public:
  static constexpr uint32_t kBufferBytes = 65536;

  explicit XmlFileSink(oFile* file);
  void Write(const char* bytes, uint32_t length) override;
  // Writes what is buffered; answers Ok.
  bool Finish();
  bool Ok() const { return ok_; }

 private:
  void FlushBuffer();

  oArray<char> buffer_;  // capacity kBufferBytes; used_ bytes waiting
  uint32_t used_ = 0;
  oFile* file_;
  bool ok_;
};

// Writes an element and everything below it at depth (no declaration).
void XmlWriteElement(XmlSink& sink, const XmlElement& element, uint32_t depth, uint32_t flags);
// Writes bytes escaped as in attribute values: LF, CR, '"', '&', '\'', '<'
// and '>' become character references or entities; runs without such bytes
// go to the sink as they are.
void XmlWriteEscaped(XmlSink& sink, const char* bytes, uint32_t length);
