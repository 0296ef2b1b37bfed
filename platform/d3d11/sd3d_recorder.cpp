/*
 * Keeps the books of the recording device: live objects, the call log, rule violations, scripted
 * faults and reserved memory. Objects enter the live list when constructed and leave it when
 * destroyed, through a reference to their recorder, so the recorder must outlive them. One
 * non-recursive mutex guards the lists, and code running under it must not call back into a
 * locking member. Counters, flags and the memory total are atomics that can be read without it.
 */
#include "platform/d3d11/sd3d_recorder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_shader.h"

// The kit's own contract check: a broken rule of the recorder's bookkeeping
// prints where and stops, as the engine's checks do.
#define SD3D_CHECK(condition) \
  ((condition) ? (void)0      \
               : (std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition), std::abort()))

namespace sd3d {
namespace {

// Indexed by the value of Call, so each name must stand at its enumerator's position. Swapping two
// rows still compiles but mislabels both in CallName and Summary.
const char* const kCallNames[] = {"CreateFactory",
                                  "EnumAdapters",
                                  "EnumOutputs",
                                  "GetAdapterDesc",
                                  "GetOutputDesc",
                                  "GetDisplayModeList",
                                  "CreateSwapChain",
                                  "MakeWindowAssociation",
                                  "CreateDevice",
                                  "CheckFeatureSupport",
                                  "CheckMultisampleQualityLevels",
                                  "GetDeviceRemovedReason",
                                  "SetMaximumFrameLatency",
                                  "CreateBuffer",
                                  "CreateTexture2D",
                                  "CreateTexture3D",
                                  "CreateShaderResourceView",
                                  "CreateRenderTargetView",
                                  "CreateDepthStencilView",
                                  "CreateBlendState",
                                  "CreateDepthStencilState",
                                  "CreateRasterizerState",
                                  "CreateSamplerState",
                                  "CreateVertexShader",
                                  "CreatePixelShader",
                                  "CreateInputLayout",
                                  "CreateQuery",
                                  "CreateDeferredContext",
                                  "IASetInputLayout",
                                  "IASetVertexBuffers",
                                  "IASetIndexBuffer",
                                  "IASetPrimitiveTopology",
                                  "VSSetShader",
                                  "PSSetShader",
                                  "VSSetConstantBuffers",
                                  "PSSetConstantBuffers",
                                  "VSSetShaderResources",
                                  "PSSetShaderResources",
                                  "VSSetSamplers",
                                  "PSSetSamplers",
                                  "OMSetRenderTargets",
                                  "OMSetBlendState",
                                  "OMSetDepthStencilState",
                                  "RSSetState",
                                  "RSSetViewports",
                                  "RSSetScissorRects",
                                  "Draw",
                                  "DrawIndexed",
                                  "DrawInstanced",
                                  "DrawIndexedInstanced",
                                  "Map",
                                  "Unmap",
                                  "UpdateSubresource",
                                  "CopyResource",
                                  "CopySubresourceRegion",
                                  "ClearRenderTargetView",
                                  "ClearDepthStencilView",
                                  "ClearState",
                                  "Flush",
                                  "Present",
                                  "GetBuffer",
                                  "ResizeBuffers",
                                  "ResizeTarget",
                                  "SetFullscreenState",
                                  "GetFullscreenState",
                                  "FinishCommandList",
                                  "ExecuteCommandList",
                                  "Begin",
                                  "End",
                                  "GetData",
                                  "ResolveSubresource",
                                  "CreateComputeShader",
                                  "CreateUnorderedAccessView",
                                  "CSSetShader",
                                  "CSSetConstantBuffers",
                                  "CSSetShaderResources",
                                  "CSSetSamplers",
                                  "CSSetUnorderedAccessViews",
                                  "Dispatch",
                                  "GenerateMips"};
// Catches a forgotten name, and also a forgotten comma, since two adjacent literals would merge
// into one entry. It compares lengths, not order.
static_assert(sizeof(kCallNames) / sizeof(kCallNames[0]) == static_cast<size_t>(Call::kCount));

// Same arrangement for Rule: position is meaning.
const char* const kRuleNames[] = {"ForbiddenMap",        "InputAndTarget", "ResizeWithReference",  "FullscreenReleased",
                                  "ContextEnteredTwice", "BadCopy",        "LiveObjectsAtRelease", "InvalidArgument"};
static_assert(sizeof(kRuleNames) / sizeof(kRuleNames[0]) == static_cast<size_t>(Rule::kCount));

// Indexed by the value of ObjectKind, so the order must follow that enumeration; no assertion here
// compares the lengths.
const char* const kPrefixes[] = {"factory", "adapter", "output", "device", "context", "swapchain", "buffer", "tex2d",
                                 "tex3d",   "srv",     "rtv",    "dsv",    "blend",   "depth",     "raster", "sampler",
                                 "vs",      "ps",      "layout", "query",  "list",    "cs",        "uav"};

// Not owned. The atomic makes the exchange of the pointer itself race-free, but does not keep the
// recorder alive for a thread that has just read it.
std::atomic<Recorder*> gInstalled{nullptr};

}  // namespace

// Formats into a stack buffer first and allocates a larger one only when the text does not fit. A
// formatting error gives an empty string.
std::string FormatText(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0) return std::string();
  // vsnprintf answers the full length without the terminator: 511 characters fit in the buffer,
  // 512 were cut and need the second pass.
  if (static_cast<size_t>(n) < sizeof(buffer)) return std::string(buffer, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n), '\0');
  // The first vsnprintf consumed the argument list, so it has to be started again. The extra byte
  // in the size is for the terminator, which lands on the string's own.
  va_start(args, format);
  vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

