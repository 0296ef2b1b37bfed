// A ready rendering service for lit-location tests that records what it is
// asked: capture submissions (cancels of a still-accepted request first, as
// the capture service does, and status 1 on every submission), the current
// per-view light source, the default environments' maps and rotations and
// its change listeners; a "MainView" at a settable transform. Captures are
// delivered by the test (Deliver).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/graphics_manager.h"
#include "engine/postfx/envmap_capture.h"
#include "engine/renderer/lighting_record.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/interfaces/node_transforms.h"

namespace lighting_test {

// Calls from the lighting code land in public members, which a test reads afterwards or sets
// beforehand to choose the answers. A capture request goes through SubmitEnvmapCapture, which
// stores it and reports acceptance before returning; it then stays open until the test calls
// Deliver or the code cancels it. Targets, records, textures and listeners are kept as plain
// pointers and never freed here, so they must outlive their use.
class RecordingRendering final : public IRenderingService, public INodeTransforms {
 public:
  struct Submission {
    EnvmapCaptureRequestBase* target = nullptr;
    o3dTexture* source = nullptr;
    float value = 0.0f;
    uint32_t size = 0;
    uint8_t flags = 0;
    bool emptyViewName = false;
  };

  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  void SubmitEnvmapCapture(const EnvmapCaptureRequest& request) override {
    Submission s;
    s.target = request.target;
    s.source = request.secondTarget;
    // The bytes are copied as they stand, so the value is read as a float by its bit pattern with
    // no numeric conversion.
    std::memcpy(&s.value, &request.value, sizeof(float));
    s.size = request.size;
    // Switch n becomes bit n, so switches 0 and 3 alone give 1 + 8 = 9. Seven switches fit in the
    // 8-bit field.
    for (uint32_t bit = 0; bit < 7; ++bit) {
      if (request.switches[bit]) s.flags = static_cast<uint8_t>(s.flags | (1u << bit));
    }
    s.emptyViewName = request.cameraName.IsEmpty();
    // The entry is stored before the status call, so a target that reacts by submitting again adds
    // its entry after this one.
    submissions.push_back(s);
    if (request.target != nullptr) request.target->OnStatus(EnvmapCaptureRequestBase::kAccepted, {}, {});
  }
  void CancelEnvmapCaptureOf(EnvmapCaptureRequestBase* request) override {
    // A cancel is recorded even for a null request, which then simply gets no status.
    cancels.push_back(request);
    if (request != nullptr) request->OnStatus(EnvmapCaptureRequestBase::kCancelled, {}, {});
  }
  uint32_t GetCaptureViewMask() const override { return captureViewMask; }
  bool GetCurrentEnvironmentTextures(o3dTexture** first, o3dTexture** second) const override {
    *first = textures[0];
    *second = textures[1];
    // One texture is enough for success, so a caller can get true with one of the two outputs
    // null.
    return textures[0] != nullptr || textures[1] != nullptr;
  }
  LightingRecord* GetDefaultBodyMap() const override { return defaultBodyMap; }
  void SetDefaultEnvironmentMap(uint32_t channel, LightingRecord* record) override {
    // Channels from 2 upwards are ignored, which keeps the write inside the two-element array.
    if (channel < 2) maps[channel] = record;
  }
  void SetDefaultEnvironmentRotation(uint32_t channel, const float rows[3][4]) override {
    // The size comes from the member, 3 x 4 floats or 48 bytes, because the rows parameter is
    // really a pointer and its sizeof would be wrong.
    if (channel < 2) std::memcpy(rotations[channel], rows, sizeof(rotations[channel]));
  }
  void SetPerViewLightSource(const IPerViewLightSource* source) override { lightSource = source; }
  const IPerViewLightSource* GetPerViewLightSource() const override { return lightSource; }
  void AddChangeListener(IRenderingChangeListener* listener) override {
    // Adding the same listener twice keeps one entry, so a change reaches it once and one removal
    // is enough.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
  }
  void RemoveChangeListener(IRenderingChangeListener* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  void NotifyChange() {
    // Looping over a copy lets a listener add or remove listeners from its callback. One removed
    // during the round is still told, so it must stay alive until the round ends.
    const std::vector<IRenderingChangeListener*> told = listeners;
    for (IRenderingChangeListener* listener : told) listener->OnRenderingChanged();
  }
  // The capture service's delivery: the result, then status 2.
  static void Deliver(EnvmapCaptureRequestBase* request, LightingRecord* record) {
    // The result goes in first so that the request already has it when the delivered status
    // arrives.
    request->SetResult(record);
    request->OnStatus(EnvmapCaptureRequestBase::kDelivered, {}, {});
  }
  // Submissions to one request object.
  size_t SubmissionsTo(const EnvmapCaptureRequestBase* request) const {
    return static_cast<size_t>(std::count_if(submissions.begin(), submissions.end(),
                                             [request](const Submission& s) { return s.target == request; }));
  }

  // The name is ignored here, whereas FindNode accepts only "MainView" and leaves the output
  // untouched for other names.
  oMatrix44 GetNodeTransform(const char*) const override { return mainView; }
  bool FindNode(const char* name, oMatrix44* transform) const override {
    if (std::string(name) != "MainView") return false;
    *transform = mainView;
    return true;
  }

  std::vector<Submission> submissions;
  std::vector<EnvmapCaptureRequestBase*> cancels;
  std::vector<IRenderingChangeListener*> listeners;
  const IPerViewLightSource* lightSource = nullptr;
  LightingRecord* maps[2] = {};
  float rotations[2][3][4] = {};
  LightingRecord* defaultBodyMap = nullptr;
  o3dTexture* textures[2] = {};
  uint32_t captureViewMask = 0xFFFFFFFFu;
  oMatrix44 mainView = oMatrix44::Identity();
};

}  // namespace lighting_test
