/*
 * Enters letter classes in their transport's table and wraps their Describe and Handle in the
 * sentinel framing. Both framed methods read length, body and trailer in the same order, so a body
 * that reads all its bits leaves the reader at the letter's end.
 */
#include "engine/net/letter_class.h"

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"

namespace oNet2 {

const char* LetterKindName(LetterKind kind) {
  switch (kind) {
    case Reliable:
      return "Reliable";
    case Certain:
      return "Certain";
    case Ordered:
      return "Ordered";
    default:
      return "Unreliable";
  }
}

// For 5 classes c goes 2, 4, 8 and the width is 3; counts of 0 to 2 give 1. A 32-bit c would wrap
// to 0 above 2^31 classes and the loop would not end.
uint32_t LetterIdWidthFor(uint32_t classCount) {
  uint64_t c = 2;
  uint32_t w = 1;
  while (c < classCount) {
    c *= 2;
    ++w;
  }
  return w;
}

LetterClass::LetterClass(Transport& transport, uint32_t id, LetterKind kind)
    : transport_(&transport), id_(id), kind_(kind) {
  transport.RegisterLetterClass(this);
}

LetterClass::~LetterClass() { transport_->UnregisterLetterClass(this); }

bool LetterClass::Framed(const LetterReader& reader) const { return id_ != 0 && reader.SenderUsesSentinels(); }

oStringA LetterClass::DescribeFramed(LetterReader& reader) {
  const bool framed = Framed(reader);
  if (framed) reader.SetPendingWidth(kSentinelLengthBits).ReadUInt32();
  oStringA text = Describe(reader);
  if (framed) reader.SetPendingWidth(kSentinelTrailerBits).ReadUInt32();
  return text;
}

void LetterClass::HandleFramed(LetterReader& reader, bool parseOnly) {
  const bool framed = Framed(reader);
  if (framed) reader.SetPendingWidth(kSentinelLengthBits).ReadUInt32();
  Handle(reader, parseOnly);
  if (framed) reader.SetPendingWidth(kSentinelTrailerBits).ReadUInt32();
}

}  // namespace oNet2
