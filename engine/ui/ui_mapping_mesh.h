// A movie's input-mapping mesh: the triangles over which a point of the
// display maps into the movie. The movie's definition gives the mesh as a
// corner table ({x, y} each: where the corner lies in the movie, 0 to 1
// across its view) and triples of corner indices. A corner lies on the
// display at its movie coordinates times the display's size, read from the
// display at every test, so the mesh follows a display that changes size.
//
// Each triangle keeps its two edges from its first corner (corner 1 minus
// corner 0, corner 2 minus corner 0, in movie coordinates), the movie
// coordinates of its three corners and the display. Points are tested
// against the triangles in list order and the first one that holds the
// point answers; a point on an edge or a corner is held. A triangle whose
// corners lie on one line holds nothing.
//
// Threads: built when the interface is made and tested on the game thread.
#pragma once

#include <cstdint>
#include <vector>

struct UIMovieDefinition;

// The size of the display the movies are shown on, in pixels.
class IUIDisplay {
 public:
  virtual ~IUIDisplay() = default;
  // False while there is no display.
  virtual bool DisplaySize(int32_t* width, int32_t* height) const = 0;
};

// A display of a size given by its owner.
class UISizedDisplay final : public IUIDisplay {
 public:
  UISizedDisplay(int32_t width, int32_t height) : width_(width), height_(height) {}
  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  bool DisplaySize(int32_t* width, int32_t* height) const override {
    if (width_ <= 0 || height_ <= 0) return false;
    *width = width_;
    *height = height_;
    return true;
  }

 private:
  int32_t width_, height_;
};

struct UIMappingTriangle {
  float edge1[4] = {}, edge2[4] = {};  // from corner 0, movie coordinates
  float corners[3][2] = {};            // movie coordinates of the corners
  const IUIDisplay* display = nullptr;

  static UIMappingTriangle FromCorners(const float (&a)[2], const float (&b)[2], const float (&c)[2],
                                       const IUIDisplay* display);
  // The movie coordinates of a display point (pixels) when the triangle
  // holds it; false (outputs untouched) when it does not, when the display
  // has no size, when the triangle has no area, or when the answer would
  // not be a finite number.
  bool Map(float x, float y, float* u, float* v) const;
};

class UIMappingMesh {
 public:
  // One triangle per corner triple of the definition, in its order (the
  // definition's reader has checked every index against the corners).
  void Build(const UIMovieDefinition& definition, const IUIDisplay* display);
  // The display every triangle reads its size from (null: none; then
  // nothing maps).
  void SetDisplay(const IUIDisplay* display);
  const std::vector<UIMappingTriangle>& Triangles() const { return triangles_; }
  bool Empty() const { return triangles_.empty(); }

  // The movie coordinates of a display point through the first triangle
  // that holds it; false (outputs untouched) when none does.
  bool MapPoint(float x, float y, float* u, float* v) const;
  // True when a triangle holds the display point.
  bool HitTest(float x, float y) const;

 private:
  std::vector<UIMappingTriangle> triangles_;
};
