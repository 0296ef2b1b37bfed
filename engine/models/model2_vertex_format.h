// omModel2_VertexFormat: how the vertices of a second-format stream are
// packed, how large they are before and after skinning and which vertex
// declarations draw them; shared by every stream with the same file
// declaration and format key (stream flag bits 0-5) through a global cache.
// Beside it the simulation declaration cache, keyed by the declaration
// alone. Every record and entry is named in the arena by an outside-object
// cell, which the streams and simulation pieces of loaded sets point at.
//
// Threads: both caches sit under one lock, so a set's fix-up may run while
// the renderer reads the format count or another set loads. Records are
// never changed after they are made and live until Clear (unregistration
// of the model types), when no set is loaded and nothing draws.
// Bad input: a declaration the device refuses makes the lookup answer null
// (the set's fix-up then fails).
#pragma once

#include <cstdint>

class o3dDevice;
class o3dVertexDeclaration;

struct omModel2_VertexFormat {
  o3dVertexDeclaration* declaration;  // the stream's file declaration, referenced
  uint32_t formatKey;                 // stream flag bits 0-5
  uint32_t formatId;                  // records in the cache before this one
  o3dVertexDeclaration* mainDeclaration;
  o3dVertexDeclaration* skinnedSource;        // skin modes 2 and 3
  o3dVertexDeclaration* skinnedOutput;        // skin modes 2 and 3
  o3dVertexDeclaration* skinnedOutputMotion;  // skin modes 2 and 3
  uint8_t mainStride;
  uint8_t sourceStride;
  uint8_t temporarySize;
  uint8_t outputStride;
  uint8_t outputMotionStride;
  uint8_t lastByte;
  uint32_t cell;  // arena offset of the cell naming this record

  uint32_t SkinMode() const { return formatKey & 3; }
  uint32_t TangentCount() const { return (formatKey >> 2) & 3; }
  bool HasColour() const { return (formatKey & 0x10) != 0; }
  bool HalfPositions() const { return (formatKey & 0x20) != 0; }
};

// An entry of the simulation declaration cache.
struct omModel2SimDeclaration {
  o3dVertexDeclaration* declaration;  // referenced
  uint32_t id;                        // entries before this one
  uint32_t cell;
};

// The sizes of one of the twelve skinned formats (index c + 2t + 6h).
struct Model2SkinnedSizes {
  uint8_t source;
  uint8_t temporary;
  uint8_t output;
  uint8_t outputMotion;
  uint8_t lastByte;
};
const Model2SkinnedSizes& Model2SkinnedFormat(uint32_t formatKey);

namespace model2_formats {

// The record for {declaration, key}, made on a miss; null when a
// declaration cannot be had or the arena has no room for its cell.
omModel2_VertexFormat* GetVertexFormat(o3dDevice* device, o3dVertexDeclaration* declaration, uint32_t formatKey);
// The number of records (the n of the renderers' keys).
uint32_t VertexFormatCount();
omModel2SimDeclaration* GetSimDeclaration(o3dVertexDeclaration* declaration);
uint32_t SimDeclarationCount();
// Empties both caches, releasing every declaration and freeing the cells.
void Clear();

}  // namespace model2_formats
