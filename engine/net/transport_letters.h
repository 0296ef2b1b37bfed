// The transport's own letter classes, ids 0 to 7: SYNC, ACK, SEQ, FragR,
// FragU, ROUTE, MtuTest and MtuReply, with their names, the log
// descriptions of their bodies, their handlers (the SYNC handshake, the
// acknowledgements, sequence numbers, MTU probes and fragment reassembly)
// and the writers of the letters the transport queues. ROUTE's body and
// handler are RouteLetter's.
//
// Created with the transport and destroyed with it (game thread). Describe
// reads exactly the fields the writer wrote, through a LetterReader that
// stops at the datagram's end.
#pragma once

#include <vector>

#include "engine/net/letter.h"
#include "engine/net/letter_class.h"

namespace oNet2 {

class Machine;
class Transport;

class TransportLetterClass : public LetterClass {
 public:
  TransportLetterClass(Transport& transport, uint32_t id, LetterKind kind) : LetterClass(transport, id, kind) {}
  oStringA Name() const override;
  oStringA Describe(LetterReader& reader) override;
  void Handle(LetterReader& reader, bool parseOnly) override;
};

// The eight classes, entered in the transport's table.
std::vector<TransportLetterClass*> CreateTransportLetterClasses(Transport& transport);
void DestroyTransportLetterClass(TransportLetterClass* letterClass);

// The kind of each of the transport's ids.
LetterKind TransportLetterKind(uint32_t id);

// The SYNC for a machine (a pending notice goes out instead and disconnects
// the machine locally).
LetterRef WriteSyncLetter(Machine& machine);
// A probe of `size` bytes: the size, the filler count and the filler.
LetterRef WriteMtuTestLetter(Transport& transport, Machine* target, uint32_t size);
LetterRef WriteMtuReplyLetter(Transport& transport, Machine* target, uint32_t size);
// One fragment: part index, last flag, compressed flag, `count` bits of
// `bits` from `offset`, checksum and serial.
LetterRef WriteFragmentLetter(Transport& transport, Machine* target, bool reliable, uint32_t part, bool last,
                              bool compressed, const uint32_t* bits, uint32_t offset, uint32_t count, uint32_t crc,
                              uint32_t serial);

// One step of the handshake for a received SYNC.
void SyncStateMachine(Machine& machine, uint32_t n, uint32_t m, uint32_t width, float timeout, bool sentinels,
                      bool reports, const oStringA& name);

}  // namespace oNet2
