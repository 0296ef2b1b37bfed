// The transport's own letter classes, ids 0 to 7: SYNC, ACK, SEQ, FragR,
// FragU, ROUTE, MtuTest and MtuReply, with their names and the log
// descriptions of their bodies. Their handlers join with the reliable link
// and the route exchange; until then a handler reads the body and leaves it.
//
// Created with the transport and destroyed with it (game thread). Describe
// reads exactly the fields the writer wrote, through a LetterReader that
// stops at the datagram's end.
#pragma once

#include <vector>

#include "engine/net/letter_class.h"

namespace oNet2 {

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

}  // namespace oNet2
