// ResourceHandler: the per-item worker a resource type creates while one
// stream's items are loaded or unloaded. The loader calls it on its own
// thread under the resource lock, pass by pass: allocate, read, finalise
// (with the item's symbol records in the pass the handler names), and on
// unload the unload steps from the last pass down. A handler lives only
// while the passes run.
#pragma once

#include <atomic>
#include <cstdint>

class ResourceBlockReader;
struct SymbolRecord;

// A part of an item's load that finishes outside the loader (on another
// thread or device). The handler owns the record and keeps it until it is
// destroyed; the loader runs no further stage while the word done points at
// reads 0.
struct ExternalLoadRecord {
  const std::atomic<uint32_t>* done = nullptr;
  bool Outstanding() const { return done != nullptr && done->load(std::memory_order_acquire) == 0; }
};

class ResourceHandler {
 public:
  virtual ~ResourceHandler() = default;
  // Prepares a step of byteCount bytes; false fails the load.
  virtual bool AllocateStep(uint32_t byteCount, uint32_t argument) = 0;
  // Reads the step through reader (at most byteCount bytes); false fails the
  // load, as does any read or seek of reader beyond the step.
  virtual bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t argument) = 0;
  // A record whose completion word the loader waits for, or null.
  virtual ExternalLoadRecord* ExternalLoad() = 0;
  virtual void OnLoaded() = 0;
  virtual void FinaliseStepWithSymbols(uint32_t argument, SymbolRecord* symbols, uint32_t count) = 0;
  virtual void FinaliseStep(uint32_t argument) = 0;
  virtual void UnloadStep(uint32_t argument) = 0;
  // The pass in which the handler wants its symbols.
  virtual uint32_t SymbolPass() = 0;
};
