#include "src/core/xml/xml_node_pool.h"

#include <new>

#include "src/core/xml/xml_document.h"

XmlNodePool::XmlNodePool()
    : elements_(DefaultAllocator(), sizeof(XmlElement), kElementBlockBytes),
      attributes_(DefaultAllocator(), sizeof(XmlAttribute), kAttributeBlockBytes) {}

XmlNodePool::~XmlNodePool() {
  ResetArena();
  elements_.Clear();
  attributes_.Clear();
}

void XmlNodePool::ResetArena() {
  for (void* chunk : chunks_) EngineHeapFree(chunk);
  chunks_.Free();
  cursor_ = nullptr;
  lastStart_ = nullptr;
  bytesLeft_ = 0;
  chunkBytes_ = 0;
}

XmlNodePool* XmlNodePool::Create() {
  void* memory = EngineHeapAlloc(16, sizeof(XmlNodePool), 0);
  if (memory == nullptr) return nullptr;
  return ::new (memory) XmlNodePool();
}

void XmlNodePool::Release() {
  if (--refCount_ == 0) {
    this->~XmlNodePool();
    EngineHeapFree(this);
  }
}

void* XmlNodePool::AllocElement() {
  void* element = elements_.Alloc();
  if (element != nullptr) ++refCount_;
  return element;
}

void* XmlNodePool::AllocAttribute() {
  void* attribute = attributes_.Alloc();
  if (attribute != nullptr) ++refCount_;
  return attribute;
}

void XmlNodePool::FreeElement(void* element) {
  elements_.Free(element);
  Release();
}

void XmlNodePool::FreeAttribute(void* attribute) {
  attributes_.Free(attribute);
  Release();
}

void* XmlNodePool::ArenaAlloc(size_t bytes) {
  if (bytes == 0) return nullptr;
  bytes = (bytes + 15) & ~static_cast<size_t>(15);
  if (bytesLeft_ < bytes) {
    const size_t size = (bytes + kArenaChunkGranule - 1) / kArenaChunkGranule * kArenaChunkGranule;
    void* chunk = EngineHeapAlloc(16, size, 0);
    if (chunk == nullptr) return nullptr;
    if (chunks_.Append(chunk) == nullptr) {
      EngineHeapFree(chunk);
      return nullptr;
    }
    chunkBytes_ += size;
    cursor_ = static_cast<char*>(chunk);
    bytesLeft_ = size;
  }
  lastStart_ = cursor_;
  cursor_ += bytes;
  bytesLeft_ -= bytes;
  return lastStart_;
}

void XmlNodePool::ArenaFree(void* memory) {
  if (memory == nullptr || memory != lastStart_) return;
  bytesLeft_ += static_cast<size_t>(cursor_ - lastStart_);
  cursor_ = lastStart_;
}
