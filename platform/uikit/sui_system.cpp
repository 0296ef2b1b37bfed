#include "platform/uikit/sui_system.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/uikit/sui_base.h"
#include "platform/uikit/sui_recorder.h"

namespace sui {
namespace {

struct SystemState {
  std::mutex lock;
  SysAllocator* allocator = nullptr;
  RootHeapDesc root;
  bool up = false;
  void* userObject = nullptr;
};

SystemState& S() {
  static SystemState* state = new SystemState();
  return *state;
}

std::atomic<int64_t> gLiveObjects{0};
std::atomic<int64_t> gBytes{0};
std::atomic<SysAllocator*> gAllocator{nullptr};
// Set by a shutdown after an initialisation, cleared by the next
// initialisation (written under the state's lock, read by every entry
// check without it).
std::atomic<bool> gDown{false};

}  // namespace

bool System::Init(SysAllocator* allocator, const RootHeapDesc& desc) {
  SystemState& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.up || allocator == nullptr) return false;
  s.allocator = allocator;
  s.root = desc;
  s.up = true;
  gDown.store(false, std::memory_order_release);
  gAllocator.store(allocator, std::memory_order_release);
  CurrentRecorder().Log(Entry::Kit, Format("System::Init(granularity 0x%zx, page 0x%zx, align %zu)", desc.granularity,
                                           desc.pageSize, desc.minAlign));
  return true;
}

void System::Shutdown() {
  SystemState& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.up) return;
  s.up = false;
  gDown.store(true, std::memory_order_release);
  s.allocator = nullptr;
  s.userObject = nullptr;
  gAllocator.store(nullptr, std::memory_order_release);
  CurrentRecorder().Log(Entry::Kit,
                        Format("System::Shutdown(live objects %lld)", static_cast<long long>(gLiveObjects.load())));
}

bool System::IsUp() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().up;
}

SysAllocator* System::Allocator() { return gAllocator.load(std::memory_order_acquire); }

RootHeapDesc System::RootHeap() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().root;
}

// Every kit block starts with a 16-byte header: the allocator that gave it
// (null for the C library) and its size.
struct BlockHeader {
  SysAllocator* from;
  size_t size;
};
static_assert(sizeof(BlockHeader) == 16);

void* System::Alloc(size_t size) {
  if (CurrentRecorder().TakeFault(Fault::Allocation)) return nullptr;
  if (size > (size_t{1} << 40)) return nullptr;
  SysAllocator* allocator = Allocator();
  const size_t total = (size + sizeof(BlockHeader) + 15) & ~size_t{15};
  void* raw = allocator != nullptr ? allocator->Alloc(total, 16) : std::aligned_alloc(16, total);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->from = allocator;
  header->size = total;
  gBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return header + 1;
}

void System::Free(void* block, size_t size) {
  if (block == nullptr) return;
  gBytes.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  if (header->from == nullptr) {
    std::free(header);
  } else if (header->from == Allocator()) {
    header->from->Free(header, header->size, 16);
  }
  // A block of an allocator that is gone (freed after shutdown) is left; the
  // late call was reported by its entry check.
}

void System::SetUserObject(void* object) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().userObject = object;
}

void* System::UserObject() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().userObject;
}

int64_t System::LiveObjects() { return gLiveObjects.load(); }
int64_t System::BytesInUse() { return gBytes.load(); }
void System::CountObject(int delta) { gLiveObjects.fetch_add(delta, std::memory_order_relaxed); }

bool System::Enter(const char* call) {
  const bool down = gDown.load(std::memory_order_acquire);
  if (down) CurrentRecorder().Report(Rule::CallAfterShutdown, Format("%s after System::Shutdown", call));
  return !down;
}

}  // namespace sui
