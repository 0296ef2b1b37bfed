// HoloDisplayParams: the cockpit's holographic displays as the graphics
// manager feeds them. The pipeline build makes the block for view 0's scene
// and its MainView/MainRestore pair with the two display values, and a
// capacity in bytes; each frame it takes the frame camera and the GUI
// brightness, and whenever the view targets are sized its depth target
// (256 x 256 R32f) and the render size. The displays' own views (a scene
// and its view record each) are added by the radar layer that draws them;
// the frame's view list registers each with the main view's camera.
//
// Game thread (the RunLoop thread). Bad input: a view without a scene is
// refused; removing a view that is not there does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/renderer/render_camera.h"
#include "src/core/o3d/o3d_format.h"

class FragmentScene;
class RenderNode;
struct GraphicsViewRecord;

class HoloDisplayParams {
 public:
  static constexpr uint32_t kTargetSize = 256;
  static constexpr uint32_t kTargetFormat = o3dFormat_R32f_In32;
  struct View {
    FragmentScene* scene = nullptr;
    GraphicsViewRecord* record = nullptr;
  };

  HoloDisplayParams(FragmentScene* scene, RenderNode* mainView, RenderNode* mainRestore, uint32_t firstValue,
                    uint32_t secondValue, uint32_t capacity)
      : scene_(scene),
        mainView_(mainView),
        mainRestore_(mainRestore),
        firstValue_(firstValue),
        secondValue_(secondValue),
        capacity_(capacity) {}
  HoloDisplayParams(const HoloDisplayParams&) = delete;
  HoloDisplayParams& operator=(const HoloDisplayParams&) = delete;

  bool AddView(FragmentScene* scene, GraphicsViewRecord* record);
  void RemoveView(const FragmentScene* scene);
  const std::vector<View>& Views() const { return views_; }

  void SetCamera(const RenderCamera& camera) { camera_.CopyFrom(camera); }
  const RenderCamera& Camera() const { return camera_; }
  void SetGuiBrightness(float factor) { brightness_ = factor; }
  float GuiBrightness() const { return brightness_; }
  void SetTargetSizes(uint32_t targetWidth, uint32_t targetHeight, uint32_t targetFormat, uint32_t renderWidth,
                      uint32_t renderHeight);
  uint32_t TargetWidth() const { return targetWidth_; }
  uint32_t TargetHeight() const { return targetHeight_; }
  uint32_t TargetFormat() const { return targetFormat_; }
  uint32_t RenderWidth() const { return renderWidth_; }
  uint32_t RenderHeight() const { return renderHeight_; }

  FragmentScene* Scene() const { return scene_; }
  RenderNode* MainView() const { return mainView_; }
  RenderNode* MainRestore() const { return mainRestore_; }
  uint32_t FirstValue() const { return firstValue_; }
  uint32_t SecondValue() const { return secondValue_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  FragmentScene* scene_;
  RenderNode* mainView_;
  RenderNode* mainRestore_;
  uint32_t firstValue_;
  uint32_t secondValue_;
  uint32_t capacity_;
  std::vector<View> views_;
  RenderCamera camera_;
  float brightness_ = 1.0f;
  uint32_t targetWidth_ = 0;
  uint32_t targetHeight_ = 0;
  uint32_t targetFormat_ = 0;
  uint32_t renderWidth_ = 0;
  uint32_t renderHeight_ = 0;
};
