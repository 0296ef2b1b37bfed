// ReplPeer: a replicating machine as a program: a transport on an address
// of its choice, a replication context with id blocks of its own (or from a
// provider machine), and ReplTest objects, driven by text commands and
// answering with text lines:
//
//   join [ipv4:port]      the local machine joins the island (and asks the
//                         machine in)
//   spawn <n> [subs]      n objects of this machine in the island, each with
//                         `subs` subsidiaries; objects alternate fates 2 and 1
//   change <frames>       every object of this machine changes each frame
//                         ("changed" once the frames are done)
//   call <method> [all]   calls the method on the held top-level objects
//   fork <id> <ipv4:port> hands the object over to the machine
//   leave                 the local machine leaves the island
//   loss <p>              the stress wrapper drops outgoing datagrams
//   dump                  one digest line per held object, then "dump end"
//   quit                  ends the program
//
// Digest lines: "obj <id> <parent> <state> <authority> <hash>" (hex ids,
// the authority as address:port). Game thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/net/transport.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "tools/replpeer/repl_test_object.h"

namespace replpeer {

struct PeerOptions {
  uint32_t bind = 0x7F000001u;
  uint16_t port = 0;
  uint64_t idBase = 0;  // 0: blocks come from the machine joined first
  bool provideIds = false;
  float loss = 0.0f;
};

class ReplPeer final : private IIdBlockGranter {
 public:
  ReplPeer(const PeerOptions& options, std::FILE* out);
  ~ReplPeer();

  // Binds and attaches; false (with a line) when the socket cannot be had.
  bool Start();
  // One frame: transport, context, changes, collection.
  void Frame(float seconds);
  // Runs one command line; false for "quit".
  bool Command(const std::string& line);

  oNetObjectContext& Context() { return context_; }
  oNet2::Transport& Transport() { return transport_; }

 private:
  uint64_t GrantBlockTo(const oNet2::MachineHandle& requester) override;
  void Spawn(uint32_t count, uint32_t subsidiaries);
  void Dump();
  std::string AuthorityText(const GameObjectHandle& handle);
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  PeerOptions options_;
  std::FILE* out_;
  oNet2::Transport transport_;
  LocalIdBlockSource blocks_;
  uint64_t nextGrant_;
  MethodReport report_;
  oNetObjectContext context_;
  ReplTestFactory factory_{&context_, &report_};
  SessionHandle island_;
  int changeFrames_ = 0;
  uint32_t spawned_ = 0;
};

}  // namespace replpeer
