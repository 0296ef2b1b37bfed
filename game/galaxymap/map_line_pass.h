// MapLinePass: line segments of the map (grid lines, outlines, routes)
// drawn on a device context with the map's stand-in line effect
// "StandInMapLines" (compiled into the program): each segment one 48-byte
// record (position 0: its start and width in pixels, position 1: its end,
// position 2: its colour) drawn as a thin quad over the six-corner quad, in
// one instanced draw. The kernels that turn the draw into pixels are
// map_line_kernels.h's; the view is MapSpritePass's.
//
// Threads: the thread that owns the device context. Bad input: without the
// effect or the device objects Open answers false and nothing is drawn; a
// width that is not a positive number draws the segment 1 pixel wide.
#pragma once

#include <cstdint>
#include <vector>

#include "game/galaxymap/map_pass_common.h"
#include "game/galaxymap/map_sprite_pass.h"
#include "src/core/maths/vector.h"

class MapLinePass {
 public:
  static constexpr const char* kEffectName = "StandInMapLines";

  struct Segment {
    oVector4 start;
    oVector4 end;
    oVector4 colour;     // red, green, blue, alpha in [0, 1]
    float width = 1.0f;  // pixels
  };
  struct Record {
    float start[4];  // w: the width in pixels
    float end[4];
    float colour[4];
  };
  static_assert(sizeof(Record) == 48, "a line record is 48 bytes");

  MapLinePass() = default;
  MapLinePass(const MapLinePass&) = delete;
  MapLinePass& operator=(const MapLinePass&) = delete;
  ~MapLinePass() { Close(); }

  bool Open(o3dDevice* device, o3dxEffectSystem* effects);
  void Close();
  // Draws the segments for the view into the context's bound target;
  // answers how many were drawn.
  uint32_t Draw(o3dDeviceContext* context, const std::vector<Segment>& segments, const MapSpritePass::View& view);
  static Record MakeRecord(const Segment& segment);

 private:
  enum Param : uint32_t { kViewProjection, kScreen, kParamCount };
  MapPassCore core_;
  std::vector<Record> records_;
};
