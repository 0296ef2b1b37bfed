// RouteLetter: the ROUTE transport letter (id 5, Certain) that publishes a
// machine's route (LAN, public and relay addresses, NAT type, port-mapping
// flags, MTU) to the server machine, and asks the server for another
// machine's route.
//
// Game thread only. The handler reads every field through the datagram's
// letter reader (reads past the end yield zeros and mark the reader), takes
// NAT types outside 0..8 as 1, and ignores routes about machines the
// transport does not know, with a log line.
#pragma once

#include <cstdint>

#include "engine/net/letter.h"

namespace oNet2 {

class LetterReader;
class Machine;
class Transport;

constexpr uint32_t kRouteLetterId = 5;

struct RouteLetter {
  // A request (ask for the subject's route) or an update (the subject's
  // route record and MTU) addressed to `addressee`.
  static LetterRef Write(Transport& transport, Machine* addressee, bool request, const Machine& subject);
  static oStringA Describe(LetterReader& reader, const oStringA& name);
  static void Handle(LetterReader& reader, bool parseOnly);
};

}  // namespace oNet2
