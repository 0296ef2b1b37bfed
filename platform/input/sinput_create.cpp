/*
 * Picks an input back end by name and hands its Platform to the caller. An unknown name, an
 * unreadable script or a back end left out of the build gives null and, when error is not null, a
 * message.
 */
#include <fstream>
#include <sstream>

#include "platform/input/sinput_platform.h"

namespace sinput {

std::unique_ptr<Platform> CreateNullPlatform();
#if SINPUT_HAVE_EVDEV
std::unique_ptr<Platform> CreateEvdevPlatform(const std::string& layout);
#endif

bool EvdevAvailable() { return SINPUT_HAVE_EVDEV != 0; }

std::unique_ptr<Platform> CreatePlatform(const std::string& backend, const std::string& scriptPath,
                                         const std::string& layout, std::string* error) {
  if (backend.empty() || backend == "none") return CreateNullPlatform();
  if (backend == "scripted") {
    std::string text;
    // An empty path is no failure: the scripted back end then starts with an empty text.
    if (!scriptPath.empty()) {
      std::ifstream file(scriptPath, std::ios::binary);
      if (!file) {
        if (error != nullptr) *error = "Input script \"" + scriptPath + "\" cannot be read";
        return nullptr;
      }
      std::stringstream content;
      content << file.rdbuf();
      text = content.str();
    }
    return CreateScriptedPlatform(text, layout);
  }
  if (backend == "evdev") {
#if SINPUT_HAVE_EVDEV
    return CreateEvdevPlatform(layout);
#else
    // The name is still known in such a build, so the caller learns why it failed.
    if (error != nullptr) *error = "Input back end \"evdev\" was not built (libevdev, libudev or libxkbcommon missing)";
    return nullptr;
#endif
  }
  if (error != nullptr) *error = "Unknown input back end \"" + backend + "\"";
  return nullptr;
}

}  // namespace sinput
