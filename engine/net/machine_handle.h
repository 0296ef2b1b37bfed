// oNet2::MachineHandle: the counted handle through which the program holds a
// peer's machine record. Copying adds a reference, releasing drops it; a
// release never destroys a live record (the transport's update purges
// records nobody holds). Records the transport left behind at its
// destruction are freed by their last release.
//
// Copy, compare and release from any thread; the queries read fields the
// game thread writes and are meant for the game thread. An empty handle
// answers 0, false or the stated "NULL Machine Handle" texts.
#pragma once

#include <cstdint>

#include "engine/net/address.h"
#include "src/core/text/string.h"

class oBitStream;

namespace oNet2 {

class Machine;
class Transport;

class MachineHandle {
 public:
  MachineHandle() = default;
  // Adds one reference to the record (null gives an empty handle).
  explicit MachineHandle(Machine* machine);
  MachineHandle(const MachineHandle& other);
  MachineHandle(MachineHandle&& other) noexcept : machine_(other.machine_) { other.machine_ = nullptr; }
  MachineHandle& operator=(const MachineHandle& other);
  MachineHandle& operator=(MachineHandle&& other) noexcept;
  ~MachineHandle() { Release(); }

  void Release();

  bool operator==(const MachineHandle& other) const { return machine_ == other.machine_; }
  bool operator!=(const MachineHandle& other) const { return machine_ != other.machine_; }
  explicit operator bool() const { return machine_ != nullptr; }
  Machine* Get() const { return machine_; }
  Machine* operator->() const { return machine_; }

  uint32_t GetIndex() const;
  uint32_t GetState() const;
  bool IsConnected() const;
  bool IsNullOrDisconnected() const;
  bool IsLocal() const;
  bool IsServer() const;
  Address GetAddress() const;
  // The machine's description, or "NULL Machine Handle: No name".
  oStringA GetName() const;
  float GetTimeSinceReceive() const;
  bool UsesSentinels() const;
  void SetBlocked(float seconds) const;
  // 0..100; 0 for an empty handle.
  float GetQuality(oStringA* text) const;
  oStringA GetCommsStatus(uint32_t kind) const;
  Transport* GetTransport() const;
  // The name the peer sent in its SYNC, or "NULL Machine Handle: No Name".
  oStringA GetPeerName() const;
  void SetPeerName(const oStringA& name) const;
  bool GetNoRouteFlag() const;
  // Acknowledgement round trip (ms): a larger sample is taken, a smaller one
  // moves the value 5 % of the way.
  void AddAckRttSample(float milliseconds) const;
  float GetAckRtt() const;
  // Connection requests; nothing for an empty handle.
  void Connect() const;
  void ConnectDirect() const;
  void Disconnect(uint32_t code, const oStringA& reason) const;

  // The names the layers above use for the same services.
  // The route discovery of the machine.
  void EnsureContact() const;
  // Route discovery for the machine (Transport::RequestRoute).
  void RequestRoute() const { EnsureContact(); }
  // The bits a letter to this machine spends on its id and framing: the id
  // width, plus 38 with sentinel framing; 0 for an empty handle.
  uint32_t GetLetterHeaderBits() const;
  float GetLinkQuality(oStringA* text) const { return GetQuality(text); }
  void AddReplicationDelaySample(float milliseconds) const { AddAckRttSample(milliseconds); }
  // A Disconnected machine is asked to connect (resync request 1.0).
  void MarkWanted() const;
  // The handshake is the introduction: a connected machine is introduced.
  bool IsIntroduced() const { return IsConnected(); }
  // No letter debugging fields exist on the wire.
  bool IsLetterDebugging() const { return false; }
  // The link is closed by the next upkeep (Disconnect closes it now).
  void RequestClose(uint32_t code, const oStringA& reason) const;

 private:
  Machine* machine_ = nullptr;
};

// The bit-stream form of a handle. The stream's MachineContext (through
// FindInterface) gives the layout and the origin machine; without one the
// compact layout and no origin are assumed.
// Compact: isNull; isLocal when set; 32-bit IPv4 and 16-bit port when not
// local. Fixed: isNull, isLocal, IPv4, port, always (0:0 when empty).
void WriteMachineHandle(oBitStream& stream, const MachineHandle& handle);
// A null handle reads empty; a local one gives the origin machine; any other
// is found or created on the origin machine's transport (empty without an
// origin).
void ReadMachineHandle(oBitStream& stream, MachineHandle& handle);

}  // namespace oNet2
