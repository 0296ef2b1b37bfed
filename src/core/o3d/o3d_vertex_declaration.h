// A vertex declaration (o3dVertexDeclaration): a shared list of elements
// {format, semantic name, semantic index} with a stream number (1 per
// vertex, 2 per instance) and a stride. Equal declarations are one object
// (found by value under the device lock), so that shaders cache one input
// layout per list of declarations. Semantic names are interned; "colour"
// (any case) is taken as "color".
//
// Threads: found and referenced on any thread; destroyed on the device
// thread. Bad input: more than 255 elements, a stride beyond 16 bits or a
// null name is refused (null).
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/o3d/o3d_device_object.h"

class o3dDevice;

// An element as callers pass it.
struct o3dVertexElement {
  uint32_t format;  // o3dFormat
  const char* semantic;
  uint8_t semanticIndex;
};

class o3dVertexDeclaration : public o3dDeviceObject {
 public:
  struct Element {
    uint32_t format;
    const char* semantic;  // the symbol table's text
    uint16_t symbol;
    uint8_t semanticIndex;
  };
  uint16_t Stride() const { return stride_; }
  uint8_t ElementCount() const { return static_cast<uint8_t>(elements_.size()); }
  uint8_t Stream() const { return stream_; }
  const Element& GetElement(uint32_t i) const { return elements_[i]; }

 private:
  friend class o3dDevice;
  o3dVertexDeclaration(o3dDevice* device, uint16_t stride, uint8_t stream)
      : device_(device), stride_(stride), stream_(stream) {}
  ~o3dVertexDeclaration() override;

  o3dDevice* device_;
  uint16_t stride_;
  uint8_t stream_;
  std::vector<Element> elements_;
};
