// DatagramIoThread: the one process-wide thread that receives datagrams on
// every open UDP comms. It polls the comms' sockets and an eventfd that
// carries starts, detaches and the stop; it only receives, stamps and
// queues (parsing happens on the game thread).
//
// Acquire/Release from the game thread: the first acquire starts the thread,
// the last release stops and joins it. Attach may run on any thread; Detach
// returns only once the thread no longer touches the comms.
#pragma once

#include <cstdint>

namespace oNet2 {

class UdpDatagramComms;

class DatagramIoThread {
 public:
  static DatagramIoThread* Acquire();
  static void Release(DatagramIoThread* thread);
  // True while the thread runs (for tests: no thread left).
  static bool Running();

  void Attach(UdpDatagramComms* comms);
  void Detach(UdpDatagramComms* comms);

 private:
  DatagramIoThread();
  ~DatagramIoThread();
  struct State;
  State* state_;
};

}  // namespace oNet2
