// LetterClass: one kind of letter the transport carries, registered in its
// transport's table under its id (ids 0-7 are the transport's own, higher ids
// belong to the layers above). Also the letter kinds and the sequence status
// that decide how a received letter is delivered.
//
// Construct and destroy on the game thread while no datagram is being read;
// Name, Describe and Handle run on the game thread. Describe and Handle read
// from a LetterReader, which stops at the datagram's end and reports overruns,
// so a class never reads outside the datagram.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

namespace oNet2 {

class Transport;
class LetterReader;

enum LetterKind : uint32_t {
  Reliable = 0,
  Certain = 1,
  Ordered = 2,
  Unreliable = 3,
};

enum SequenceStatus : uint32_t {
  NoSequence = 0,
  OutOfOrder = 1,
  Duplicate = 2,
  InOrder = 3,
  Newest = 4,
};

const char* LetterKindName(LetterKind kind);

class LetterClass {
 public:
  static constexpr uint32_t kSentinelLengthBits = 22;
  static constexpr uint32_t kSentinelTrailerBits = 16;
  static constexpr uint32_t kSentinelTrailer = 0xFADE;

  // Grows the transport's table to hold the id and enters the class; an id
  // already taken is an error of the program (asserted).
  LetterClass(Transport& transport, uint32_t id, LetterKind kind);
  // Clears the class's slot.
  virtual ~LetterClass();
  LetterClass(const LetterClass&) = delete;
  LetterClass& operator=(const LetterClass&) = delete;

  virtual oStringA Name() const = 0;
  // Reads the body and answers a one-line text for the log.
  virtual oStringA Describe(LetterReader& reader) = 0;
  // Reads the body and acts on it; with parseOnly it only reads.
  virtual void Handle(LetterReader& reader, bool parseOnly) = 0;

  // Describe and Handle with the sentinel framing of the sending machine: a
  // 22-bit length before the body and a 16-bit trailer after it, read and not
  // acted on, for every id but 0.
  oStringA DescribeFramed(LetterReader& reader);
  void HandleFramed(LetterReader& reader, bool parseOnly);

  Transport& GetTransport() const { return *transport_; }
  uint32_t Id() const { return id_; }
  LetterKind Kind() const { return kind_; }

 private:
  bool Framed(const LetterReader& reader) const;

  Transport* transport_;
  uint32_t id_;
  LetterKind kind_;
};

// The layers above call a letter class a letter type.
using LetterType = LetterClass;

// The smallest w >= 1 with 2^w >= count.
uint32_t LetterIdWidthFor(uint32_t classCount);

}  // namespace oNet2
