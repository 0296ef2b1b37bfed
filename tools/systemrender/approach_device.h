// The approach's drawing device: the recording device opened at the
// approach's screen size, a fragment render manager on it with the stand-in
// effect archive (whose shader globals hold the "gStellarBody" parameters
// the binders write) and the renderer's start-up run on it as the client
// runs it (material resources load from then on and build their pass
// effects here), the pipeline's pass groups, one view of the main group's
// first pass (where the bodies draw), and the celestial body renderer
// joined to that view as the client's pipeline joins it. The scene's render
// objects reach the renderer as their IBodyRenderer.
//
// Each body is drawn in a frame of its own, so that the device's calls of
// that frame are the body's: DrawBody submits it, renders the frame from
// the approach's camera and describes what the device was asked to draw.
//
// Single-threaded (the tool's frame loop, which is the device thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IBodyRenderer;
class ResourceObject;
class oFragmentRenderManager;
class RenderCamera;

namespace systemrender {

class ApproachDevice {
 public:
  ApproachDevice();
  ~ApproachDevice();
  ApproachDevice(const ApproachDevice&) = delete;
  ApproachDevice& operator=(const ApproachDevice&) = delete;

  // False with the reason when the device, the archive or the renderer
  // cannot be made.
  bool Open(uint32_t width, uint32_t height, const std::string& effectsArchive, std::string* error);
  // Once the overlays holding the body materials are mounted (their type is
  // the manager's, so they load only after Open): the renderer's atmosphere
  // materials are named in `materials`, and the renderer joins the view.
  bool Attach(ResourceObject* materials, std::string* error);
  // Lets the renderer, the view and the device go (the body objects must
  // have let their records go first).
  void Close();
  bool IsOpen() const;

  IBodyRenderer* Bodies() const;
  oFragmentRenderManager* Manager() const;
  // The view the bodies are submitted to.
  const void* View() const;

  // One frame of one body: `submit` hands the body's records to View(),
  // the frame is drawn from the camera, and `out` gets the nodes and
  // atmosphere records the view holds, the passes their binders draw in, the draws the device was asked for, and the
  // body parameters the binders left: the sphere's alpha over its billboard
  // and, when the billboard was drawn, its alpha.
  void DrawBody(const RenderCamera& camera, const std::function<void()>& submit, std::string* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace systemrender
