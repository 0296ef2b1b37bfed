// The world of the recording graphics device: what the machine offers
// (adapters, outputs and modes, a video-memory budget, the row alignment of
// resources), the call log every object writes, the rule violations a debug
// layer would report, and the faults a test scripts (fail the next n calls of
// a kind, device removed). One recorder is installed for the process
// (Install); the factory and device entry points use it.
//
// Threads: every member may be called from any thread (one internal lock; the
// counters are atomic). Tests set the machine up before creating a factory.
// Bad input: unknown calls and rules are refused by their enumerations.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3d11/sd3d_types.h"

namespace sd3d {

class Object;
class Device;

// Every call of the stand-in's interfaces, in one enumeration.
enum class Call : uint16_t {
  CreateFactory,
  EnumAdapters,
  EnumOutputs,
  GetAdapterDesc,
  GetOutputDesc,
  GetDisplayModeList,
  CreateSwapChain,
  MakeWindowAssociation,
  CreateDevice,
  CheckFeatureSupport,
  CheckMultisampleQualityLevels,
  GetDeviceRemovedReason,
  SetMaximumFrameLatency,
  CreateBuffer,
  CreateTexture2D,
  CreateTexture3D,
  CreateShaderResourceView,
  CreateRenderTargetView,
  CreateDepthStencilView,
  CreateBlendState,
  CreateDepthStencilState,
  CreateRasterizerState,
  CreateSamplerState,
  CreateVertexShader,
  CreatePixelShader,
  CreateInputLayout,
  CreateQuery,
  CreateDeferredContext,
  IASetInputLayout,
  IASetVertexBuffers,
  IASetIndexBuffer,
  IASetPrimitiveTopology,
  VSSetShader,
  PSSetShader,
  VSSetConstantBuffers,
  PSSetConstantBuffers,
  VSSetShaderResources,
  PSSetShaderResources,
  VSSetSamplers,
  PSSetSamplers,
  OMSetRenderTargets,
  OMSetBlendState,
  OMSetDepthStencilState,
  RSSetState,
  RSSetViewports,
  RSSetScissorRects,
  Draw,
  DrawIndexed,
  DrawInstanced,
  DrawIndexedInstanced,
  Map,
  Unmap,
  UpdateSubresource,
  CopyResource,
  CopySubresourceRegion,
  ClearRenderTargetView,
  ClearDepthStencilView,
  ClearState,
  Flush,
  Present,
  GetBuffer,
  ResizeBuffers,
  ResizeTarget,
  SetFullscreenState,
  GetFullscreenState,
  FinishCommandList,
  ExecuteCommandList,
  Begin,
  End,
  GetData,
  ResolveSubresource,
  CreateComputeShader,
  CreateUnorderedAccessView,
  CSSetShader,
  CSSetConstantBuffers,
  CSSetShaderResources,
  CSSetSamplers,
  CSSetUnorderedAccessViews,
  Dispatch,
  GenerateMips,
  kCount
};
const char* CallName(Call call);

// The rules a debug layer checks.
enum class Rule : uint8_t {
  ForbiddenMap,          // map type the resource's usage does not allow, or mapped twice
  InputAndTarget,        // one resource bound as shader input and as target at a draw
  ResizeWithReference,   // ResizeBuffers while a back-buffer reference is held
  FullscreenReleased,    // a swap chain released while full screen
  ContextEnteredTwice,   // a context entered by two threads at once
  BadCopy,               // copy between mismatched or overlapping resources, or outside them
  LiveObjectsAtRelease,  // objects of a device still alive at its last release
  InvalidArgument,       // a call refused for its arguments (also reported by its result)
  kCount
};
const char* RuleName(Rule rule);

struct LogEntry {
  uint64_t sequence;
  uint32_t context;  // id of the context the call ran on (0 outside contexts)
  Call call;
  Result result;
  std::vector<uint32_t> objects;  // ids of the objects named, in argument order
  std::string text;               // "ClearDepthStencilView(dsv#4, DEPTH, 0.75, 0)"
};

struct Violation {
  Rule rule;
  std::string text;
  bool expected;
};

// One display output of an adapter: its name, the monitor it shows (the
// window layer's monitor index) and the modes it lists.
struct OutputSetup {
  std::string deviceName;
  intptr_t monitor = 0;
  std::vector<ModeDesc> modes;
};

struct AdapterSetup {
  std::string description;
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  uint32_t subSysId = 0;
  uint32_t revision = 0;
  uint32_t luidLow = 0;
  int32_t luidHigh = 0;
  uint64_t dedicatedVideoMemory = 0;
  uint64_t dedicatedSystemMemory = 0;
  uint64_t sharedSystemMemory = 0;
  uint32_t featureLevel = kFeatureLevel11_0;
  bool computeOn10 = false;
  bool failingProbe = false;  // creations with a feature-level list fail
  uint32_t maxSampleCount = 8;
  std::vector<OutputSetup> outputs;
};

// The window the swap chain shows: the stand-in asks for its client size and
// resizes it for ResizeTarget. The application wires its window layer here.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool GetClientSize(void* window, uint32_t* width, uint32_t* height) = 0;
  virtual void ResizeClient(void* window, uint32_t width, uint32_t height) = 0;
};

