// LetterReader: the bit reader over one received datagram (or one held or
// rebuilt letter), with the link and machine it came from, its arrival time,
// its sequence status and an error sink that keeps the first error.
//
// Lives on the game thread's stack for one datagram. Reads past the end
// never grow the stream: they report "Reading a letter has overrun ..." to
// the sink and yield zero bits. Once an error is kept every later letter of
// the datagram is refused.
#pragma once

#include <cstdint>

#include "engine/net/address_link.h"
#include "engine/net/letter.h"
#include "engine/net/letter_class.h"
#include "engine/net/machine_handle.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/bit_stream.h"

namespace oNet2 {

class Machine;
class Transport;

class LetterReader : public oBitStream, public IStreamErrorSink {
 public:
  // Reads `sizeInBits` bits of the caller's words (which must stay put).
  LetterReader(Transport& transport, uint32_t* words, uint32_t sizeInBits, AddressLink* link, Machine* machine,
               const oTime& arrival);
  ~LetterReader() override = default;

  void* FindInterface(InterfaceId id) override;
  // Never grows: reports the overrun and answers that the stream is full.
  bool Reserve(uint32_t n) override;
  void ReportError(const oStringA& message) override { FatalError(message); }

  // The first call keeps the text, counts a LetRdBrk and reports a NetError
  // for the sender; later calls do nothing.
  void FatalError(const oStringA& text);
  // Logged at level 0 only; the datagram goes on.
  void NonFatalError(const oStringA& text);

  bool HasError() const { return error_; }
  // A quiet reader (a copy for log texts) keeps its errors to itself.
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  const oStringA& ErrorText() const { return errorText_; }
  SequenceStatus GetSequenceStatus() const { return status_; }
  void SetSequenceStatus(SequenceStatus status) { status_ = status; }
  uint32_t SequenceNumber() const { return sequence_; }
  void SetSequenceNumber(uint32_t sequence) { sequence_ = sequence; }
  // For a held letter: the machine's count of Ordered letters handled when
  // it arrived (see Machine::m_orderedHandled), and whether its datagram
  // came after a later one.
  void SetOrderedMark(uint32_t mark, bool afterLater) {
    orderedMark_ = mark;
    hasOrderedMark_ = true;
    afterLater_ = afterLater;
  }
  bool HasOrderedMark() const { return hasOrderedMark_; }
  uint32_t OrderedMark() const { return orderedMark_; }
  bool ArrivedAfterLater() const { return afterLater_; }
  AddressLink* Link() const { return link_; }
  Machine* GetMachine() const { return machine_.Get(); }
  void SetMachine(Machine* machine);
  const oTime& Arrival() const { return arrival_; }
  Transport& GetTransport() const { return transport_; }
  // The sending machine frames its letters with sentinels (its announced
  // setting, unless overridden for letters of our own).
  bool SenderUsesSentinels() const { return sentinels_; }
  void SetSenderUsesSentinels(bool on) { sentinels_ = on; }
  void SetPosition(uint32_t position) { position_ = position; }
  // A letter of our own (for its log text): written with our id width.
  void SetOwnLetter(bool own) { ownLetter_ = own; }
  bool OwnLetter() const { return ownLetter_; }
  Address SenderAddress() const;

 private:
  Transport& transport_;
  AddressLink* link_;
  MachineHandle machine_;
  oTime arrival_;
  SequenceStatus status_ = NoSequence;
  uint32_t sequence_ = 0;
  uint32_t orderedMark_ = 0;
  bool hasOrderedMark_ = false;
  bool afterLater_ = false;
  bool error_ = false;
  bool sentinels_ = false;
  bool quiet_ = false;
  bool ownLetter_ = false;
  oStringA errorText_;
  MachineContext context_;
};

// The log text of a finished letter of our own (its id, then its class's
// description), or "?" + id when no class has the id.
oStringA DescribeLetter(Transport& transport, const Letter& letter, Machine* target);

}  // namespace oNet2