const char* CallName(Call call) {
  const size_t i = static_cast<size_t>(call);
  // kCount or a value cast from outside the enumeration gives "?" instead of reading past the
  // table.
  return i < static_cast<size_t>(Call::kCount) ? kCallNames[i] : "?";
}

const char* RuleName(Rule rule) {
  const size_t i = static_cast<size_t>(rule);
  return i < static_cast<size_t>(Rule::kCount) ? kRuleNames[i] : "?";
}

// No range check: `kind` must be an enumerator that has an entry in kPrefixes.
const char* ObjectKindPrefix(ObjectKind kind) { return kPrefixes[static_cast<size_t>(kind)]; }

void Install(Recorder* recorder) { gInstalled.store(recorder); }
Recorder* Installed() { return gInstalled.load(); }

OutputSetup MakeOutput(const std::string& deviceName, intptr_t monitor,
                       const std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
  OutputSetup output;
  output.deviceName = deviceName;
  output.monitor = monitor;
  // Modes keep the order of `sizes`, repeats included; MakeAdapterForMonitors filters those out
  // before calling.
  for (const auto& [w, h] : sizes) {
    output.modes.push_back(ModeDesc{w, h, {60, 1}, kFormatB8G8R8A8Unorm, kScanlineProgressive, 0});
  }
  return output;
}

AdapterSetup MakeAdapter(const std::string& description, std::vector<OutputSetup> outputs) {
  AdapterSetup adapter;
  adapter.description = description;
  adapter.vendorId = 0x1234;
  adapter.deviceId = 0x5678;
  adapter.dedicatedVideoMemory = uint64_t{1} << 30;
  adapter.featureLevel = kFeatureLevel11_0;
  adapter.outputs = std::move(outputs);
  return adapter;
}

AdapterSetup MakeAdapterForMonitors(const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& monitors) {
  std::vector<OutputSetup> outputs;
  for (size_t n = 0; n < monitors.size(); ++n) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (const auto& size : monitors[n]) {
      // The first occurrence wins and the order is kept: 800x600, 1024x768, 800x600 lists two
      // modes. A monitor without sizes still gets an output, so output and monitor indices stay in
      // step.
      if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    outputs.push_back(MakeOutput("\\\\.\\DISPLAY" + std::to_string(n + 1), static_cast<intptr_t>(n), sizes));
  }
  return MakeAdapter("Stand-in display adapter", std::move(outputs));
}

// ---- Object ----

Object::Object(Recorder& recorder, ObjectKind kind, Device* owner)
    : recorder_(recorder), owner_(owner), kind_(kind), id_(recorder.NextId()) {
  // The destructor balances both steps: the object leaves the live list first, and then the owner
  // is told.
  if (owner_ != nullptr) owner_->ChildCreated();
  recorder_.Register(this);
}

Object::~Object() {
  recorder_.Unregister(this);
  if (owner_ != nullptr) owner_->ChildDestroyed();
}

uint32_t Object::Release() {
  // fetch_sub answers the count before the decrement, so exactly one thread sees 1 and runs the
  // last release. The acquire-release order makes the other threads' earlier writes visible to it.
  const uint32_t before = refCount_.fetch_sub(1, std::memory_order_acq_rel);
  // Zero here means one Release too many; the count has already wrapped, so the process stops.
  SD3D_CHECK(before != 0);
  if (before == 1) OnLastRelease();
  // Computed from the local copy, because OnLastRelease may have deleted this object.
  return before - 1;
}

