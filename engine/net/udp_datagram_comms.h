// UdpDatagramComms: the transport's UDP socket on POSIX. A non-blocking
// IPv4 datagram socket; once opened, the process-wide datagram I/O thread
// (held from the first Open to the destruction) receives on it
// into 1472-byte contexts and queues them, and Poll hands them to the packet
// reader on the game thread. Sends use non-blocking sendto; a send that would
// block stays pending and withholds the send buffer until it has gone.
//
// Construct, open, poll, send and destroy on the game thread. A datagram
// longer than 1472 bytes is dropped with one RxErr and the NetError
// "datagram truncated"; socket errors become NetErrors with their texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "engine/net/datagram_comms.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/time.h"

struct sockaddr_in;

namespace oNet2 {

class DatagramIoThread;
struct SendCompletion;

// One received datagram (or receive error), queued by the I/O thread.
struct ReceiveContext {
  uint8_t bytes[DatagramComms::kDatagramBytes + 4] = {};
  uint32_t byteCount = 0;
  bool truncated = false;
  int32_t error = 0;  // errno of a failed receive, else 0
  Address from;
  oTime arrival;
};

class UdpDatagramComms : public DatagramComms {
 public:
  UdpDatagramComms();
  ~UdpDatagramComms() override;

  // Binds to this IPv4 address instead of any (tests bind loopback).
  void SetBindAddress(uint32_t ipv4) { bindAddress_ = ipv4; }

  bool Open(Transport* transport, uint16_t port, uint16_t portMax) override;
  oStringA HostName() const override { return hostName_; }
  Address BoundAddress() const override { return boundAddress_; }
  void Poll(float dt) override;
  SendBuffer* GetSendBuffer() override;
  void Send(SendCompletion* completion, uint32_t bits, const Address& to) override;
  void SetMtu(uint32_t bytes) override;
  void SetDontFragment(bool on) override;
  void SetSendBufferSize(uint32_t bytes) override { sendBufferSize_ = bytes; }

  void Close();
  int Socket() const { return socket_; }
  bool HasPendingSend() const { return pending_ != nullptr; }
  uint32_t SendBufferSize() const { return sendBufferSize_; }
  uint32_t BindAttempts() const { return bindAttempts_; }

  // Called by the I/O thread when the socket is readable.
  void ReceiveReady();

 protected:
  // One sendto: 0 when sent, else the errno. Tests replace it.
  virtual int SystemSendTo(const uint8_t* bytes, uint32_t count, const Address& to);
  // One bind attempt: 0 when bound, else the errno. Tests replace it.
  virtual int SystemBind(uint16_t port);

 private:
  void Queue(ReceiveContext* context);
  void ReportSendError(int errnoValue, const Address& to);
  // Tries the pending send again: true when it has gone (or failed).
  bool FinishPendingSend();

  Transport* transport_ = nullptr;
  uint32_t bindAddress_ = 0;
  uint16_t port_ = 0;
  uint16_t portMax_ = 0;
  uint32_t hostIPv4_ = 0;
  oStringA hostName_;
  Address boundAddress_;
  int socket_ = -1;
  uint32_t sendBufferSize_ = 32768;
  uint32_t bindAttempts_ = 0;
  SendCompletion* pending_ = nullptr;
  Address pendingTo_;
  uint32_t pendingBytes_ = 0;
  uint32_t sendWords_[DatagramComms::kDatagramBytes / 4] = {};
  SendBuffer sendBuffer_;
  oSpinLock receivedLock_;
  std::deque<ReceiveContext*> received_;
  DatagramIoThread* ioThread_ = nullptr;
};

}  // namespace oNet2
