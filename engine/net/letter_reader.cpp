/*
 * Reads letters from a span of bits and turns stream failures into one kept error. An overrun
 * reaches Reserve, which calls FatalError; the first error is kept and, unless the reader is
 * quiet, goes to the transport with the sender's address. DescribeLetter uses the same reader, set
 * quiet, to turn a finished letter into log text.
 */
#include "engine/net/letter_reader.h"

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "src/core/serialisation/type_id.h"

namespace oNet2 {

LetterReader::LetterReader(Transport& transport, uint32_t* words, uint32_t sizeInBits, AddressLink* link,
                           Machine* machine, const oTime& arrival)
    : oBitStream(words, sizeInBits), transport_(transport), link_(link), machine_(machine), arrival_(arrival) {
  sentinels_ = machine != nullptr && machine->m_sentinels;
  context_.fixedLayout = false;
  context_.origin = machine;
}

// The handle, the context's origin and the sentinel setting all derive from the machine and must
// change together. A SetSenderUsesSentinels override has to come after this call, which replaces
// it.
void LetterReader::SetMachine(Machine* machine) {
  machine_ = MachineHandle(machine);
  context_.origin = machine;
  sentinels_ = machine != nullptr && machine->m_sentinels;
}

void* LetterReader::FindInterface(InterfaceId id) {
  if (id == InterfaceIdOf<IStreamErrorSink>()) return static_cast<IStreamErrorSink*>(this);
  if (id == InterfaceIdOf<MachineContext>()) return &context_;
  return oBitStream::FindInterface(id);
}

bool LetterReader::Reserve(uint32_t n) {
  FatalError(oStringA::FromFormat(
      "Reading a letter has overrun - attempted to read %u bits at %u when the end is at %u", n, position_, size_));
  return true;
}

Address LetterReader::SenderAddress() const {
  if (link_ != nullptr) return link_->address;
  Machine* machine = machine_.Get();
  return machine != nullptr ? machine->m_address : Address();
}

void LetterReader::FatalError(const oStringA& text) {
  if (error_) return;
  // Set ahead of the quiet check, so a quiet reader still answers HasError.
  error_ = true;
  errorText_ = text;
  if (quiet_) return;
  ++transport_.Counters().letRdBrk;
  transport_.ReportNetError(text, SenderAddress());
}

void LetterReader::NonFatalError(const oStringA& text) { transport_.LogAtLevel(0, text); }

oStringA DescribeLetter(Transport& transport, const Letter& letter, Machine* target) {
  LetterReader reader(transport, const_cast<uint32_t*>(letter.Words()), letter.SizeInBits(), nullptr, target, oTime());
  // The constructor took the target's setting, but a letter of our own is framed by our
  // configuration.
  reader.SetSenderUsesSentinels(transport.GetConfig().sentinelsEnabled);
  reader.SetQuiet(true);
  reader.SetOwnLetter(true);
  const uint32_t id = reader.SetPendingWidth(transport.LetterIdWidth()).ReadUInt32();
  LetterClass* letterClass = transport.GetLetterClass(id);
  if (letterClass == nullptr) return oStringA::FromFormat("?%u", id);
  return letterClass->DescribeFramed(reader);
}

}  // namespace oNet2
