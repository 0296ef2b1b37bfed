// HudPicture: flighttest's pictures of the HUD's panel movies (with
// --hud-dump). The flight's panel movies are headless (their views never
// draw), so a picture captures the movie's current frame itself and draws
// it with the kit's renderer over a renderer backend of its own on the
// flight's recording device, into a target of the HUD's size that starts
// black, as the game's frame would hold its scene under the displays; the
// target becomes a PNG.
//
// Game thread, while the UI kit runs and no movie job is running (the HUD
// waits for them each frame). Opened after the device and closed before
// the kit and the device go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class o3dDevice;
class o3dxEffectSystem;
namespace sui {
class Movie;
}

namespace flighttest {

class HudPicture {
 public:
  HudPicture();
  ~HudPicture();
  HudPicture(const HudPicture&) = delete;
  HudPicture& operator=(const HudPicture&) = delete;

  // The backend and a width x height target on the device; false with a
  // reason when either cannot be made.
  bool Open(o3dDevice* device, o3dxEffectSystem* effects, uint32_t width, uint32_t height, std::string* error);
  void Close();
  bool IsOpen() const { return parts_ != nullptr; }
  // Draws the movie as it shows now and writes the picture to path, the
  // number of its pixels that are not black in *drawn and, when draws is
  // given, one line per draw the device recorded for it ("<call> count
  // <n> instances <n> start <n> base <n> topology <n> vs <id> ps <id>
  // target <id> depth <id> cpu <0|1>"); false with a reason when nothing
  // is open, the movie shows nothing or the file cannot be written.
  bool Write(sui::Movie* movie, const std::string& path, uint32_t* drawn, std::string* error,
             std::vector<std::string>* draws = nullptr);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace flighttest
