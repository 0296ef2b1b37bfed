// The two server-administration letters: a client asks a server machine to
// administer it with "StartServerAdmin" (machine id, machine token and auth
// token as strings, then the rescue flag), and the server answers with
// "ServerAdminStart" (the raw 64-bit id of the session the client is to
// join with it, then a flag). Both are certain letters.
//
// Each kind has at most one listener, attached to the replication context;
// a letter that arrives while none is attached is read and dropped, and a
// repeated or unreadable letter reaches no listener.
//
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/net/machine_handle.h"
#include "engine/net/queued_letter.h"
#include "src/core/text/string.h"

class oNetObjectContext;

class IStartServerAdminListener {
 public:
  virtual void OnStartServerAdmin(const oNet2::MachineHandle& sender, const oStringA& machineId,
                                  const oStringA& machineToken, const oStringA& authToken, bool rescue) = 0;

 protected:
  ~IStartServerAdminListener() = default;
};

class IServerAdminStartListener {
 public:
  virtual void OnServerAdminStart(const oNet2::MachineHandle& sender, uint64_t sessionId, bool flag) = 0;

 protected:
  ~IServerAdminStartListener() = default;
};

// Writes "StartServerAdmin" to the server and hands it to the transport
// (scheduling values 1.0 and 1.0, flags 0); the caller keeps the request
// to learn of its delivery. Empty without a transport or a server.
oNet2::LetterRequestHandle SendStartServerAdmin(oNetObjectContext& context, const oNet2::MachineHandle& server,
                                                const oStringA& machineId, const oStringA& machineToken,
                                                const oStringA& authToken, bool rescue);
// Writes "ServerAdminStart" to the client (the server side's answer).
oNet2::LetterRequestHandle SendServerAdminStart(oNetObjectContext& context, const oNet2::MachineHandle& client,
                                                uint64_t sessionId, bool flag);
