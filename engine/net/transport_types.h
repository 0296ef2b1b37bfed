// The transport's small types: the sinks and listeners it calls (log,
// telemetry, machine visitor, connection and disconnection listeners,
// per-machine components, statistics series), the counted send completion
// handed to the comms, and the plain figures it keeps and reports (counters,
// running sums, flow window input, link summary).
//
// The interfaces are implemented by the layers above and installed on the
// Transport, which calls them on the threads transport.h names. The figures
// are plain data with no lock of their own. SendCompletion's count is atomic:
// its references may be taken and released on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/net/sample_ring.h"
#include "src/core/platform/time.h"
#include "src/core/text/string.h"

namespace oNet2 {

class Machine;
class Transport;

// Where the transport's log lines go when a sink is installed (else the
// process log).
class ITransportLog {
 public:
  virtual void Line(uint32_t level, const oStringA& text) = 0;

 protected:
  ~ITransportLog() = default;
};

// The program's telemetry: a report line, or a keyed event with its text.
class ITelemetrySink {
 public:
  virtual ~ITelemetrySink() = default;
  virtual void ReportLine(const oStringA& line) = 0;
  virtual void ReportEvent(const char* key, const oStringA& text) = 0;
};

// Visits machines under the machine-table lock; must not call back into the
// machine table.
class IMachineVisitor {
 public:
  virtual void Visit(Machine& machine) = 0;
  virtual void WalkEnded() {}

 protected:
  ~IMachineVisitor() = default;
};

// A counted object handed to the comms with every datagram sent; the
// transport clears its back pointer when it goes.
struct SendCompletion {
  std::atomic<int32_t> refCount{1};
  std::atomic<Transport*> transport{nullptr};
  void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

struct TransportCounters {
  uint32_t numResends = 0;
  uint32_t confTmo = 0;
  uint32_t disconTmo = 0;
  uint32_t syncRetry = 0;
  uint32_t rxErr = 0;
  uint32_t letRdBrk = 0;
  uint32_t txFail = 0;
  uint64_t bytesSent = 0;
  uint64_t bytesReceived = 0;
  uint32_t datagramsSent = 0;
  uint32_t datagramsReceived = 0;
  uint32_t letterBitsReceived = 0;
};

using TimeSourceFunction = oTime (*)(void* context);

// Told when a machine other than the server machine becomes Connected.
class IConnectionListener {
 public:
  virtual void MachineConnected(Machine& machine) = 0;

 protected:
  ~IConnectionListener() = default;
};

// Told of every disconnection, with the machine's index and the code.
class IDisconnectListener {
 public:
  virtual void MachineDisconnected(uint32_t machineIndex, uint32_t code) = 0;

 protected:
  ~IDisconnectListener() = default;
};

// A per-machine component: one object per machine index, made on first use.
class IMachineComponent {
 public:
  virtual void* CreateFor(uint32_t machineIndex) = 0;
  virtual void DestroyObject(void* object) = 0;
  // The machine record is being destroyed.
  virtual void MachineGone(uint32_t machineIndex) { (void)machineIndex; }

 protected:
  ~IMachineComponent() = default;
};

// The layers above call a per-machine component a machine state table.
using MachineStateTable = IMachineComponent;

// Sums and counts samples (averages of the replication layer).
struct RunningSum {
  double sum = 0.0;
  uint32_t count = 0;
  void Add(double value) {
    sum += value;
    ++count;
  }
};

// A named statistics series of the layers above: two rings they add their
// figures to, advanced once a second by the statistics tick.
struct StatisticsSeries {
  oStringA name;
  SampleRing64 rings[2];
};

// A further series object of the layers above, advanced once a second by the
// statistics tick (game thread).
class IStatisticsSeries {
 public:
  virtual void Advance() = 0;

 protected:
  ~IStatisticsSeries() = default;
};

// The statistics' once-a-second input to the flow window adaptation.
struct FlowInput {
  uint32_t cycle = 0;  // 0..4
  uint32_t expected = 0;
  uint32_t received = 0;
};

// The aggregate link figures the replication layer reads.
struct LinkSummary {
  uint32_t connected = 0;
  uint32_t usingRelay = 0;
  uint32_t dueLettersSum = 0;
  uint32_t dueLettersMax = 0;
  float meanRoundTrip = 0.0f;
  float worstLoss = 0.0f;
  float worstJitter = 0.0f;
  uint32_t wantingPercent = 0;
  uint32_t keptPercent = 0;
};

}  // namespace oNet2
