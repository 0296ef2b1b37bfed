// Pictures of the client's screens: the client run in this process on a
// stand-in monitor with a scripted input file, the back buffer written as
// a PNG picture and the newest open movie's value tree as text each time
// the open screens change and have been shown for two frames (or at given
// frames instead).
//
// The run owns the process: it changes the working folder to a scratch
// folder holding the run's data, sets the client's named folders below it
// and runs the whole client (its job system, resources and UI) there, so
// nothing else of the engine may run at the same time. The scratch folder
// is removed at the end; the client's log is kept as "client.log" in the
// output folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ClientApplication;

struct ClientShotsOptions {
  std::string script;  // the scripted input file (the client's "Input"/"Script")
  std::string folder;  // where the pictures and value trees go (made when missing)
  // Frames (from 1) to write at instead of at screen changes.
  std::vector<uint32_t> frames;
  // Or texts of the client's log lines to write at, awaited in this order
  // (see ScreenShotWatcher): a picture after each frame whose log brought
  // the next one. The run ends with the last one's picture (unless `until`
  // ends it), and a run that ends before they have all appeared fails.
  // Not with frames; none may be empty.
  std::vector<std::string> lines;
  // The main flow's state whose screens end the run once written ("":
  // none); without it the run ends when the client quits or after
  // maxFrames frames.
  std::string until;
  uint32_t maxFrames = 3600;  // frames of 1/60 s, the hang guard
  uint32_t width = 1280, height = 720;
  // The run's data: the client's shipped configuration, and files and
  // folders copied into the scratch folder (a folder's contents, merged).
  std::string appConfig;
  std::vector<std::string> data;
  // The base overlay the client mounts (its "Resources"/"BaseOverlay"):
  // letters, digits and underscores only; "StandInDevTools" runs the
  // developer tools' menu.
  std::string baseOverlay = "StandInBase";
  // Measuring runs: no pictures or value trees (only the log goes to the
  // folder), the recording device counting its calls without keeping them or
  // touching pixels,
  // and after every frame its wall-clock seconds (of UpdateFrame), the
  // main flow's state and the open movies, oldest first.
  bool pictures = true;
  bool countCallsOnly = false;
  // The folder of the client's named folders (saves, profile, options),
  // kept after the run so a later run starts where this one left off ("":
  // one in the scratch folder, removed with it).
  std::string home;
  std::function<void(uint32_t frame, double seconds, const std::string& state,
                     const std::vector<std::string>& openMovies)>
      onFrame;
  // More elements of the run's local configuration, inside its root (the
  // web API's settings, say); written as given.
  std::string localSettings;
  // Called after every frame with the running client and the main flow's
  // state; false ends the run there ("by its driver"). A driver that sets
  // *failure ends it as a failed run.
  std::function<bool(ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure)> drive;
};

namespace ClientShots {
// False with the reason when the data, the output folder or the client's
// start-up failed, or a picture could not be written; otherwise the
// report in *out: one line per shot, then how the run ended.
bool Run(const ClientShotsOptions& options, std::string* out, std::string* error);
// The built stand-in data of this build (the shipped configuration and
// the sets scripts/run copies) in `options`.
void UseStandInData(ClientShotsOptions* options);
// The client's back buffer as a PNG picture at `path`, once the UI's jobs
// have settled; false with the reason when there is no device, the buffer
// is not in a four-byte colour layout or the file cannot be written.
bool WriteBackBuffer(ClientApplication& client, const std::string& path, std::string* error);
// "10,60,600" as frame numbers (each 1 or more); false for anything else.
bool ParseFrameList(const std::string& text, std::vector<uint32_t>* frames);
}  // namespace ClientShots
