// The application's graphics start-up around the device layer: the list of
// usable displays (adapters of feature level 10.0 and above that have an
// output, with their resolutions and refresh rates), the display description
// built from a selection and the display settings, the device-creation job
// that makes the system, the window and the device and draws a first frame,
// the per-frame present and display-change jobs, the device callbacks with
// the GPU out-of-memory handler, and graphics shutdown.
//
// The application supplies what lives above this layer through
// GraphicsHost: the game window, message boxes, the display settings, the
// telemetry sink, frame scheduling and ending the application.
//
// Threads: every member runs on the RunLoop thread, which becomes the device
// thread. Bad input: selections out of range fall back to the first output
// and mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_system.h"

class o3dDevice;
class o3dSurface;
class o3dxEffectSystem;

struct DisplayRate {
  float rate;
  uint32_t numerator;
  uint32_t denominator;
  uint32_t modeIndex;  // index into the output's modes
};
struct DisplayResolution {
  uint32_t width;
  uint32_t height;
  uint32_t format;
  std::vector<DisplayRate> rates;
};
struct DisplayOutput {
  uint32_t index;
  o3dOutputDesc desc;
  std::vector<DisplayResolution> resolutions;
};
struct DisplayAdapter {
  uint32_t number;  // position in the system's adapter list
  o3dAdapterDesc desc;
  std::vector<DisplayOutput> outputs;
};
struct DisplayList {
  std::vector<DisplayAdapter> adapters;
  // True when some output lists a mode.
  bool HasMode() const;
};

struct DisplaySelection {
  uint32_t adapter = 0;  // index into DisplayList::adapters
  uint32_t output = 0;
  uint32_t resolution = 0;
  uint32_t rate = 0;
};

// The display settings: "FullScreen" (0 windowed, 1 full screen, 2
// borderless), "VSync", "PresentInterval" (1-4).
struct DisplaySettings {
  int32_t fullScreen = 0;
  int32_t vsync = 1;
  int32_t presentInterval = 1;
};

class GraphicsHost {
 public:
  virtual ~GraphicsHost() = default;
  // The game window (null when it cannot be made).
  virtual void* CreateGameWindow() = 0;
  virtual void ShowMessage(const char* caption, const char* text) = 0;
  virtual DisplaySettings ReadDisplaySettings() = 0;
  // The selection the saved settings name within the list.
  virtual DisplaySelection SavedSelection(const DisplayList& list) = 0;
  // An installed display hook may adjust a description.
  virtual void AdjustDisplayDesc(o3dDisplayDesc*) {}
  // Telemetry: false when no sink is set.
  virtual bool SendTelemetry(const char* /*event*/, const char* /*parameters*/) { return false; }
  virtual double NowSeconds() = 0;
  virtual bool IsRunning() = 0;
  virtual void ScheduleNextFrame() = 0;
  virtual void EndApplication() = 0;
};

// The texts the start-up shows.
extern const char kSystemErrorCaption[];
extern const char kNoAdapterMessage[];
extern const char kNoDisplayModeMessage[];
extern const char kNoDeviceMessage[];

DisplayList BuildDisplayList(o3dSystem* system);
o3dDisplayDesc BuildDisplayDesc(void* window, const DisplayList& list, const DisplaySelection& selection,
                                const DisplaySettings& settings);

class GraphicsStartup {
 public:
  explicit GraphicsStartup(GraphicsHost* host) : host_(host) {}
  ~GraphicsStartup();
  GraphicsStartup(const GraphicsStartup&) = delete;
  GraphicsStartup& operator=(const GraphicsStartup&) = delete;

  // Whether the device job should run: without monitors (headless) nothing of
  // the graphics layer is made and one line is logged.
  static bool HasDisplay(uint32_t monitorCount);
  // The device-creation job: true when a device exists afterwards.
  bool DeviceCreationJob();
  bool CreateDisplayDevice();
  bool ApplyDisplaySettings(const DisplaySelection& selection);
  // Once a frame: applies a pending display change (kept pending on failure).
  void DisplayChangeJob();
  void PresentFrameJob();
  void RequestDisplayChange(const DisplaySelection& selection);
  // Applies a selection at once: on success it becomes the current one and
  // a pending change is dropped; on failure nothing changes.
  bool ApplyDisplayChange(const DisplaySelection& selection);
  // Removes the callbacks, releases the device and the system and logs the
  // device calls made (the recording device's summary).
  void GraphicsShutdown();

  o3dSystem* System() const { return system_; }
  o3dDevice* Device() const { return device_; }
  // The device's effect system (made by the device job with 65,536 bytes of
  // global storage, released at shutdown before the device); null without a
  // device. Holders of it longer than the start-up take a reference.
  o3dxEffectSystem* EffectSystem() const { return effects_; }
  const DisplayList& Displays() const { return list_; }
  const DisplaySelection& Selection() const { return selection_; }
  bool HasPendingChange() const { return pending_; }

  // The out-of-memory handler the device calls (through a static entry).
  bool OnGpuOutOfMemory(uint32_t bytes);
  void SetFatalOnOutOfMemory(bool fatal) { fatalOutOfMemory_ = fatal; }
  uint32_t OutOfMemoryFailures() const { return failures_; }
  double TelemetryInterval() const { return telemetryInterval_; }

  static void InstallDeviceCallbacks(o3dDevice* device, GraphicsStartup* owner);

 private:
  GraphicsHost* host_;
  o3dSystem* system_ = nullptr;
  o3dDevice* device_ = nullptr;
  o3dSurface* backBuffer_ = nullptr;
  o3dxEffectSystem* effects_ = nullptr;
  void* window_ = nullptr;
  DisplayList list_;
  DisplaySelection selection_;
  DisplaySelection pendingSelection_;
  bool pending_ = false;
  bool fatalOutOfMemory_ = false;
  uint32_t failures_ = 0;
  double telemetryInterval_ = 60.0;
  double lastTelemetry_ = -1.0e300;
};