// Modes of a monitor: each size at 60/1 Hz in format 87, progressive.
OutputSetup MakeOutput(const std::string& deviceName, intptr_t monitor,
                       const std::vector<std::pair<uint32_t, uint32_t>>& sizes);
// A typical adapter: 11.0, 1 GiB of video memory, the given outputs.
AdapterSetup MakeAdapter(const std::string& description, std::vector<OutputSetup> outputs);
// The adapter of a display whose monitors list these mode sizes: output n is
// "\\.\DISPLAY<n+1>" showing monitor n, each size once (duplicates, as
// monitors may list them, are dropped).
AdapterSetup MakeAdapterForMonitors(const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& monitors);

class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Machine set-up (before factories are made).
  void AddAdapter(const AdapterSetup& adapter);
  const std::vector<AdapterSetup>& Adapters() const { return adapters_; }
  // Bytes of resources the devices may hold together (0 = no limit); a
  // creation beyond it answers kOutOfMemory.
  void SetVideoMemoryBudget(uint64_t bytes) { budget_ = bytes; }
  uint64_t VideoMemoryInUse() const { return memoryInUse_.load(); }
  // Row pitch alignment of texture sub-resources (1, 64 by default, 256).
  void SetPitchAlignment(uint32_t bytes);
  uint32_t PitchAlignment() const { return pitchAlignment_; }
  void SetWindowHost(WindowHost* host) { windowHost_ = host; }
  WindowHost* GetWindowHost() const { return windowHost_; }

  // Faults: after `skip` calls of the kind that act normally, the next
  // `times` calls answer `result` without acting.
  void FailNext(Call call, uint32_t times, Result result, uint32_t skip = 0);
  // Every later device call answers kErrorDeviceRemoved; the reason is
  // answered by GetDeviceRemovedReason.
  void RemoveDevice(Result reason);
  Result RemovedReason() const { return removedReason_.load(); }

  // Queries: how many GetData calls of an ended query answer "not ready"
  // first, and the clock timestamp queries read (ticks at 1 GHz).
  void SetQueryNotReadyCount(uint32_t count) { queryNotReady_.store(count); }
  uint32_t QueryNotReadyCount() const { return queryNotReady_.load(); }
  void AdvanceClock(uint64_t ticks) { clock_.fetch_add(ticks); }
  uint64_t Clock() const { return clock_.load(); }

  // Off: clears and resolves are checked, counted and logged but leave the
  // resources' bytes alone, and draws run no kernel (benchmarks that
  // measure the callers' own work; on by default). Copies
  // and updates always move the bytes: what a caller uploads while pixel
  // work is off is there for its draws once pixel work is back on.
  void SetPixelWork(bool on) { pixelWork_.store(on); }
  bool PixelWork() const { return pixelWork_.load(std::memory_order_relaxed); }

  // Log. In counters-only mode calls are counted but not kept. With a
  // limit (0: none), a log past it drops its older half: a long run keeps
  // its recent calls (at least half the limit) and its counters, not all.
  // The contexts' draw lists keep their recent draws by the same limit.
  void SetCountersOnly(bool on) { countersOnly_.store(on); }
  void SetLogLimit(size_t entries);
  size_t LogLimit() const { return logLimit_.load(std::memory_order_relaxed); }
  bool CountersOnly() const { return countersOnly_.load(std::memory_order_relaxed); }
  uint64_t Mark() const;
  std::vector<LogEntry> Entries(uint64_t sinceMark = 0) const;
  // Texts of the calls since the mark, only of the given kinds when any.
  std::vector<std::string> Texts(uint64_t sinceMark = 0, std::initializer_list<Call> only = {}) const;
  uint64_t Count(Call call) const { return counters_[static_cast<size_t>(call)].load(); }
  // Draws that ran a screen-pass kernel on the target's bytes.
  uint64_t ScreenPassCount() const { return screenPasses_.load(); }
  // "Draw=3 Present=10 ..." of every call kind counted, and live objects.
  std::string Summary() const;
  void ClearLog();

  // Violations.
  void ExpectViolation(Rule rule, uint32_t times = 1);
  std::vector<Violation> Violations() const;
  std::vector<Violation> UnexpectedViolations() const;
  void ClearViolations();

  // Live objects of every kind (the stand-in's own count).
  uint32_t LiveObjects() const { return liveObjects_.load(); }
  // Labels of the live objects in creation order, only those made by
  // `owner` when one is given.
  std::vector<std::string> LiveObjectLabels(const Device* owner = nullptr) const;
  // The kernel the description of a live shader names (a log entry's
  // object id); empty for any other id.
  std::string ShaderKernel(uint32_t id) const;

  // ---- used by the stand-in's objects ----
  bool TakeScripted(Call call, Result* result);
  // Counts the call and, unless counting only, logs it.
  void Log(uint32_t context, Call call, Result result, std::vector<uint32_t> objects, std::string text);
  void CountScreenPass() { screenPasses_.fetch_add(1); }
  void Report(Rule rule, std::string text);
  uint32_t NextId() { return nextId_.fetch_add(1) + 1; }
  void Register(Object* object);
  void Unregister(Object* object);
  bool Reserve(uint64_t bytes);
  void Unreserve(uint64_t bytes) { memoryInUse_.fetch_sub(bytes); }

 private:
  mutable std::mutex lock_;
  std::vector<AdapterSetup> adapters_;
  uint64_t budget_ = 0;
  std::atomic<uint64_t> memoryInUse_{0};
  uint32_t pitchAlignment_ = 64;
  WindowHost* windowHost_ = nullptr;
  struct Script {
    Call call;
    uint32_t skip;
    uint32_t times;
    Result result;
  };
  std::vector<Script> scripts_;
  std::atomic<bool> anyScript_{false};
  std::atomic<Result> removedReason_{0};
  std::atomic<bool> countersOnly_{false};
  std::atomic<bool> pixelWork_{true};
  std::atomic<uint32_t> queryNotReady_{0};
  std::atomic<uint64_t> clock_{0};
  std::atomic<uint64_t> sequence_{0};
  std::vector<LogEntry> log_;
  std::atomic<size_t> logLimit_{0};
  std::atomic<uint64_t> counters_[static_cast<size_t>(Call::kCount)];
  std::atomic<uint64_t> screenPasses_{0};
  std::vector<Violation> violations_;
  uint32_t expected_[static_cast<size_t>(Rule::kCount)] = {};
  std::atomic<uint32_t> nextId_{0};
  std::atomic<uint32_t> liveObjects_{0};
  std::vector<Object*> live_;
};

// printf-style text for log lines.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The process's recorder (null when none is installed).
void Install(Recorder* recorder);
Recorder* Installed();

}  // namespace sd3d