// Objects that use this version must have been made with new, and nothing may touch them
// afterwards.
void Object::OnLastRelease() { delete this; }

std::string Object::Label() const { return std::string(ObjectKindPrefix(kind_)) + "#" + std::to_string(id_); }

// Accepts null so that call texts can name an empty slot.
std::string LabelOf(const Object* object) { return object == nullptr ? "null" : object->Label(); }

// ---- Recorder ----

Recorder::Recorder() {
  // The array has no initialiser in the class, so the counts are zeroed here before any call is
  // logged.
  for (auto& c : counters_) c.store(0);
}

Recorder::~Recorder() {
  // Uninstalls only itself: a recorder that was already replaced must not remove its successor.
  if (Installed() == this) Install(nullptr);
}

void Recorder::AddAdapter(const AdapterSetup& adapter) {
  std::lock_guard<std::mutex> guard(lock_);
  // Adapters() hands out a reference to this vector without the lock, and push_back may move the
  // elements, so adapters belong in the set-up before anything reads them.
  adapters_.push_back(adapter);
}

void Recorder::SetPitchAlignment(uint32_t bytes) {
  // Only powers of two pass: 64 & 63 is 0, while 96 & 95 leaves 64. Zero needs its own test, since
  // the mask alone would accept it.
  SD3D_CHECK(bytes != 0 && (bytes & (bytes - 1)) == 0);
  pitchAlignment_ = bytes;
}

void Recorder::FailNext(Call call, uint32_t times, Result result, uint32_t skip) {
  // A script with no calls left must not enter the list: TakeScripted decrements before testing,
  // and 0 would wrap to over four billion failures.
  if (times == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  scripts_.push_back(Script{call, skip, times, result});
  anyScript_.store(true);
}

void Recorder::RemoveDevice(Result reason) { removedReason_.store(reason); }

// Answers whether this call must fail, writing `result` only then. With skip 1 and times 2, the
// first call returns false, the next two return true, and the script is gone.
bool Recorder::TakeScripted(Call call, Result* result) {
  // Without scripts, calls avoid the lock. The relaxed read may miss a script that another thread
  // is adding at that moment.
  if (!anyScript_.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    if (it->call != call) continue;
    if (it->skip != 0) {
      // Returning here makes scripts of one kind queue up: a later one starts counting its own
      // skips after the earlier one is used up.
      --it->skip;
      return false;
    }
    *result = it->result;
    // Erasing invalidates the iterator, which is harmless because the loop is left straight away.
    if (--it->times == 0) scripts_.erase(it);
    anyScript_.store(!scripts_.empty());
    return true;
  }
  return false;
}

void Recorder::Log(uint32_t context, Call call, Result result, std::vector<uint32_t> objects, std::string text) {
  // Counted before the early return, so Count and Summary stay complete in counters-only mode and
  // after old entries are dropped.
  counters_[static_cast<size_t>(call)].fetch_add(1, std::memory_order_relaxed);
  if (countersOnly_.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(lock_);
  // The number is drawn under the lock, so the log is always in ascending sequence. The first
  // entry gets 1, which lets mark 0 mean everything.
  log_.push_back(LogEntry{++sequence_, context, call, result, std::move(objects), std::move(text)});
  const size_t limit = logLimit_.load(std::memory_order_relaxed);
  if (limit != 0 && log_.size() > limit) {
    // Dropping half at once spares the cost of shifting the vector on each call. With limit 100,
    // the 101st entry removes the oldest 50 and leaves 51; the survivors keep their sequence
    // numbers, so marks remain usable.
    log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(log_.size() / 2));
  }
}

// Takes effect at the next logged call; nothing is trimmed here.
void Recorder::SetLogLimit(size_t entries) { logLimit_.store(entries); }

// The sequence number of the latest logged call. Entries and Texts compare strictly, so they
// return what came after it.
uint64_t Recorder::Mark() const { return sequence_.load(); }

std::vector<LogEntry> Recorder::Entries(uint64_t sinceMark) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<LogEntry> out;
  for (const LogEntry& e : log_) {
    if (e.sequence > sinceMark) out.push_back(e);
  }
  return out;
}

std::vector<std::string> Recorder::Texts(uint64_t sinceMark, std::initializer_list<Call> only) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> out;
  for (const LogEntry& e : log_) {
    if (e.sequence <= sinceMark) continue;
    // An empty `only` means no filter by kind.
    if (only.size() != 0 && std::find(only.begin(), only.end(), e.call) == only.end()) continue;
    out.push_back(e.text);
  }
  return out;
}

