// RadarPicture: flighttest's pictures of the ship's radar display
// (--radar-png). The flight's recording device draws the display's source
// through the radar display renderer and its kernels (game/radar/
// radar_kernels.h) into a 512 x 512 float target (a copy of the display as the
// contact list attaches it: the list's own source stays unattached, as no
// graphics manager runs here), seen from in front of and
// above the display in its own axes (the owner's transform undone, so a
// display without a cockpit frame still shows), and the target becomes a
// PNG, each channel c shown as c / (1 + c). Every radar effect draws
// through its kernel, on black; the plane, spheres and map overlays show
// only where their textures have pixels (the display item's textures get
// theirs from their level sets, which nothing loads here: their samples
// read 0, so the plane shows at most its jamming disc and sphere mark).
//
// Game thread, on the thread that owns the recording device's immediate
// context. Opened after the device and closed before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class o3dDevice;
class o3dxEffectSystem;
class SensorContactsComponent;

namespace flighttest {

class RadarPicture {
 public:
  static constexpr uint32_t kSize = 512;

  RadarPicture();
  ~RadarPicture();
  RadarPicture(const RadarPicture&) = delete;
  RadarPicture& operator=(const RadarPicture&) = delete;

  // False with a reason when the renderer, its effects or the target
  // cannot be made.
  bool Open(o3dDevice* device, o3dxEffectSystem* effects, std::string* error);
  void Close();
  // Draws the contact list's display as a view gathers it, with the
  // settings' size scale and luminance that attaching the display gives
  // it, and writes the picture to path; false with a reason when nothing
  // could be drawn or written.
  bool Write(const SensorContactsComponent& list, const std::string& path, std::string* error);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace flighttest
