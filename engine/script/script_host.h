// ScriptHost: owns one script state (with the base, coroutine, table,
// string, math and package libraries) and is its allocation function's user
// data, so the package library's resource loader reaches the symbol source
// from the state. Layout relied on by the script layer: the virtual
// operations (first: Destroy), the reference count, the state, the symbol
// source. Counted: Create gives one count; the state closes and the host is
// freed when the last count goes. The state is used from one thread only
// (the game's main thread); AddRef/Release may be called from any thread.
// Creation fails (null) when the state cannot be made. A host holds the
// shared "LuaModule" resource type registration from Create to Destroy.
#pragma once

#include <atomic>
#include <cstdint>

struct ScriptState;
class ScriptSymbolSource;

class ScriptHost {
 public:
  static ScriptHost* Create();

  // Closes the state; frees the host's memory too when freeMemory is set.
  virtual void Destroy(bool freeMemory);

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  ScriptState* State() const { return state_; }
  ScriptSymbolSource* SymbolSource() const { return symbols_; }
  // The scope module resources are looked up in, or null for none. Not
  // owned: it must outlive its use by the host.
  void SetSymbolSource(ScriptSymbolSource* symbols) { symbols_ = symbols; }

  // The host whose state this is (the state's allocation user data), or
  // null for a state no host made.
  static ScriptHost* OfState(ScriptState* L);

  // Registry keys (light userdata): the strong value map (collectable value
  // -> its counted reference), the weak instance map (native object address
  // -> script wrapper, weak values) and the package library's loaded table.
  static void* StrongValueMapKey();
  static void* InstanceMapKey();
  static void* PackageLoadedKey();

 protected:
  ScriptHost() = default;
  virtual ~ScriptHost() = default;

 private:
  std::atomic<int32_t> refCount_{1};
  ScriptState* state_ = nullptr;
  ScriptSymbolSource* symbols_ = nullptr;
  bool moduleType_ = false;  // holds the LuaModule registration
};