// Reads each counter on its own without the lock, so while other threads make calls the figures
// need not belong to one moment.
std::string Recorder::Summary() const {
  std::string text;
  for (size_t i = 0; i < static_cast<size_t>(Call::kCount); ++i) {
    const uint64_t n = counters_[i].load();
    if (n == 0) continue;
    if (!text.empty()) text += ' ';
    text += kCallNames[i];
    text += '=';
    text += std::to_string(n);
  }
  // The separator is added only after at least one count: "Draw=3 live=2", but just "live=2" when
  // nothing was called.
  text += text.empty() ? "" : " ";
  text += "live=" + std::to_string(liveObjects_.load());
  return text;
}

void Recorder::ClearLog() {
  std::lock_guard<std::mutex> guard(lock_);
  // The sequence and the counters carry on, so marks taken earlier stay valid.
  log_.clear();
}

// Stores the violation either way and uses up one expectation of its rule if there is one. After
// ExpectViolation(BadCopy), the first BadCopy is marked expected and a second one is not.
void Recorder::Report(Rule rule, std::string text) {
  std::lock_guard<std::mutex> guard(lock_);
  uint32_t& expected = expected_[static_cast<size_t>(rule)];
  const bool wasExpected = expected != 0;
  if (wasExpected) --expected;
  violations_.push_back(Violation{rule, std::move(text), wasExpected});
}

void Recorder::ExpectViolation(Rule rule, uint32_t times) {
  std::lock_guard<std::mutex> guard(lock_);
  // Expectations add up and apply to later reports only; violations already stored keep their
  // mark.
  expected_[static_cast<size_t>(rule)] += times;
}

std::vector<Violation> Recorder::Violations() const {
  std::lock_guard<std::mutex> guard(lock_);
  return violations_;
}

std::vector<Violation> Recorder::UnexpectedViolations() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<Violation> out;
  for (const Violation& v : violations_) {
    if (!v.expected) out.push_back(v);
  }
  return out;
}

void Recorder::ClearViolations() {
  std::lock_guard<std::mutex> guard(lock_);
  violations_.clear();
  // Leftover expectations go too, or they would excuse a violation reported after the clearing.
  for (auto& e : expected_) e = 0;
}

void Recorder::Register(Object* object) {
  std::lock_guard<std::mutex> guard(lock_);
  live_.push_back(object);
  liveObjects_.fetch_add(1);
}

void Recorder::Unregister(Object* object) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = std::find(live_.begin(), live_.end(), object);
  // Fails for an object that is not in this recorder's list, for instance one removed twice.
  SD3D_CHECK(it != live_.end());
  *it = live_.back();
  // The last element has taken the vacated place, so removal shifts nothing but live_ loses its
  // creation order.
  live_.pop_back();
  liveObjects_.fetch_sub(1);
}

std::vector<std::string> Recorder::LiveObjectLabels(const Device* owner) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::pair<uint32_t, std::string>> items;
  for (const Object* o : live_) {
    if (owner == nullptr || o->Owner() == owner) items.emplace_back(o->Id(), o->Label());
  }
  // Restores creation order by sorting on the numeric id; sorting the labels would put "srv#10"
  // before "srv#9".
  std::sort(items.begin(), items.end());
  std::vector<std::string> out;
  for (auto& item : items) out.push_back(std::move(item.second));
  return out;
}

std::string Recorder::ShaderKernel(uint32_t id) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Object* o : live_) {
    if (o->Id() != id) continue;
    const ObjectKind kind = o->Kind();
    // Must precede the cast below, which is valid for these three kinds only. An id belongs to one
    // object, so a wrong kind ends the search.
    if (kind != ObjectKind::VertexShader && kind != ObjectKind::PixelShader && kind != ObjectKind::ComputeShader) break;
    return static_cast<const Shader*>(o)->Code().kernel;
  }
  return std::string();
}

// Claims the bytes without the lock, or returns false and leaves the total as it was. A successful
// claim has to be returned through Unreserve with the same size.
bool Recorder::Reserve(uint64_t bytes) {
  uint64_t used = memoryInUse_.load();
  for (;;) {
    // Subtracting from the budget avoids an overflow in used + bytes, and the first test keeps
    // that subtraction from wrapping. With budget 100 and 70 used, 30 bytes fit, but 31 are
    // refused because 70 > 69.
    if (budget_ != 0 && (bytes > budget_ || used > budget_ - bytes)) return false;
    // On failure `used` is reloaded with the current total, so the budget is tested again before
    // the next attempt.
    if (memoryInUse_.compare_exchange_weak(used, used + bytes)) return true;
  }
}

}  // namespace sd3d
