// The built client, run headless in a temporary folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "client/client_application.h"
#include "client/client_graphics.h"
#include "client/client_root.h"
#include "engine/activities/bound_interface.h"
#include "engine/activities/state_machine_host.h"
#include "engine/graphics/galaxy_background_kernel.h"
#include "engine/graphics/galaxy_background_renderer.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/map_scene.h"
#include "engine/graphics/motion_indicator_lines.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/graphics/text_mesh_set.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/models/model_set_records.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/material_param_block.h"
#include "engine/renderer/render_camera.h"
#include "galaxy/bodydata/planet_sphere_mesh.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "galaxy/bodyrender/planet_render_object.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/ring_rock_model.h"
#include "galaxy/bodyrender/star_render_object.h"
#include "galaxy/bodyrender/star_visual.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systemscene/star_system_scene.h"
#include "game/audio/flight_transition_audio.h"
#include "game/audio/stellar_ambience.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/skybox_galaxy_renderer.h"
#include "game/galaxymap/skybox_map_component.h"
#include "game/galaxyserver/survey_cache.h"
#include "game/galaxyserver/survey_data_trade.h"
#include "game/gameflow/location_information_component.h"
#include "game/graphics/background_node_component.h"
#include "game/graphics/graphics_manager_component.h"
#include "game/graphics/label_mesh_components.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "game/interfaces/label_meshes.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/survey_data.h"
#include "game/lighting/fog_volumes.h"
#include "game/radar/location_schematic_display.h"
#include "game/radar/schematic_display.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/app/command_line.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/main_thread_requests.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/survey_store.h"
#include "tools/webapi_standin/webapi_standin.h"

#ifndef STARCLIENT_PATH
#error "STARCLIENT_PATH names the client executable"
#endif

namespace client_end_to_end_test {

using test_support::ReadWholeFile;

// A server tool as a process that serves until its input closes (then it
// is waited for; a hang guard ends it); its first line is its address.
class ServerProcess {
 public:
  ServerProcess(const char* path, const std::vector<std::string>& args) {
    int input[2];
    int output[2];
    // Close-on-exec: no other process (the client, a second server) keeps
    // this one's input open.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      close(input[1]);
      close(output[0]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(path));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(path, argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
  }
  ~ServerProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !test_support::WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  // The first line it prints (blocking; empty when it ended first).
  std::string FirstLine() { return NextLine(); }
  // Ends it at once, as a crash would, and waits for it.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Closes its input and answers all it printed after the first line.
  std::string CloseAndReadRest() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    std::string rest;
    while (!ended_) rest += NextLine() + "\n";
    return rest;
  }

 private:
  std::string NextLine() {
    std::string line;
    char c = 0;
    while (out_ >= 0 && !ended_) {
      if (read(out_, &c, 1) != 1) {
        ended_ = true;
        break;
      }
      if (c == '\n') break;
      line += c;
    }
    return line;
  }
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool ended_ = false;
};

// The web API in this process, over the commander store the island server
// shares, so that a test can offer survey data and read what was asked.
class WebApiHere {
 public:
  // Opens the store file; Start then serves.
  explicit WebApiHere(const std::string& storePath) {
    std::string error;
    store_ = standin_store::Store::OpenFile(storePath, std::string(), &error);
    if (store_ == nullptr) error_ = error;
  }
  bool Opened() const { return store_ != nullptr; }
  const std::string& Error() const { return error_; }
  void Start(const std::string& token, const std::string& island) {
    webapi_standin::StandIn::Options options;
    options.https = true;
    options.clientToken = token;
    options.fixtures = std::string(STANDIN_SOURCE_DATA) + "/webapi";
    options.store = store_.get();
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    server_->SetServers({island});
  }
  webapi_standin::StandIn& Server() { return *server_; }
  int64_t Credits(uint64_t commander) {
    const standin_store::StoreData data = store_->Snapshot();
    const standin_store::StoredCommander* stored = data.FindCommander(commander);
    return stored != nullptr ? stored->credits : -1;
  }
  // The requests made on that path, in order.
  std::vector<webapi_standin::RecordedRequest> On(const std::string& path) {
    std::vector<webapi_standin::RecordedRequest> out;
    for (const webapi_standin::RecordedRequest& request : server_->Requests()) {
      if (request.path == path) out.push_back(request);
    }
    return out;
  }

 private:
  std::unique_ptr<standin_store::Store> store_;
  std::string error_;
  std::unique_ptr<webapi_standin::StandIn> server_;
};

// The window layer that the test's thread serves while it lives: a client
// on a display makes its device through it.
class WindowLayer {
 public:
  WindowLayer() { MainThreadRequests::Open(); }
  ~WindowLayer() { MainThreadRequests::Close(); }
  WindowLayer(const WindowLayer&) = delete;
  WindowLayer& operator=(const WindowLayer&) = delete;
};

class ClientEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    test_support::WriteWholeFile(folder_ + "/AppConfig.xml",
                                 "<AppConfig><Network><LogFile>e2e</LogFile></Network></AppConfig>\n");
    // Input written to a client that has already ended fails the run's own
    // checks (its exit status and log) instead of killing the test binary.
    signal(SIGPIPE, SIG_IGN);
  }

  // The client's environment: its named folders in the temporary folder.
  std::string Environment() const {
    return "XDG_DATA_HOME='" + folder_ + "/xdg/data' XDG_CONFIG_HOME='" + folder_ + "/xdg/config' XDG_PICTURES_DIR='" +
           folder_ + "/xdg/pictures'";
  }
  std::string Log() const { return ReadWholeFile(folder_ + "/Logs/e2e.log"); }

  // The stand-in base overlay, the stand-in start-up set and the stand-in
  // items (the child's rig is found through its item) in the folder.
  void PlaceStandInBase() const {
    const std::string overlay = ReadWholeFile(std::string(STANDIN_BASE_OVERLAY) + ".ovl");
    ASSERT_FALSE(overlay.empty());
    test_support::WriteWholeFile(folder_ + "/StandInBase.ovl", overlay);
    std::error_code copied;
    std::filesystem::copy(STANDIN_STARTUP_DATA, folder_, std::filesystem::copy_options::recursive, copied);
    ASSERT_FALSE(copied) << copied.message();
    std::filesystem::copy(STANDIN_ITEMS_DATA, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
  }
  // The stand-in graphics data (effects and materials) beside the client.
  void PlaceGraphicsData() const {
    std::error_code copied;
    std::filesystem::copy(STANDIN_GRAPHICS_DATA, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
  }
  // The stand-in galaxy and its celestial data beside the client.
  void PlaceGalaxyData() const {
    std::error_code copied;
    for (const char* data : {STANDIN_GALAXY_DATA, STANDIN_CELESTIAL_DATA}) {
      std::filesystem::copy(
          data, folder_, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
          copied);
      ASSERT_FALSE(copied) << copied.message();
    }
  }
  // The stand-in base and graphics on a 320x180 stand-in monitor, with
  // verbose network logging.
  void PlaceStandInMonitorBase() const {
    ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
    ASSERT_NO_FATAL_FAILURE(PlaceGraphicsData());
    test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                                 "<AppConfig><Display><StandInMonitor>320x180</StandInMonitor></Display>"
                                 "<Network><VerboseLogging>2</VerboseLogging></Network>"
                                 "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources></AppConfig>\n");
  }

  // The front-end walk's data and its script up to the flight at half
  // throttle, then `thenScript`, with a local configuration (`more`:
  // further sections).
  void PlaceFrontEndWalk(const std::string& more, const std::string& thenScript = "") const {
    ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
    std::error_code copied;
    for (const char* data : {STANDIN_GALAXY_DATA, STANDIN_CELESTIAL_DATA, STANDIN_ITEMS_DATA, STANDIN_CONTROLS_DATA}) {
      std::filesystem::copy(
          data, folder_, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
          copied);
      ASSERT_FALSE(copied) << copied.message();
    }
    const std::string ships = ReadWholeFile(std::string(STANDIN_SHIPS_OVERLAY) + ".ovl");
    ASSERT_FALSE(ships.empty());
    test_support::WriteWholeFile(folder_ + "/StandInShips.ovl", ships);
    // The station set the start location's station is made with, as
    // scripts/run mounts it.
    const std::string stations = ReadWholeFile(std::string(STANDIN_STATIONS_OVERLAY) + ".ovl");
    ASSERT_FALSE(stations.empty());
    test_support::WriteWholeFile(folder_ + "/StandInStations.ovl", stations);
    test_support::WriteWholeFile(folder_ + "/StandInUI.ovl", ReadWholeFile(STANDIN_UI_OVERLAY));
    std::filesystem::copy(std::string(STANDIN_SOURCE_DATA) + "/ControlSchemes", folder_ + "/ControlSchemes",
                          std::filesystem::copy_options::recursive, copied);
    ASSERT_FALSE(copied) << copied.message();
    // The read-only player option presets ("OptionDefaults/Player").
    std::filesystem::copy(std::string(STANDIN_SOURCE_DATA) + "/options", folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
    const std::string walk = ReadWholeFile(std::string(STANDIN_SOURCE_DATA) + "/input/FrontEndWalk.script");
    const size_t flight = walk.find("# The ship flies at half throttle");
    ASSERT_NE(flight, std::string::npos);
    test_support::WriteWholeFile(folder_ + "/FrontEndWalk.script", walk.substr(0, flight) + thenScript);
    test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                                 "<AppConfig>" + more +
                                     "<Network><VerboseLogging>2</VerboseLogging></Network>"
                                     "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                                     "<Input><Backend>scripted</Backend><Script>FrontEndWalk.script</Script></Input>"
                                     "</AppConfig>\n");
  }

  // The stand-in base overlay compiled from its sources with the walk's
  // start 20,000 km from Earth (body 3 of "Sol"), facing it, in place of
  // the shipped start at "Piazzi Station", for a run that looks at Earth.
  void PlaceStandInBaseStartingAtEarth() const {
    std::vector<std::string> texts;
    const std::string sources = STANDIN_BASE_SOURCES;
    for (size_t from = 0; from <= sources.size();) {
      const size_t bar = std::min(sources.find('|', from), sources.size());
      texts.push_back(ReadWholeFile(sources.substr(from, bar - from)));
      ASSERT_FALSE(texts.back().empty()) << sources.substr(from, bar - from);
      from = bar + 1;
    }
    const std::string shipped = "<Text>Sol</Text><U32>19</U32>\n        <F64>0.0</F64><F64>0.0</F64><F64>-5000.0</F64>";
    const size_t at = texts[0].find(shipped);
    ASSERT_NE(at, std::string::npos) << "the shipped start";
    texts[0].replace(at, shipped.size(),
                     "<Text>Sol</Text><U32>3</U32>\n        <F64>0.0</F64><F64>0.0</F64><F64>20000000.0</F64>");
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPackSources(texts, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(folder_ + "/StandInBase"));
  }

  // Runs the client with its shell's input held open until every text of
  // `waitFor` stands in its log, then gives it `then` as
  // input and waits for it to end; std::system's status. The run's own
  // pace decides when the texts come: the hang guard gives the input
  // after three minutes whatever the log holds, and the checks then fail.
  int RunUntilLogged(const std::vector<std::string>& waitFor, const std::string& then) const {
    const std::string command = "cd '" + folder_ + "' && env " + Environment() + " '" + STARCLIENT_PATH +
                                "' -noninteractive > out.txt 2> err.txt";
    FILE* input = popen(command.c_str(), "w");
    if (input == nullptr) return -1;
    test_support::WaitUntil([&] {
      const std::string log = Log();
      for (const std::string& text : waitFor) {
        if (log.find(text) == std::string::npos) return false;
      }
      return true;
    });
    std::fputs(then.c_str(), input);
    std::fflush(input);
    return pclose(input);
  }

  // Starts the island server on loopback (on `port`, 0: a free one) over
  // the folder's commander store, the stand-in client resources and the
  // stand-in mission templates; its address ("127.0.0.1:<port>").
  std::string StartIsland(uint16_t port = 0) {
    std::vector<std::string> args = {"--store",    folder_ + "/store.xml",
                                     "--data",     STANDIN_ISLAND_DATA,
                                     "--missions", std::string(STANDIN_SOURCE_DATA) + "/missions"};
    if (port != 0) args.insert(args.end(), {"--port", std::to_string(port)});
    island_ = std::make_unique<ServerProcess>(ISLANDSERVER_PATH, args);
    const std::string listening = island_->FirstLine();
    const std::string prefix = "islandserver listening on ";
    if (listening.rfind(prefix, 0) != 0) {
      ADD_FAILURE() << listening;
      return std::string();
    }
    return listening.substr(prefix.size());
  }

  // The online run's servers: the commander store, an island server and
  // the HTTPS web API naming it, and the walk's data and script (then
  // `thenScript`) with the web API's settings. `island_address_` is where
  // the island server listens.
  void StartServers(const std::string& thenScript = "") {
    std::error_code copied;
    std::filesystem::copy(std::string(STANDIN_SOURCE_DATA) + "/webapi/commanders/StandInPilot.xml",
                          folder_ + "/store.xml", copied);
    ASSERT_FALSE(copied) << copied.message();
    island_address_ = StartIsland();
    ASSERT_FALSE(island_address_.empty());
    const std::string token = "ClientEndToEndTokenClientEndToEndTokenClientEndToEndToken";
    webApi_ = std::make_unique<ServerProcess>(
        WEBAPI_STANDIN_PATH,
        std::vector<std::string>{"--https", "--ca-out", folder_ + "/ca.pem", "--token", token, "--servers",
                                 island_address_, "--fixtures", std::string(STANDIN_SOURCE_DATA) + "/webapi", "--store",
                                 folder_ + "/store.xml"});
    const std::string url = webApi_->FirstLine();
    ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
    ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk("<WebApi><ProductionHost>" + url.substr(8) +
                                                  "</ProductionHost><ClientToken>" + token + "</ClientToken><CaFile>" +
                                                  folder_ + "/ca.pem</CaFile></WebApi>",
                                              thenScript));
  }

  // The online servers with the web API in this process (webApiHere_,
  // where a test offers survey data and reads what was asked): the
  // commander store, the island server, and the walk's data and script
  // with the web API's settings.
  void StartServersHere() {
    std::error_code copied;
    std::filesystem::copy(std::string(STANDIN_SOURCE_DATA) + "/webapi/commanders/StandInPilot.xml",
                          folder_ + "/store.xml", copied);
    ASSERT_FALSE(copied) << copied.message();
    island_address_ = StartIsland();
    ASSERT_FALSE(island_address_.empty());
    webApiHere_ = std::make_unique<WebApiHere>(folder_ + "/store.xml");
    ASSERT_TRUE(webApiHere_->Opened()) << webApiHere_->Error();
    const std::string token = "ClientEndToEndTokenClientEndToEndTokenClientEndToEndToken";
    webApiHere_->Start(token, island_address_);
    test_support::WriteWholeFile(folder_ + "/ca.pem", webApiHere_->Server().CertificatePem());
    ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk(
        "<WebApi><ProductionHost>127.0.0.1:" + std::to_string(webApiHere_->Server().Port()) +
        "</ProductionHost><ClientToken>" + token + "</ClientToken><CaFile>" + folder_ + "/ca.pem</CaFile></WebApi>"));
  }

  // Starts the client with its shell's input held open, and logs it in
  // once the title menu shows; null when it could not be started.
  FILE* StartLoggedInClient() const {
    const std::string command = "cd '" + folder_ + "' && env " + Environment() + " '" + STARCLIENT_PATH +
                                "' -noninteractive > out.txt 2> err.txt";
    FILE* input = popen(command.c_str(), "w");
    if (input == nullptr) return nullptr;
    test_support::WaitUntil([&] { return Log().find("entering 'Title'") != std::string::npos; });
    std::fputs("ServerToken machine-token auth-token\n", input);
    std::fflush(input);
    return input;
  }

  // Gives the shell's quit and waits for the client to end; its exit code
  // (-1 when it did not end by itself).
  int Quit(FILE* input) const {
    std::fputs("quit 10\n", input);
    std::fflush(input);
    const int exit = pclose(input);
    return WIFEXITED(exit) ? WEXITSTATUS(exit) : -1;
  }

  // Where each text is found in the log, in order; fails at the first one
  // missing.
  void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) const {
    size_t at = 0;
    for (const std::string& text : texts) {
      const size_t found = log.find(text, at);
      ASSERT_NE(found, std::string::npos) << text << "\n" << log;
      at = found;
    }
  }

  test_support::TempFolder temp_{"client_e2e_"};
  const std::string folder_ = temp_.Path();
  std::unique_ptr<ServerProcess> island_;
  std::unique_ptr<ServerProcess> webApi_;
  std::string island_address_;
  std::unique_ptr<WebApiHere> webApiHere_;
};

TEST_F(ClientEndToEndTest, RunsAFixedNumberOfFramesAnswersTheShellAndExitsZero) {
  const std::string command = "cd '" + folder_ + "' && printf 'help\\nquit 20\\n' | env " + Environment() + " '" +
                              STARCLIENT_PATH + "' -noninteractive > out.txt 2> err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  EXPECT_NE(log.find("Application started"), std::string::npos) << log;
  EXPECT_NE(log.find("\"RootGameObject\" not found: running with no world"), std::string::npos) << log;
  const size_t ended = log.find("Main loop ended after ");
  ASSERT_NE(ended, std::string::npos) << log;
  // The countdown starts when the line arrives, which depends on when the
  // reader thread runs; the shell's tests pin the count itself.
  const int frames = std::atoi(log.c_str() + ended + 22);
  EXPECT_GE(frames, 20);
  EXPECT_NE(log.find("Application shutting down"), std::string::npos) << log;
  EXPECT_NE(ReadWholeFile(folder_ + "/out.txt").find("quit [{uint32}]"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(folder_ + "/Logs/history.cmd"), "help\nquit 20\n");
  EXPECT_EQ(access((folder_ + "/Logs/debugOutput.01.log").c_str(), F_OK), 0);
}

TEST_F(ClientEndToEndTest, SigtermAndSigintEndTheRunCleanly) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    std::remove((folder_ + "/Logs/e2e.log").c_str());
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string dataHome = folder_ + "/xdg/data";
    const std::string configHome = folder_ + "/xdg/config";
    const std::string pictures = folder_ + "/xdg/pictures";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Standard input stays open (and silent) for as long as the test runs.
      dup2(input[0], 0);
      close(input[1]);
      if (chdir(folder_.c_str()) != 0) _exit(90);
      setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
      setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
      setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
      execl(STARCLIENT_PATH, STARCLIENT_PATH, "-noninteractive", static_cast<char*>(nullptr));
      _exit(91);
    }
    close(input[0]);
    EXPECT_TRUE(test_support::WaitUntil([&] { return Log().find("Main loop started") != std::string::npos; }));
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(input[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Log().find("Main loop ended after "), std::string::npos);
    EXPECT_NE(Log().find("Application shutting down"), std::string::npos);
  }
}

TEST_F(ClientEndToEndTest, AScriptThatRunsItselfStillEndsOnSigterm) {
  // Every line starts the script again: it nests to its limit on every line
  // for as long as it is let run.
  std::string script;
  for (int i = 0; i < 10; ++i) script += "exec self.cmd\n";
  test_support::WriteWholeFile(folder_ + "/self.cmd", script);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const std::string dataHome = folder_ + "/xdg/data";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], 0);
    close(input[1]);
    if (chdir(folder_.c_str()) != 0) _exit(90);
    if (freopen("out.txt", "w", stdout) == nullptr) _exit(92);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dataHome.c_str(), 1);
    setenv("XDG_PICTURES_DIR", dataHome.c_str(), 1);
    execl(STARCLIENT_PATH, STARCLIENT_PATH, "-noninteractive", static_cast<char*>(nullptr));
    _exit(91);
  }
  close(input[0]);
  const char line[] = "exec self.cmd\n";
  ASSERT_EQ(write(input[1], line, sizeof(line) - 1), static_cast<ssize_t>(sizeof(line) - 1));
  // The script is running once its nesting limit has been met.
  EXPECT_TRUE(test_support::WaitUntil(
      [&] { return ReadWholeFile(folder_ + "/out.txt").find("Scripts nested too deeply") != std::string::npos; }));
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);  // without the quit check this never returns
  close(input[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(Log().find("Application shutting down"), std::string::npos);
}

TEST_F(ClientEndToEndTest, ALogNameWithAFolderStaysInTheLogFolder) {
  test_support::WriteWholeFile(folder_ + "/AppConfig.xml",
                               "<AppConfig><Network><LogFile>../victim</LogFile></Network>"
                               "<Threads><KernelJobQueueSize>1</KernelJobQueueSize>"
                               "<WorkerThreadStackSize>16</WorkerThreadStackSize></Threads></AppConfig>\n");
  test_support::WriteWholeFile(folder_ + "/victim.log", "precious");
  const std::string command = "cd '" + folder_ + "' && printf 'quit 3\\n' | env " + Environment() + " '" +
                              STARCLIENT_PATH + "' -noninteractive > out.txt 2> err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  EXPECT_EQ(ReadWholeFile(folder_ + "/victim.log"), "precious");
  const std::string log = ReadWholeFile(folder_ + "/Logs/client.log");
  EXPECT_NE(log.find("LogFile \"../victim\" names a folder; the default name is used"), std::string::npos) << log;
  // The queue size and the stack size (which the system would refuse, and
  // the process end) are clamped and said once, not a line every frame.
  for (const std::string clamp :
       {"KernelJobQueueSize 1 is outside 1024..67108864 or not a multiple of 16; 1024 is used",
        "WorkerThreadStackSize 16 is outside 131072..67108864 or not a multiple of 4096; 131072 is used"}) {
    const size_t first = log.find(clamp);
    EXPECT_NE(first, std::string::npos) << clamp << "\n" << log;
    EXPECT_EQ(log.find(clamp, first + 1), std::string::npos) << clamp;
  }
  EXPECT_EQ(log.find("can never fit"), std::string::npos);
}

// A client whose start-up does not complete keeps its shell, says why at
// quit (log and standard error) and exits with a code of its own.
TEST_F(ClientEndToEndTest, AStartUpThatDoesNotCompleteSaysWhyAndExitsWithItsOwnCode) {
  const std::string overlay = ReadWholeFile(std::string(STANDIN_BASE_OVERLAY) + ".ovl");
  ASSERT_FALSE(overlay.empty());
  struct Case {
    const char* what;
    bool baseOverlay;               // the configuration names the stand-in base overlay
    const char* baseBytes;          // null: the real overlay
    bool startupSet;                // the stand-in start-up set is there
    const char* localFile;          // "AppConfigLocal.xml" beyond the base overlay, null: none
    std::vector<std::string> said;  // on standard error and in the log
  };
  const Case cases[] = {
      {"a base overlay shorter than its header",
       true,
       "ORES",
       true,
       nullptr,
       {"Start-up incomplete: the base overlay \"StandInBase\" failed to load: ",
        "StandInBase.ovl: the file is shorter than its header"}},
      {"a local configuration that does not parse",
       false,
       nullptr,
       true,
       "<AppConfig><Threads></AppConfig>",
       {"Start-up incomplete: the configuration file AppConfigLocal.xml did not load"}},
      {"no start-up set: the root never goes live",
       true,
       nullptr,
       false,
       nullptr,
       {"Start-up incomplete: the root game object never went live; waiting: ",
        "Overlay Win32\\Global\\Global failed to load: ", "Global.ovl: there is no such file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
    test_support::WriteWholeFile(folder_ + "/AppConfig.xml",
                                 "<AppConfig><Network><LogFile>e2e</LogFile></Network></AppConfig>\n");
    if (c.startupSet) {
      std::error_code copied;
      std::filesystem::copy(STANDIN_STARTUP_DATA, folder_, std::filesystem::copy_options::recursive, copied);
      ASSERT_FALSE(copied) << copied.message();
    }
    if (c.baseOverlay) {
      test_support::WriteWholeFile(folder_ + "/StandInBase.ovl", c.baseBytes != nullptr ? c.baseBytes : overlay);
      test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                                   "<AppConfig><Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                                   "</AppConfig>\n");
    }
    if (c.localFile != nullptr) test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml", c.localFile);
    const std::string command = "cd '" + folder_ + "' && printf 'help\\nquit 60\\n' | env " + Environment() + " '" +
                                STARCLIENT_PATH + "' -noninteractive > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // The shell ran all along.
    EXPECT_NE(ReadWholeFile(folder_ + "/out.txt").find("quit [{uint32}]"), std::string::npos);
    const std::string errors = ReadWholeFile(folder_ + "/err.txt");
    const std::string log = Log();
    for (const std::string& text : c.said) {
      EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
      EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    EXPECT_NE(log.find("Application shutting down"), std::string::npos) << log;
  }
}

TEST_F(ClientEndToEndTest, StandInBaseOverlayBringsUpTheRootAndItsStartUpMachine) {
  // The root's start-up resource manager opens the stand-in start-up set.
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources></AppConfig>\n");
  // Half a second on from the start-up machine's "Tock" the child's glow
  // (a second's ramp from its first state, which begins with the root) is
  // full.
  const int status = RunUntilLogged({"State machine 'StartUp' entering 'Tock'"}, "quit 30\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const char* const inOrder[] = {"Resources: base overlay \"StandInBase\" loaded",
                                 "StellarResourceManager: resource groups started (1 main list entries)",
                                 "State machine 'StartUp' entering 'WaitForRoot'",
                                 "Root game object RootGameObject_0x",
                                 "Object tree (live):",
                                 "State machine 'StartUp' entering 'Settle'",
                                 "State machine 'StartUp' entering 'Tick'",
                                 "State machine 'StartUp' entering 'Tock'",
                                 "Main loop ended after ",
                                 "KillObject RootGameObject",
                                 "Application shutting down"};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
  EXPECT_EQ(log.find("\"RootGameObject\" not found"), std::string::npos) << log;
  // The root's resource directory filed the stand-in module tables and
  // indexed the stand-in surfaces, which the physics module then took.
  EXPECT_NE(log.find("ResourceDirectory: 2 module default prototypes, 1 loadouts, 1 hit layouts"), std::string::npos)
      << log;
  EXPECT_NE(log.find(", 3 surfaces"), std::string::npos) << log;
  // It also opened the stand-in ring cell models: the eight by composition
  // and the fallback.
  EXPECT_NE(log.find(", 9 ring cell models,"), std::string::npos) << log;
  // At VerboseLogging 2 the ship modules log each row they register, with
  // its pool.
  EXPECT_NE(log.find("Modules: component DeployableModuleMount 0xA01FD7DF, pool of 20"), std::string::npos) << log;
  EXPECT_NE(log.find("Modules: activity DeployableModuleMountRequest 0xB9A732A8, pool of 20"), std::string::npos)
      << log;
  const size_t services = log.find("Physics: world services started");
  const size_t surfaces = log.find("Physics surfaces: 3 from \"PhysicsSurfacesDatabase\"");
  EXPECT_NE(services, std::string::npos) << log;
  EXPECT_NE(surfaces, std::string::npos) << log;
  EXPECT_LT(services, surfaces);
  // The stand-in child: its glow has reached 1 (its smoke's fade, which
  // nothing sets in the run, is 0) and its tag list holds the default tag
  // when the tree is listed before the root's kill.
  const size_t before = log.find("Object tree (before the root's kill):");
  ASSERT_NE(before, std::string::npos) << log;
  const size_t child = log.find("StandInChild", before);
  ASSERT_NE(child, std::string::npos) << log;
  EXPECT_NE(log.find("    params: SmokeFade=0.000000, Glow=1.000000\n", child), std::string::npos)
      << log.substr(before);
  EXPECT_NE(log.find("    tags: citizen\n", child), std::string::npos) << log.substr(before);
}

// On a stand-in monitor the child's label is built once the root is live:
// the root's text mesh service builds "STAND-IN" (8 glyphs) in the font
// "StandInFont" and the scenes hand it to the text-mesh node every frame.
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheChildsLabelIsBuiltAndHandedToTheTextMeshNode) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInMonitorBase());
  const char* const built = "Labels: text meshes 1 (8 glyphs)";
  const int status = RunUntilLogged({built}, "quit 30\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const size_t at = log.find(built);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_LT(log.find("Root game object RootGameObject_0x"), at) << log;
  // The child's label machine runs its text mesh activity.
  const size_t before = log.find("Object tree (before the root's kill):");
  ASSERT_NE(before, std::string::npos) << log;
  EXPECT_NE(log.find("machine 'Label' in 'Tick'", log.find("StandInChild", before)), std::string::npos)
      << log.substr(before);
}

// The stand-in child carries the kinematic rig "StandInShipRig" and plays
// "StandInRigSequence" on it: the machine's states are logged as it enters
// them, and once a second the rig's line shows it advanced every frame
// (about 60 advances a second of its time) with its gear legs turned by
// the "GearDeploy" input (radians) as the gear comes down between 1 s and
// 3 s of the machine.
TEST_F(ClientEndToEndTest, TheStandInChildsRigIsAdvancedEveryFrameAndPlaysItsSequence) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources></AppConfig>\n");
  const int status = RunUntilLogged({"State machine 'Rig' entering 'Deploy'"}, "quit 30\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const size_t down = log.find("State machine 'Rig' entering 'GearDown'");
  ASSERT_NE(down, std::string::npos) << log;
  EXPECT_NE(log.find("State machine 'Rig' entering 'Deploy'", down), std::string::npos) << log;
  const std::regex line(
      "StandInChild Rig 'StandInShipRig' Alive, ([0-9]+) advances \\(([0-9.]+) s\\): .*GearDeploy ([-0-9.]+)[,;]"
      ".*; .*GearLegL ([0-9.]+), GearLegR ([0-9.]+),");
  struct Seen {
    long advances;
    double seconds, gear, left, right;
  };
  std::vector<Seen> seen;
  for (std::sregex_iterator at(log.begin(), log.end(), line), end; at != end; ++at) {
    seen.push_back(
        {std::stol((*at)[1]), std::stod((*at)[2]), std::stod((*at)[3]), std::stod((*at)[4]), std::stod((*at)[5])});
  }
  ASSERT_GE(seen.size(), 3u) << log;
  bool midway = false;
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    // A frame's advance each 1/60 s of the rig's time.
    EXPECT_NEAR(static_cast<double>(seen[i].advances), seen[i].seconds * 60.0, 2.0);
    if (i > 0) {
      EXPECT_GE(seen[i].advances - seen[i - 1].advances, 50);
    }
    // The legs follow the input of this frame or the one before (half a
    // degree a frame while the gear comes down).
    EXPECT_NEAR(seen[i].left, seen[i].gear * 57.2957795, 1.0);
    EXPECT_NEAR(seen[i].right, seen[i].left, 0.05);
    midway = midway || (seen[i].gear > 0.1 && seen[i].gear < 0.9);
  }
  EXPECT_TRUE(midway) << log;
}

// The stand-in cameras under the root: the "MainView" stack's layer orders
// once it is ordered (the shake's layer and the one above it one order
// deeper), then once a second its top camera: 70 degrees, the overridden
// clip planes, and a position and forward that the shake keeps moving.
TEST_F(ClientEndToEndTest, TheStandInCamerasLogTheirOrdersAndAShakingTopCamera) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources></AppConfig>\n");
  const char* const top = "Camera stack 'MainView' top camera: ";
  const int status = RunUntilLogged({top}, "quit 150\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  EXPECT_NE(
      log.find("Camera stack 'MainView' (depth 14): layer orders 0/1 2/3 4/5 6/7 8/8 9/9 10/10 11/11 12/12 13/13"),
      std::string::npos)
      << log;
  std::vector<std::string> cameras;
  for (size_t at = log.find(top); at != std::string::npos; at = log.find(top, at + 1)) {
    cameras.push_back(log.substr(at + std::strlen(top), log.find('\n', at) - at - std::strlen(top)));
  }
  ASSERT_GE(cameras.size(), 2u) << log;
  for (const std::string& camera : cameras)
    EXPECT_EQ(camera.rfind("fov 1.2217 near 0.500 far 100000.0 position (", 0), 0u) << camera;
  EXPECT_NE(cameras[0], cameras[1]);
}

// The game flow as scripts/run shows it, offline: the root's flow logs in
// without a web API, creates the local placeholder character and loads it
// (nothing to fetch), starts at Earth once "Sol" is ready, enters the
// location prepared in slot 2 step by step, launching the player's
// "StandInShip" there (live once the root's item database, built from the
// stand-in item set, knows its item), and reaches 'InGame'; the shell's quit
// then ends the run.
// The front-end walk: the scripted keys take the title menu to the options
// and the graphics screen (bloom switched, saved), the controls screen (a
// key captured, its conflict named, the edit cancelled), back to the title, then
// "Play" through the offline login and the game mode into the stand-in
// location and 'InGame'.
TEST_F(ClientEndToEndTest, TheFrontEndWalkLeadsThroughTheOptionsIntoTheOfflineFlowAndInGame) {
  // The walk up to the flight at half throttle: the ship is still under
  // way when the run ends 30 frames later.
  ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk(""));
  const int status = RunUntilLogged(
      {"State machine 'StandInMainFlow' entering 'InGame'", "Input: 'Throttle' 0.50", "Ship 'StandInShip' live: mass "},
      "quit 30\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  // Each screen's calls and the movies' answers to the keys, with the states
  // they lead to (a state's screen opens just before its entering line, or
  // just after it while the screen before it on the same movie closes).
  const char* const inOrder[] = {
      "State machine 'StandInMainFlow' entering 'Boot'",
      // Each token text is followed by its translation from the stand-in strings.
      "UI BasicMenu.SetData {title: \"$MENU_title;\" = \"Main Menu\", items: [{label: \"$MENU_play;\" = "
      "\"Play\", id: 0, selectable: true, description: \"$MENU_play_desc;\" = \"Log in and choose how to play\"}, "
      "{label: \"$MENU_options;\" = \"Options\", id: 1,",
      "UI BasicMenu.Show", "State machine 'StandInMainFlow' entering 'Title'", "Input: control group 'UI' started",
      "UI BasicMenu <- ItemSelected(1)", "UI BasicMenu.Close", "State machine 'StandInMainFlow' entering 'Options'",
      "UI BasicMenu.SetData {title: \"$MENU_options;\" = \"Options\", items: [{label: "
      "\"$MENU_options_graphics;\" = \"Graphics\"",
      "UI BasicMenu <- ItemSelected(0)",
      "UI OptionsScreen.SetData {title: \"$MENU_options_graphics;\" = \"Graphics\", optionsList: [{callbackID: 17,",
      "State machine 'StandInMainFlow' entering 'GraphicsOptions'", "UI OptionsScreen <- BoolOptionChanged(13, true)",
      "UI OptionsScreen.UpdateOption {callbackID: 17,", "UI OptionsScreen <- Save()",
      "State machine 'StandInMainFlow' entering 'Options'", "UI BasicMenu <- ItemSelected(3)",
      // The controls: "Throttle down" takes X from "Throttle zero", which
      // is sent again and named; Back cancels.
      "UI OptionsScreen.SetData {title: \"$MENU_options_controls;\" = \"Controls\"",
      "State machine 'StandInMainFlow' entering 'ControlsOptions'", "UI OptionsScreen <- BindingOptionSelected(4, 0)",
      "UI OptionsScreen.UpdateOption {callbackID: 5, label: \"$ThrottleZero;\" = \"Throttle zero\", selectable: true, "
      "type: 3, primary: "
      "\"\"",
      "UI OptionsScreen.DisplayInfo \"$UNASSIGNED_MESSAGE:#button=&X:#sematic=\"ThrottleZero\";\" = \"X is no longer "
      "bound to \"ThrottleZero\"\"",
      "UI OptionsScreen.UpdateOption {callbackID: 4, label: \"$ThrottleDown;\" = \"Throttle down\", selectable: true, "
      "type: 3, primary: "
      "\"&X\"",
      "UI OptionsScreen.ReleaseBindingLock", "UI OptionsScreen <- Cancel()",
      "State machine 'StandInMainFlow' entering 'Options'", "UI BasicMenu <- BackPressed()",
      "State machine 'StandInMainFlow' entering 'Title'", "UI BasicMenu <- ItemSelected(0)",
      "State machine 'StandInMainFlow' entering 'Login'", "State machine 'StandInMainFlow' entering 'Offline'",
      // Offline no commander data is ready: open play and the
      // private group cannot be chosen; "Solo" is the default.
      "UI BasicMenu.SetItemSelectability [{id: 0, selectable: false}, {id: 1, selectable: false}]",
      "State machine 'StandInMainFlow' entering 'GameMode'", "UI BasicMenu <- ItemSelected(2)",
      // Not logged in: the local character.
      "State machine 'StandInMainFlow' entering 'SelectCommander'",
      "State machine 'StandInMainFlow' entering 'ChooseCommander'",
      "State machine 'StandInMainFlow' entering 'LoadGame'", "State machine 'StandInMainFlow' entering 'Start'",
      "State machine 'StandInMainFlow' entering 'EnteringLocation'",
      "EnterLocation: Activity=PreviousLocationShutdown&note=complete&Start=0.00&Duration=",
      "CharacterComponent: point of focus PointOfFocus_0x", "CharacterComponent: ship StandInShip_0x",
      "EnterLocation: Activity=CreatePlayerShip&note=complete&Start=",
      "EnterLocation: Activity=EnterLocationFinalStep&note=aborted&Start=0.00&Duration=",
      "State machine 'StandInMainFlow' entering 'Arrive'", "State machine 'StandInMainFlow' entering 'InGame'",
      "Main loop ended after ", "Application shutting down"};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
  // The root's player options named the read-only "Custom" the start preset
  // in the user's folder, and the stand-in preset loaded without errors.
  const std::string playerOptions = folder_ + "/xdg/config/StarClient/Options/Player";
  EXPECT_EQ(ReadWholeFile(playerOptions + "/StartPreset.start"), "Custom");
  EXPECT_FALSE(std::filesystem::exists(playerOptions + "/LoadErrors.log"))
      << ReadWholeFile(playerOptions + "/LoadErrors.log");
  // In the game the script goes on with the flight controls.
  const size_t inGame = log.find("State machine 'StandInMainFlow' entering 'InGame'");
  EXPECT_NE(log.find("Input: 'ThrustForward' pressed, down", inGame), std::string::npos) << log;
  EXPECT_NE(log.find("Input: 'Throttle' 0.50", inGame), std::string::npos) << log;
  // The local player's character flies the ship: its pilot machine leaves
  // the wait, and the ship is under way when the root is killed.
  EXPECT_NE(log.find("State machine 'Pilot' entering 'Piloted'", inGame), std::string::npos) << log;
  // The galaxy comes up with the root, while the front end is shown.
  EXPECT_NE(log.find("Galaxy: \"Sol\" Ready at level 2 after "), std::string::npos) << log;
  // The player's ship is the hull's prototype, not the point of focus, and
  // goes live (its item found in the root's item database) with its frame
  // shift drive fitted: the rack makes the drive's module from the start-up
  // set's default prototype of its category, and the drive's 8 t join the
  // hull's 50.
  EXPECT_EQ(log.find("the point of focus stands for the ship"), std::string::npos) << log;
  const size_t placed = log.find("CharacterComponent: ship StandInShip_0x");
  const size_t live = log.find("Ship 'StandInShip' live: mass 58, ", placed);
  ASSERT_NE(live, std::string::npos) << log;
  EXPECT_EQ(log.find("StandInShip is not ready"), std::string::npos) << log;
  // The player's ship registers its text chat with the root's comms panel
  // as it goes live, and takes it back when the root is killed.
  const size_t chat = log.find("Comms panel: the ship's text chat is registered", placed);
  EXPECT_NE(chat, std::string::npos) << log;
  EXPECT_NE(log.find("Comms panel: the ship's text chat is gone", chat), std::string::npos) << log;
  // Offline no web API session starts: the comms panel holds no chat log
  // request.
  EXPECT_EQ(log.find("Comms panel: signed in"), std::string::npos) << log;
  // The character pilots the ship, so the ship's location records are built
  // from Sol's bodies while it gets ready.
  const size_t records = log.find("SystemLocations: ", placed);
  ASSERT_NE(records, std::string::npos) << log;
  EXPECT_LT(records, live) << log;
  EXPECT_EQ(log.find("SystemLocations: 0 records"), std::string::npos) << log;
  // They also name the stars within 20 light years of Sol.
  unsigned recordCount = 0, systemCount = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + records, "SystemLocations: %u records, %u systems", &recordCount, &systemCount),
            2)
      << log.substr(records, 80);
  EXPECT_GT(systemCount, 0u) << log.substr(records, 80);
  EXPECT_GT(recordCount, systemCount) << log.substr(records, 80);
  // The module feature's registrations are logged, the module resource
  // types among them, before the start-up set is read.
  EXPECT_NE(log.find("Modules: component ModuleRack 0x1CAC2676, pool of 32"), std::string::npos) << log;
  const size_t loadoutType = log.find("Modules: resource type \"ModuleLoadout\" (\"ModuleLoadout\") registered");
  ASSERT_NE(loadoutType, std::string::npos) << log;
  EXPECT_LT(loadoutType, log.find("ResourceDirectory: ")) << log;
  // Offline, the server steps complete at once and write no line.
  EXPECT_EQ(log.find("EnterLocation: Activity=WaitForVQServer"), std::string::npos) << log;
  // The slot's container is made under the galaxy, so the scene under it
  // finds the world's services; the point of focus, made with no parent,
  // follows the root's tree with its location line: offline it claims no
  // island (number 0) and is active.
  const size_t before = log.find("Object tree (before the root's kill):");
  ASSERT_NE(before, std::string::npos) << log;
  const std::string tree = log.substr(before);
  const size_t container = tree.find("\n    LocationContainer ");
  ASSERT_NE(container, std::string::npos) << tree;
  EXPECT_LT(tree.find("\n  StandInGalaxy "), container) << tree;
  EXPECT_NE(tree.find("\n      StandInSpaceLocation ", container), std::string::npos) << tree;
  const size_t ship = tree.find("\n        StandInShip ", container);
  ASSERT_NE(ship, std::string::npos) << tree;
  const size_t speedAt = tree.find("AbsoluteSpeed=", ship);
  ASSERT_NE(speedAt, std::string::npos) << tree;
  EXPECT_GT(std::strtod(tree.c_str() + speedAt + std::strlen("AbsoluteSpeed="), nullptr), 1.0)
      << tree.substr(ship, 400);
  EXPECT_NE(tree.find("\n          StandInFrameShiftDriveModule ", ship), std::string::npos) << tree;
  const size_t focus = tree.find("\nPointOfFocus ", ship);
  ASSERT_NE(focus, std::string::npos) << tree;
  const size_t focusLocation = tree.find("  location: ", focus);
  ASSERT_NE(focusLocation, std::string::npos) << tree;
  EXPECT_EQ(tree.compare(focusLocation, 40, "  location: H0x00000000 [Stage = Active]"), 0) << tree;
  EXPECT_EQ(log.find("Waiting for interface IKilnstar that isn't bound"), std::string::npos) << log;
}

// The location the walk enters writes its lighting line once a second (as
// scripts/run shows it): the stand-in star, and the stand-in child, which
// moved from the root into the entered location, with its two blinking
// point lights, its spot light, three flares and its fog volume; and the
// ship's warm heat light, glowing at its rig's root (a third point). On the
// stand-in monitor (as scripts/run has it) the graphics manager's shadow
// quality gives one directional and some spot slots; the star and the spot
// light (near the main view, which the graphics manager answers) hold one
// each. The tree before the root's kill holds the one child, under the
// location.
TEST_F(ClientEndToEndTest, TheEnteredLocationWritesItsLightingLineOnceASecond) {
  ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk("<Display><StandInMonitor>320x180</StandInMonitor></Display>"));
  ASSERT_NO_FATAL_FAILURE(PlaceGraphicsData());
  const char* const full = "lighting: stars 1, point 3, spot 1, shadow slots 1+1, flares 3, fog 1";
  const int status = RunUntilLogged({"State machine 'StandInMainFlow' entering 'InGame'", full}, "quit 30\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const size_t at = log.find(full);
  ASSERT_NE(at, std::string::npos) << log;
  std::string line = log.substr(at, log.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  EXPECT_EQ(line, full);
  const size_t before = log.find("Object tree (before the root's kill):");
  ASSERT_NE(before, std::string::npos) << log;
  // The tree's own lines, up to the next log line.
  const std::string tree = log.substr(before, log.find("\n{", before) - before);
  const size_t location = tree.find("\n      StandInSpaceLocation ");
  ASSERT_NE(location, std::string::npos) << tree;
  const size_t child = tree.find("\n        StandInChild ", location);
  EXPECT_NE(child, std::string::npos) << tree;
  EXPECT_EQ(tree.find("StandInChild "), child + 9) << tree;
  EXPECT_EQ(tree.find("StandInChild ", child + 10), std::string::npos) << tree;
}

// The walk starts 5 km from "Piazzi Station", so the entered location's
// station maker makes the station its body names from the stand-in base's
// "StandInStation" and the station set mounted beside it: the station
// builds its modules from its layout (each on the rig of the one it hangs
// on), hangs its six pads and, live, logs its ready line at verbose
// logging 2 (as scripts/run shows it). It is one station, made once, under
// the station body's object id.
TEST_F(ClientEndToEndTest, TheWalksStartLocationMakesItsStationWhichLogsItsModulesAndPadsOnceReady) {
  ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk(""));
  const int status = RunUntilLogged({"State machine 'StandInMainFlow' entering 'InGame'", "Station '"}, "quit 30\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const size_t at = log.find("Station '");
  ASSERT_NE(at, std::string::npos) << log;
  std::string line = log.substr(at, log.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  char name[64] = {};
  unsigned modules = 0, pads = 0;
  char tail[16] = {};
  ASSERT_EQ(std::sscanf(line.c_str(), "Station '%63[^']': modules %u, pads %u, %15s", name, &modules, &pads, tail), 4)
      << line;
  EXPECT_STREQ(tail, "ready") << line;
  // Its layout's hull (at least 3 modules) and fittings; its six pads.
  EXPECT_GE(modules, 3u) << line;
  EXPECT_EQ(pads, 6u) << line;
  EXPECT_EQ(log.find("Station '", at + 1), std::string::npos) << "one station, ready once\n" << log;
  EXPECT_EQ(log.find("Space station is in an unexpected state"), std::string::npos) << log;
  EXPECT_EQ(log.find("Shared Objects that still are not live"), std::string::npos) << log;
  const size_t before = log.find("Object tree (before the root's kill):");
  ASSERT_NE(before, std::string::npos) << log;
  const std::string tree = log.substr(before, log.find("\n{", before) - before);
  // Under the body's object id (1801), with its pads and its modules, all
  // live.
  const size_t station = tree.find("\nStandInStation 0000000000000709 Live");
  ASSERT_NE(station, std::string::npos) << tree;
  size_t end = station + 1;
  while ((end = tree.find('\n', end)) != std::string::npos && end + 1 < tree.size() && tree[end + 1] == ' ') ++end;
  const std::string subtree = tree.substr(station, end == std::string::npos ? std::string::npos : end - station);
  EXPECT_NE(subtree.find("\n  StandInPad6 "), std::string::npos) << subtree;
  EXPECT_NE(subtree.find("\n  StationModuleBase "), std::string::npos) << subtree;
  EXPECT_NE(subtree.find("\n    StationModuleBase "), std::string::npos) << "a module on a module\n" << subtree;
  EXPECT_EQ(subtree.find("AwaitingReadyToGoLive"), std::string::npos) << subtree;
}

// A loopback UDP port nothing answers on.
uint16_t SilentPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  uint16_t port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// Online with a web API that names a game server nobody runs: the shell
// logs in once the title menu shows, "Play" takes the flow online, and
// there it stays, taking the named server again every 10 s with its
// status line, until the shell quits.
TEST_F(ClientEndToEndTest, OnlineWithoutAnIslandServerTheFlowStaysOnlineAndTakesTheServerAgain) {
  const std::string island = "127.0.0.1:" + std::to_string(SilentPort());
  const std::string token = "ClientEndToEndTokenClientEndToEndTokenClientEndToEndToken";
  std::error_code copied;
  std::filesystem::copy(std::string(STANDIN_SOURCE_DATA) + "/webapi/commanders/StandInPilot.xml",
                        folder_ + "/store.xml", copied);
  ASSERT_FALSE(copied) << copied.message();
  ServerProcess webApi(WEBAPI_STANDIN_PATH,
                       {"--https", "--ca-out", folder_ + "/ca.pem", "--token", token, "--servers", island, "--fixtures",
                        std::string(STANDIN_SOURCE_DATA) + "/webapi", "--store", folder_ + "/store.xml"});
  const std::string url = webApi.FirstLine();
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
  ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk("<WebApi><ProductionHost>" + url.substr(8) +
                                            "</ProductionHost><ClientToken>" + token + "</ClientToken><CaFile>" +
                                            folder_ + "/ca.pem</CaFile></WebApi>"));

  const std::string command = "cd '" + folder_ + "' && env " + Environment() + " '" + STARCLIENT_PATH +
                              "' -noninteractive > out.txt 2> err.txt";
  FILE* input = popen(command.c_str(), "w");
  ASSERT_NE(input, nullptr);
  // The login's shell command is there once the root is.
  test_support::WaitUntil([&] { return Log().find("entering 'Title'") != std::string::npos; });
  std::fputs("ServerToken machine-token auth-token\n", input);
  std::fflush(input);
  const std::string named = "New Primary Server: " + island;
  const std::string status = "Status: Server: " + island + " [unconnected]";
  test_support::WaitUntil([&] {
    const std::string log = Log();
    const size_t first = log.find(named);
    return first != std::string::npos && log.find(named, first + 1) != std::string::npos &&
           log.find(status) != std::string::npos;
  });
  std::fputs("quit 10\n", input);
  std::fflush(input);
  const int exit = pclose(input);
  ASSERT_TRUE(WIFEXITED(exit));
  EXPECT_EQ(WEXITSTATUS(exit), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const size_t online = log.find("State machine 'StandInMainFlow' entering 'Online'");
  ASSERT_NE(online, std::string::npos) << log;
  const size_t first = log.find(named, online);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(named, first + 1), std::string::npos) << log;
  EXPECT_NE(log.find(status, online), std::string::npos) << log;
  // No game server: the flow never leaves 'Online'.
  EXPECT_EQ(log.find("State machine 'StandInMainFlow' entering", online + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("entering 'Offline'"), std::string::npos) << log;
}

// Online with an island server: the client connects to the server the web
// API names, gets its id blocks and its admin from it, logs in, and the
// flow goes on from 'Online' through the commander and the start into the
// location, whose entry takes the server's address from the web API; the
// point of focus claims its island there and joins the island's sessions,
// and the flow arrives 'InGame'.
TEST_F(ClientEndToEndTest, OnlineWithAnIslandServerTheFlowConnectsLogsInAndEntersTheLocation) {
  ASSERT_NO_FATAL_FAILURE(StartServers());
  FILE* input = StartLoggedInClient();
  ASSERT_NE(input, nullptr);
  test_support::WaitUntil([&] { return Log().find("entering 'InGame'") != std::string::npos; });
  EXPECT_EQ(Quit(input), 0) << ReadWholeFile(folder_ + "/err.txt");
  // The server's client item balancing came down whole before the game mode.
  const std::string balancing = "/Win32/Server/ClientResource/Balancing/Items/Items_Balancing.ovl";
  const std::string servedBalancing = ReadWholeFile(std::string(STANDIN_ISLAND_DATA) + balancing);
  ASSERT_FALSE(servedBalancing.empty());
  EXPECT_EQ(ReadWholeFile(folder_ + "/ClientResource/Win32/Balancing/Items/Items_Balancing.ovl"), servedBalancing);
  const std::string log = Log();
  ASSERT_NO_FATAL_FAILURE(ExpectInOrder(log, {"State machine 'StandInMainFlow' entering 'Online'",
                                              "Status: Server: ",
                                              "New Primary Server: ",
                                              "Connected: ",
                                              "Established MTU=",
                                              "IJoinSession:Server (unspecified): ",
                                              "State machine 'StandInMainFlow' entering 'GameMode'",
                                              "State machine 'StandInMainFlow' entering 'SelectCommander'",
                                              "State machine 'StandInMainFlow' entering 'ChooseServerCommander'",
                                              "State machine 'StandInMainFlow' entering 'LoadServerGame'",
                                              "State machine 'StandInMainFlow' entering 'Start'",
                                              "State machine 'StandInMainFlow' entering 'EnteringLocation'",
                                              "EnterLocation: Using UDP server address ",
                                              "EnterLocation: Activity=EstablishServers&note=complete",
                                              "EnterLocation: Activity=WaitForVQServer&note=complete",
                                              "CharacterComponent: point of focus PointOfFocus_0x",
                                              "System:0(Sol) Body:19 Pos:(0,0,-5000) ",
                                              "island 0x00000001 claimed",
                                              "IJoinSession:Island: ",
                                              "EnterLocation: Activity=UpdateSkyBox&note=complete",
                                              "EnterLocation: Activity=CreatePointOfFocus&note=complete",
                                              "CharacterComponent: ship StandInShip_0x",
                                              "EnterLocation: Activity=EnterLocationFinalStep&note=",
                                              "State machine 'StandInMainFlow' entering 'Arrive'",
                                              "State machine 'StandInMainFlow' entering 'InGame'"}));
  // The previous location's shutdown runs beside the server request, so its
  // line may come before or after the reply's.
  ASSERT_NO_FATAL_FAILURE(ExpectInOrder(log, {"State machine 'StandInMainFlow' entering 'EnteringLocation'",
                                              "EnterLocation: Activity=PreviousLocationShutdown&note=complete",
                                              "EnterLocation: Activity=WaitForVQServer&note=complete"}));
  // While 'Online' the balancing overlay comes down, is mounted, and the
  // item database opens its client balancing group over it.
  ASSERT_NO_FATAL_FAILURE(ExpectInOrder(
      log, {"State machine 'StandInMainFlow' entering 'Online'",
            "AccessServerResourceActivity: Balancing\\Items\\Items_Balancing.ovl came from the server whole and is "
            "mounted",
            "ItemDatabase: client balancing group opened with 1 overlay(s)",
            "State machine 'StandInMainFlow' entering 'GameMode'"}));
  EXPECT_NE(log.find("New Primary Server: " + island_address_), std::string::npos) << log;
  EXPECT_NE(log.find("Using UDP server address " + island_address_ + " from webserver"), std::string::npos) << log;
  // The server's admin object reached the client (its type is known there).
  EXPECT_EQ(log.find("but we don't have that sort of object"), std::string::npos) << log;
  EXPECT_EQ(log.find("entering 'Offline'"), std::string::npos) << log;
  EXPECT_EQ(log.find("IDProvider: no id block is left"), std::string::npos) << log;
  // Once the web API login (given when the title shows) has succeeded the
  // root's comms panel holds its chat log request.
  ASSERT_NO_FATAL_FAILURE(
      ExpectInOrder(log, {"State machine 'StandInMainFlow' entering 'Title'",
                          "Comms panel: signed in, the chat log request (POST 1.5/vantor/user/textchatlog) is held"}));
  // The server granted the client its ids, took its login, made it the
  // primary machine of its admin, and the point of focus's location claimed
  // its island there.
  const std::string served = island_->CloseAndReadRest();
  const size_t granted = served.find("granted ids ");
  ASSERT_NE(granted, std::string::npos) << served;
  const size_t login = served.find("login from ", granted);
  ASSERT_NE(login, std::string::npos) << served;
  EXPECT_NE(served.find("serves as primary", login), std::string::npos) << served;
  EXPECT_NE(served.find("claim ", login), std::string::npos) << served;
  // The player's ship registered with the root's mission registry under
  // its server name and was answered with the one mission the store's
  // commander holds (none is accepted yet); once in the game the flow told
  // the server its mission web database is stable.
  const size_t registered = served.find("mission object registered localplayer_ship:STAND-IN PILOT:", login);
  ASSERT_NE(registered, std::string::npos) << served;
  EXPECT_NE(served.find(": 1 missions 9101=MissionExternalPanelEntry\n", registered), std::string::npos) << served;
  EXPECT_NE(served.find("InformMissionWebDatabaseStable\n", login), std::string::npos) << served;
  EXPECT_EQ(log.find("Disconnect: MissionInitialRequest-"), std::string::npos) << log;
  // The location asked the web API for the description of its star system.
  const std::string asked = webApi_->CloseAndReadRest();
  EXPECT_NE(asked.find("GET 1.5/vantor/starsystem\n"), std::string::npos) << asked;
  // The player is the account's commander: logged in and loaded (it has
  // no save yet, so it starts where the flow starts a new one).
  const size_t commanderLogin = asked.find("PUT 1.5/vantor/commander/login\n");
  EXPECT_NE(commanderLogin, std::string::npos) << asked;
  EXPECT_NE(asked.find("GET 1.5/vantor/commander\n"), std::string::npos) << asked;
}

// The island server dies while the player is 'InGame' and comes back on
// its port: the flow notices the lost link, goes 'Disconnected', and once
// the dialog is taken and the walk has gone through the title and the game
// mode again, it connects to the new server and is back 'InGame'.
TEST_F(ClientEndToEndTest, AnIslandServerThatDiesInGameAndComesBackTakesTheFlowBackInGame) {
  const std::string again =
      "wait state StandInMainFlow Disconnected\nwait 1000\nkey down RETURN\nwait 50\nkey up RETURN\n"
      "wait state StandInMainFlow Title\nwait 1000\nkey down RETURN\nwait 50\nkey up RETURN\n"
      "wait state StandInMainFlow GameMode\nwait 1000\nkey down RETURN\nwait 50\nkey up RETURN\n";
  ASSERT_NO_FATAL_FAILURE(StartServers(again));
  FILE* input = StartLoggedInClient();
  ASSERT_NE(input, nullptr);
  test_support::WaitUntil([&] { return Log().find("entering 'InGame'") != std::string::npos; });
  island_->Kill();
  test_support::WaitUntil([&] { return Log().find("FailedToConnect: in InGame, code=") != std::string::npos; });
  const uint16_t port =
      static_cast<uint16_t>(std::atoi(island_address_.substr(island_address_.rfind(':') + 1).c_str()));
  ASSERT_EQ(StartIsland(port), island_address_);
  test_support::WaitUntil([&] {
    const std::string log = Log();
    const size_t lost = log.find("FailedToConnect: in InGame, code=");
    return lost != std::string::npos && log.find("entering 'InGame'", lost) != std::string::npos;
  });
  EXPECT_EQ(Quit(input), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  ASSERT_NO_FATAL_FAILURE(ExpectInOrder(
      log, {"State machine 'StandInMainFlow' entering 'InGame'",
            "FailedToConnect: in InGame, code=", "State machine 'StandInMainFlow' entering 'Disconnected'",
            "State machine 'StandInMainFlow' entering 'Title'", "State machine 'StandInMainFlow' entering 'Online'",
            "New Primary Server: " + island_address_, "State machine 'StandInMainFlow' entering 'EnteringLocation'",
            "island 0x00000001 claimed", "State machine 'StandInMainFlow' entering 'InGame'"}));
  // The new server took the client's login and its claim.
  const std::string served = island_->CloseAndReadRest();
  const size_t login = served.find("login from ");
  ASSERT_NE(login, std::string::npos) << served;
  EXPECT_NE(served.find("claim ", login), std::string::npos) << served;
}

// The island server dies on the way into the location: the entry notices
// the lost link itself, reports the disconnect and the flow goes
// 'Disconnected' without reaching 'InGame'.
TEST_F(ClientEndToEndTest, AnIslandServerThatDiesDuringTheEntryEndsItDisconnected) {
  ASSERT_NO_FATAL_FAILURE(StartServers());
  FILE* input = StartLoggedInClient();
  ASSERT_NE(input, nullptr);
  // It goes while the game mode menu waits for its key: its claim is never
  // answered, so the entry cannot finish before the link is found lost.
  test_support::WaitUntil([&] { return Log().find("entering 'GameMode'") != std::string::npos; });
  island_->Kill();
  test_support::WaitUntil([&] { return Log().find("entering 'Disconnected'") != std::string::npos; });
  EXPECT_EQ(Quit(input), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  ASSERT_NO_FATAL_FAILURE(ExpectInOrder(
      log, {"State machine 'StandInMainFlow' entering 'EnteringLocation'", "FailedToConnect: in EnterLocation::Advance",
            "Disconnect: Lost server connection (", "State machine 'StandInMainFlow' entering 'Disconnected'"}));
  EXPECT_EQ(log.find("entering 'InGame'"), std::string::npos) << log;
}

// The title menu's "Quit" asks in the dialog box; "No" (its default) goes
// back to the title, "Yes" quits, and the client ends by itself.
TEST_F(ClientEndToEndTest, TheTitleMenusQuitAsksAndYesEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  std::error_code copied;
  std::filesystem::copy(STANDIN_CONTROLS_DATA, folder_,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        copied);
  ASSERT_FALSE(copied) << copied.message();
  test_support::WriteWholeFile(folder_ + "/StandInUI.ovl", ReadWholeFile(STANDIN_UI_OVERLAY));
  std::string script;
  const auto press = [&script](const char* key) {
    script += std::string("wait 500\nkey down ") + key + "\nwait 50\nkey up " + key + "\n";
  };
  script += "wait state StandInMainFlow Title\n";
  press("UP");  // round to "Quit"
  press("RETURN");
  script += "wait state StandInMainFlow Quit\n";
  press("RETURN");  // "No"
  script += "wait state StandInMainFlow Title\n";
  press("UP");
  press("RETURN");
  script += "wait state StandInMainFlow Quit\n";
  press("DOWN");  // "Yes"
  press("RETURN");
  test_support::WriteWholeFile(folder_ + "/Quit.script", script);
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                               "<Input><Backend>scripted</Backend><Script>Quit.script</Script></Input>"
                               "</AppConfig>\n");
  // Nothing is written to the shell: the run ends on its own.
  const int status = RunUntilLogged({"State machine 'StandInMainFlow' entering 'QuitApplication'"}, "");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const char* const inOrder[] = {"UI BasicMenu <- ItemSelected(3)",
                                 "UI DialogBox.SetData {title: \"$DIALOG_TITLE_quit;\" = \"Quit\", dialog: "
                                 "\"$DIALOG_quit;\" = \"Leave the game?\", defaultItem: 0, showWaitAnim: 1, items: "
                                 "[{label: \"$DIALOG_No;\" = \"No\", id: 0, selectable: true}, {label: "
                                 "\"$DIALOG_Yes;\" = \"Yes\", id: 1, selectable: true}]",
                                 "State machine 'StandInMainFlow' entering 'Quit'",
                                 "UI DialogBox <- ItemSelected(0)",
                                 "State machine 'StandInMainFlow' entering 'Title'",
                                 "UI BasicMenu <- ItemSelected(3)",
                                 "State machine 'StandInMainFlow' entering 'Quit'",
                                 "UI DialogBox <- ItemSelected(1)",
                                 "State machine 'StandInMainFlow' entering 'QuitApplication'",
                                 "Main loop ended after "};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
}

// On a stand-in monitor the pipeline is built and the built-in presets are
// there ("High" current), so the walk's bloom switch on the graphics screen
// turns the preset row to "Custom" (the fifth entry: the presets sort from
// "Ultra" down, "Custom" last), and the save writes "Custom" as the options'
// preset with bloom off in its preset file.
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheWalksBloomSwitchTurnsThePresetToCustom) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  std::error_code copied;
  for (const char* data : {STANDIN_CONTROLS_DATA, STANDIN_GRAPHICS_DATA}) {
    std::filesystem::copy(data, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
  }
  test_support::WriteWholeFile(folder_ + "/StandInUI.ovl", ReadWholeFile(STANDIN_UI_OVERLAY));
  std::filesystem::copy_file(std::string(STANDIN_SOURCE_DATA) + "/input/FrontEndWalk.script",
                             folder_ + "/FrontEndWalk.script", copied);
  ASSERT_FALSE(copied) << copied.message();
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                               "<Input><Backend>scripted</Backend><Script>FrontEndWalk.script</Script></Input>"
                               "<Display><StandInMonitor>320x180</StandInMonitor></Display>"
                               "</AppConfig>\n");
  const int status = RunUntilLogged({"UI BasicMenu <- BackPressed()"}, "quit\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const char* const inOrder[] = {
      "Graphics manager: configuration ",
      ", preset High",
      "State machine 'StandInMainFlow' entering 'GraphicsOptions'",
      "UI OptionsScreen <- BoolOptionChanged(13, false)",
      "UI OptionsScreen.UpdateOption {callbackID: 17,",
      "initialValue: 4, comboList: [\"$MENU_graphic_preset_Ultra;\" = \"Ultra\", \"$MENU_graphic_preset_High;\" = "
      "\"High\", \"$MENU_graphic_preset_Medium;\" = \"Medium\", \"$MENU_graphic_preset_Low;\" = \"Low\", "
      "\"$MENU_graphic_preset_Custom;\" = \"Custom\"]",
      "UI OptionsScreen <- Save()",
      "State machine 'StandInMainFlow' entering 'Options'"};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
  const std::string options = folder_ + "/xdg/config/StarClient/Options/Graphics/";
  EXPECT_NE(ReadWholeFile(options + "Settings.xml").find("<PresetName>Custom</PresetName>"), std::string::npos)
      << ReadWholeFile(options + "Settings.xml");
  EXPECT_NE(ReadWholeFile(options + "Custom.fxcfg").find("<BloomQuality>0</BloomQuality>"), std::string::npos)
      << ReadWholeFile(options + "Custom.fxcfg");
}

// On a stand-in monitor the client's window is the active one, so the keys
// reach the title menu as they do without a display: "Play" is chosen and
// the login follows. (The select key does not repeat, so a slow frame
// cannot turn the press into two.)
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheKeysReachTheTitleMenu) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  std::error_code copied;
  for (const char* data : {STANDIN_CONTROLS_DATA, STANDIN_GRAPHICS_DATA}) {
    std::filesystem::copy(data, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
  }
  test_support::WriteWholeFile(folder_ + "/StandInUI.ovl", ReadWholeFile(STANDIN_UI_OVERLAY));
  test_support::WriteWholeFile(folder_ + "/Walk.script",
                               "wait state StandInMainFlow Title\n"
                               "wait 500\nkey down RETURN\nwait 300\nkey up RETURN\n");
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                               "<Input><Backend>scripted</Backend><Script>Walk.script</Script></Input>"
                               "<Display><StandInMonitor>320x180</StandInMonitor></Display>"
                               "</AppConfig>\n");
  const int status = RunUntilLogged({"State machine 'StandInMainFlow' entering 'Login'"}, "quit\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const char* const inOrder[] = {"Display: stand-in monitor 320x180",
                                 "State machine 'StandInMainFlow' entering 'Title'", "UI BasicMenu <- ItemSelected(0)",
                                 "State machine 'StandInMainFlow' entering 'Login'", "Main loop ended after "};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
}

// The movie loop as scripts/run shows it: the user interface component on
// the root waits for the display token, makes the movie manager and loads
// its three start-up movies from the "StandInUI" overlay; the game flow's
// title state opens the "BasicMenu" movie, fills it with the translated
// menu and hands it the buttons; when the main loop ends the flow's screens
// close and let go of their movies, then the manager drains before the UI
// kit goes. The UI's textures load, but a run without a display has no
// device for textures: no blank texture.
TEST_F(ClientEndToEndTest, TheUserInterfaceComponentPlaysTheTitleMenu) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  const std::string movies = ReadWholeFile(STANDIN_UI_OVERLAY);
  ASSERT_FALSE(movies.empty());
  test_support::WriteWholeFile(folder_ + "/StandInUI.ovl", movies);
  const std::string textures = ReadWholeFile(STANDIN_UI_TEXTURES);
  ASSERT_FALSE(textures.empty());
  test_support::WriteWholeFile(folder_ + "/StandInUITextures.ovl", textures);
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources></AppConfig>\n");
  const int status = RunUntilLogged(
      {"State machine 'StandInMainFlow' entering 'Title'", "UI BasicMenu.ReceivingButtons true"}, "quit\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const char* const inOrder[] = {"UI: formatter installed, no blank texture",
                                 "UI: ready, 3 start-up interfaces",
                                 "UI BasicMenu.Open",
                                 "UI BasicMenu.SetData {title: \"$MENU_title;\" = \"Main Menu\", items: [{label: "
                                 "\"$MENU_play;\" = \"Play\"",
                                 "UI BasicMenu.Show",
                                 "UI BasicMenu.ReceivingButtons true",
                                 "Main loop ended after ",
                                 "UI BasicMenu.Close",
                                 "UI: movie manager drained after ",
                                 "UI: kit shut down with 0 live kit objects"};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
  // Only the game's own screens: the start-up movies and the title's menu.
  for (const char* movie : {"'MouseCursor' id ", "'LoadingSpinner' id ", "'MenuBackground' id ", "'BasicMenu' id "}) {
    EXPECT_NE(log.find(std::string("UI: movie ") + movie), std::string::npos) << movie << "\n" << log;
  }
  EXPECT_EQ(log.find("StandInHello"), std::string::npos) << log;
  EXPECT_NE(log.find("shown at 1280x720"), std::string::npos) << log;
  EXPECT_EQ(log.find("UI: no UI textures"), std::string::npos) << log;
  // The root's objects outlive the kit: none of their values may be left
  // in the value pool the kit frees.
  EXPECT_EQ(log.find("UI value pool destroyed with"), std::string::npos) << log;
}

// The sound engine as scripts/run shows it: the audio module registered,
// the engine started by the root's audio service, the stand-in banks loaded
// from the start-up set's audio overlays, the audio conditions ready, the
// environment's bed posted, and at shutdown the last states of the root's
// atmospheric mix and ambience, the engine's figures and the module's
// removal; with a "wav:" output the run's sound is left in a WAV file.
TEST_F(ClientEndToEndTest, TheSoundEngineLoadsTheStandInBanksAndLeavesTheRunsSound) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                               "<Audio><Output>wav:run.wav</Output></Audio></AppConfig>\n");
  // Both banks in and the bed posted; then a second and a half of frames
  // (the output renders in real time) so the WAV holds more than a second.
  const int status =
      RunUntilLogged({"AudioBank 'StandInSfx' loaded", "environment_play posted on GlobalAudioObject"}, "quit 90\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const char* const inOrder[] = {"Audio module: 82 rows and 5 resource kinds registered",
                                 "Sound engine started: output wav:run.wav, 48000 Hz, 2 channels, 64 voices",
                                 "Audio service ready",
                                 "AudioBank 'Init' loaded",
                                 "environment_play posted on GlobalAudioObject",
                                 "Sound engine stopped: ",
                                 "Audio module unregistered"};
  // The root's sound of places: the conditions once ready, the last states
  // once its components stop, before the engine does.
  const size_t conditions = log.find("Audio conditions: 85 names, 43 data items");
  EXPECT_NE(conditions, std::string::npos) << log;
  EXPECT_EQ(log.find("Audio conditions: ", conditions + 1), std::string::npos) << log;
  const size_t stopped = log.find("Sound engine stopped: ");
  for (const char* state :
       {"Audio state cockpit_atmosphere: pressurised", "Audio state player_location: outside_station"}) {
    const size_t found = log.find(state);
    ASSERT_NE(found, std::string::npos) << state << "\n" << log;
    EXPECT_LT(found, stopped) << state;
  }
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
  EXPECT_NE(log.find("AudioBank 'StandInSfx' loaded"), std::string::npos) << log;
  EXPECT_NE(log.find("Sound engine stopped: 1 events, 1 voices at most"), std::string::npos) << log;
  // The bed plays from its post to the shutdown: the WAV holds sound.
  const std::string wav = ReadWholeFile(folder_ + "/run.wav");
  ASSERT_GT(wav.size(), 44u + 48000u * 4u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  double sum = 0;
  const size_t samples = (wav.size() - 44) / 2;
  for (size_t i = 0; i < samples; ++i) {
    int16_t v = 0;
    std::memcpy(&v, wav.data() + 44 + i * 2, 2);
    sum += static_cast<double>(v) * v;
  }
  EXPECT_GT(std::sqrt(sum / static_cast<double>(samples)), 100.0);
}

// The stand-in controls as scripts/run plays them: the bindings component
// takes the built-in presets, writes the start preset and uses the keyboard
// preset, whose keys drive the configurable and throttle nodes.
TEST_F(ClientEndToEndTest, TheStandInPresetBindsTheFlightControls) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  std::error_code copied;
  const auto recursive = std::filesystem::copy_options::recursive;
  std::filesystem::copy(STANDIN_CONTROLS_DATA, folder_, recursive | std::filesystem::copy_options::overwrite_existing,
                        copied);
  ASSERT_FALSE(copied) << copied.message();
  std::filesystem::copy(std::string(STANDIN_SOURCE_DATA) + "/ControlSchemes", folder_ + "/ControlSchemes", recursive,
                        copied);
  ASSERT_FALSE(copied) << copied.message();
  std::filesystem::copy_file(std::string(STANDIN_SOURCE_DATA) + "/input/StandInInput.script",
                             folder_ + "/StandInInput.script", copied);
  ASSERT_FALSE(copied) << copied.message();
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                               "<Input><Backend>scripted</Backend><Script>StandInInput.script</Script></Input>"
                               "</AppConfig>\n");
  const int status =
      RunUntilLogged({"Input: 'Throttle' 0.25", "Input: 'Throttle' 0.50", "Input: 'Throttle' 0.00"}, "quit\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  EXPECT_EQ(ReadWholeFile(folder_ + "/xdg/config/StarClient/Options/Bindings/StartPreset.start"), "StandInKeyboard");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/xdg/config/StarClient/Options/Bindings/LoadErrors.log"));
  const char* const inOrder[] = {"Head tracker: none installed",
                                 "Input: control group 'StandInFlight' started",
                                 "Input: 'ThrustForward' pressed, down",
                                 "Input: 'LandingGearDown' pressed, down",
                                 "Input: 'Throttle' 0.25",
                                 "Input: 'Throttle' 0.50",
                                 "Input: 'Throttle' 0.00"};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
  // The gear toggles: one press, down until the next.
  EXPECT_EQ(log.find("Input: 'LandingGearDown' released"), std::string::npos) << log;
  // The HMD service finds no HMD, is logged once and leaves the settings
  // file alone.
  const size_t hmd = log.find("HMD: initialised, no HMD");
  ASSERT_NE(hmd, std::string::npos) << log;
  EXPECT_EQ(log.find("HMD: initialised", hmd + 1), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/xdg/config/StarClient/Oculus/Settings.xml"));
}

// The title menu's credits and the options menu's sound and language
// screens: the credits show and a key leaves them for the title again; the
// sound screen shows its rows and going back cancels into the options; the
// language screen shows the start-up languages and saving goes through
// "Change Language" back to the options; the quit question then ends the
// run on its own.
TEST_F(ClientEndToEndTest, TheCreditsAndTheSoundAndLanguageScreensLeadBackToTheMenus) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBase());
  std::error_code copied;
  std::filesystem::copy(STANDIN_CONTROLS_DATA, folder_,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        copied);
  ASSERT_FALSE(copied) << copied.message();
  test_support::WriteWholeFile(folder_ + "/StandInUI.ovl", ReadWholeFile(STANDIN_UI_OVERLAY));
  std::string script;
  const auto press = [&script](const char* key) {
    script += std::string("wait 500\nkey down ") + key + "\nwait 50\nkey up " + key + "\n";
  };
  script += "wait state StandInMainFlow Title\n";
  press("DOWN");
  press("DOWN");  // "Credits"
  press("RETURN");
  script += "wait state StandInMainFlow Credits\n";
  press("RETURN");
  script += "wait state StandInMainFlow Title\n";
  press("DOWN");  // "Options"
  press("RETURN");
  script += "wait state StandInMainFlow Options\n";
  press("DOWN");  // "Sound"
  press("RETURN");
  script += "wait state StandInMainFlow AudioOptions\n";
  press("BACK");
  script += "wait state StandInMainFlow Options\n";
  press("DOWN");
  press("DOWN");  // "Language"
  press("RETURN");
  script += "wait state StandInMainFlow LanguageOptions\n";
  press("SPACE");
  script += "wait state StandInMainFlow Options\n";
  press("BACK");
  script += "wait state StandInMainFlow Title\n";
  press("UP");  // round to "Quit"
  press("RETURN");
  script += "wait state StandInMainFlow Quit\n";
  press("DOWN");  // "Yes"
  press("RETURN");
  test_support::WriteWholeFile(folder_ + "/Menus.script", script);
  test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                               "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                               "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                               "<Input><Backend>scripted</Backend><Script>Menus.script</Script></Input>"
                               "</AppConfig>\n");
  const int status = RunUntilLogged({"State machine 'StandInMainFlow' entering 'QuitApplication'"}, "");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
  const std::string log = Log();
  const char* const inOrder[] = {
      "UI BasicMenu <- ItemSelected(2)",
      "UI BasicMenu.Close",
      "UI Credits.Open",
      "State machine 'StandInMainFlow' entering 'Credits'",
      "UI Credits <- Exit()",
      "UI Credits.Close",
      "UI BasicMenu.Open",
      "State machine 'StandInMainFlow' entering 'Title'",
      "UI BasicMenu <- ItemSelected(1)",
      "State machine 'StandInMainFlow' entering 'Options'",
      "UI BasicMenu <- ItemSelected(1)",
      "UI OptionsScreen.SetData {title: \"$MENU_options_audio;\" = \"Sound\", optionsList: [{label: "
      "\"$MENU_audio_heading_volume;\" = \"Volume\", type: -1}, {callbackID: 0, label: "
      "\"$MENU_audio_volume;\" = \"Volume\", selectable: true, type: 1,",
      "{callbackID: 11, label: \"$MENU_audio_range;\" = \"Dynamic range\", selectable: true, type: 2, "
      "initialValue: 0, comboList: [\"$MENU_audio_range_default;\" = \"Default\", \"$MENU_audio_range_wide;\" = "
      "\"Wide\", \"$MENU_audio_range_night;\" = \"Night time\"]",
      "State machine 'StandInMainFlow' entering 'AudioOptions'",
      "UI OptionsScreen <- Cancel()",
      "State machine 'StandInMainFlow' entering 'Options'",
      "UI BasicMenu <- ItemSelected(2)",
      "UI OptionsScreen.SetData {title: \"$MENU_options_language;\" = \"Language\", optionsList: "
      "[{callbackID: 0, label: \"$MENU_language;\" = \"Language\", selectable: true, type: 2, "
      "initialValue: 0, comboList: [\"$LanguageName_English (stand-in);\" = \"English (UK)\"]",
      "State machine 'StandInMainFlow' entering 'LanguageOptions'",
      "UI OptionsScreen <- Save()",
      "State machine 'StandInMainFlow' entering 'Change Language'",
      "State machine 'StandInMainFlow' entering 'Options'",
      "UI BasicMenu <- BackPressed()",
      "State machine 'StandInMainFlow' entering 'Title'",
      "UI BasicMenu <- ItemSelected(3)",
      "State machine 'StandInMainFlow' entering 'Quit'",
      "UI DialogBox <- ItemSelected(1)",
      "State machine 'StandInMainFlow' entering 'QuitApplication'",
      "Main loop ended after "};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
}

}  // namespace client_end_to_end_test

namespace client_end_to_end_test {

constexpr uint64_t kSolAddress = 10477373803ull;
// The generated system of the stand-in galaxy and the web API's fixtures.
constexpr uint64_t kGeneratedAddress = 113556588907ull;
constexpr uint64_t kCommanderId = 42;

// A level-2 key the generator takes for the system: bits 4-12 of its low
// word XORed with the address's equal bits 23-31 of its high word.
uint64_t KeyBelongingTo(uint64_t system) {
  const uint32_t high = 0x5A5A1234u;
  const uint32_t low = ((static_cast<uint32_t>(system) ^ ((high >> 19) & 0x1FF0u)) & 0x1FF0u) | 0x00070003u;
  return (uint64_t{high} << 32) | low;
}

// The body of a system with that index (above the system's 55 bits).
uint64_t BodyOf(uint64_t system, uint64_t index) { return (index << 55) | system; }

// The client of this process, run headless in the test's folder until the
// test ends; frames are run on this thread, so the test calls the live
// objects between them as the game's own callers do.
class InProcessClient {
 public:
  explicit InProcessClient(const std::string& folder) : folder_(folder) {
    if (getcwd(previous_, sizeof previous_) == nullptr || chdir(folder.c_str()) != 0) return;
    setenv("XDG_DATA_HOME", (folder + "/xdg/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/xdg/config").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (folder + "/xdg/pictures").c_str(), 1);
    CommandLine::Parse("-noninteractive");
    app_ = std::make_unique<ClientApplication>();
    app_->SetProcessorCount(4);
    if (app_->Init() != 0) return;
    initialised_ = true;
    app_->StartRun();
    running_ = true;
  }
  ~InProcessClient() {
    if (running_) app_->FinishRun();
    if (initialised_) app_->ShutDown();
    app_.reset();
    CommandLine::Parse("");
    if (previous_[0] != '\0') (void)chdir(previous_);
  }
  bool Running() const { return running_; }
  ClientApplication& App() { return *app_; }
  // Runs frames until the condition holds (false only when the hang guard
  // ran out). Every frame is drawn by the recording device's rasteriser, so
  // on a loaded machine the walk into the game takes minutes: the guard is
  // longer than the usual one.
  template <typename Condition>
  bool FramesUntil(Condition condition) {
    return test_support::WaitUntil(
        [&] {
          app_->UpdateFrame(1.0 / 60.0);
          return condition();
        },
        kFrameHangGuard);
  }
  static constexpr std::chrono::seconds kFrameHangGuard{480};
  std::string Log() const { return ReadWholeFile(folder_ + "/Logs/e2e.log"); }
  bool Logged(const char* text) const { return Log().find(text) != std::string::npos; }
  GameObject* Root() const { return GameObject::FromHandle(app_->GetRootObject()); }
  // Logs in once the title shows and runs until 'InGame'.
  bool PlayOnline() {
    if (!FramesUntil([&] { return Logged("entering 'Title'"); })) return false;
    app_->Shell().QueueInput("ServerToken machine-token auth-token");
    return FramesUntil([&] { return Logged("entering 'InGame'"); });
  }
  // The information component of the location in slot 0 (null: none).
  LocationInformationComponent* Information() const {
    const auto* locations = Root()->ProvideInterface<ILocationManager>();
    if (locations == nullptr) return nullptr;
    GameObjectHandle location;
    locations->GetLocation(&location, 0);
    GameObject* object = GameObject::FromHandle(location);
    return object != nullptr
               ? dynamic_cast<LocationInformationComponent*>(object->ProvideInterface<ILocationInformation>())
               : nullptr;
  }
  GameObjectHandle Player() const {
    const auto* commander = Root()->ProvideInterface<ICommanderDataService>();
    return commander != nullptr ? commander->GetCommanderObject() : GameObjectHandle();
  }

 private:
  std::string folder_;
  char previous_[4096] = {};
  std::unique_ptr<ClientApplication> app_;
  bool initialised_ = false;
  bool running_ = false;
};

}  // namespace client_end_to_end_test

namespace client_end_to_end_test {

// Online, in the game, against the island server and the web API: the
// player is the account's commander from the server. The location's
// description of Sol answers the controlling polity and the market
// services of the server's document. The commander's survey client
// mirrors the server: Sol's masks come from it, a multiscan of bits 0 and
// 2 and a body scan are recorded there and their replies merged, and the
// generated system, held at level 1, gets its level-2 key from the server
// and is made ready at level 2 with it.
TEST_F(ClientEndToEndTest, OnlineTheCommandersSurveyClientMirrorsTheServerAndTheLocationDescribesSol) {
  constexpr uint64_t kSolMarket = 128016640ull;
  ASSERT_NO_FATAL_FAILURE(StartServersHere());
  WebApiHere* webApi = webApiHere_.get();
  const uint64_t key = KeyBelongingTo(kGeneratedAddress);
  webapi_standin::SurveyOffer offer;
  offer.key = key;
  webApi->Server().Survey().SetOffer(kGeneratedAddress, offer);
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  ASSERT_TRUE(client.PlayOnline()) << client.Log();
  ASSERT_EQ(client.Log().find("entering 'Offline'"), std::string::npos) << client.Log();

  // The location: Sol, described by the server's document.
  LocationInformationComponent* information = client.Information();
  ASSERT_NE(information, nullptr);
  ASSERT_TRUE(client.FramesUntil([&] { return information->IsDescribed() || information->HasFailed(); }));
  ASSERT_TRUE(information->IsDescribed());
  EXPECT_EQ(information->GetControllingPolity().id, 1001u);
  EXPECT_FLOAT_EQ(information->GetSecurity(), 0.85f);
  EXPECT_TRUE(information->MarketHasService(kSolMarket, StationService_Refuel)) << "\"refuel\" in lower case";
  EXPECT_TRUE(information->MarketHasService(kSolMarket, StationService_Repair));
  EXPECT_FALSE(information->MarketHasService(kSolMarket, StationService_Shipyard));
  EXPECT_FALSE(information->MarketHasService(kSolMarket + 1, StationService_Refuel)) << "no such market";

  // The player is the server's commander, and its survey client is online.
  const GameObjectHandle player = client.Player();
  const IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>();
  ASSERT_NE(character, nullptr);
  ASSERT_TRUE(character->HasCommanderId());
  EXPECT_EQ(character->GetCommanderId(), kCommanderId);
  auto* survey = player.GetInterface<ISurveyData>();
  ASSERT_NE(survey, nullptr) << "the player character carries the survey client";
  auto* cache = dynamic_cast<SurveyCache*>(survey);
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->IsOnline());

  // Sol's masks: the server knows none, so every scannable body is known
  // empty once its answer is in.
  survey->RequestSystemInfo(kSolAddress);
  const auto solAnswered = [&] {
    const auto record = cache->Records().find(kSolAddress);
    if (record == cache->Records().end() || record->second.detailLevel != 2 || cache->SystemInfosInFlight() != 0) {
      return false;
    }
    for (const auto& [body, held] : record->second.bodies) {
      if (held.IsPending() || !held.IsKnown()) return false;
    }
    return true;
  };
  ASSERT_TRUE(client.FramesUntil(solAnswered)) << "the survey client holds no answered record of Sol";
  std::vector<uint64_t> bodies;
  for (const auto& [body, held] : cache->Records().at(kSolAddress).bodies) {
    EXPECT_EQ(held.mask, 0) << body;
    bodies.push_back(body);
  }
  ASSERT_GE(bodies.size(), 3u);
  ASSERT_FALSE(webApi->On(SurveyCache::kInfoPath).empty());
  EXPECT_EQ(webApi->On(SurveyCache::kInfoPath).back().fields["systemAddr"], std::to_string(kSolAddress));

  // A mask the server came to hold (bit 1, scanned in another session) is
  // merged in when the system is asked for again.
  webApi->Server().Survey().SetMask(kCommanderId, bodies[0], 2);
  survey->RequestSystemInfo(kSolAddress);
  ASSERT_TRUE(client.FramesUntil([&] {
    const SurveyBodyRecord* held = cache->PeekBodyRecord(bodies[0]);
    return held != nullptr && held->mask == 2 && cache->SystemInfosInFlight() == 0;
  })) << "the server's mask did not reach the record";

  // A multiscan of bits 0 and 2 over two bodies: "bitmaskOverlay=5".
  survey->RecordBits(kSolAddress, {bodies[0], bodies[1]}, {0, 2});
  ASSERT_TRUE(client.FramesUntil([&] {
    const SurveyBodyRecord* first = cache->PeekBodyRecord(bodies[0]);
    const SurveyBodyRecord* second = cache->PeekBodyRecord(bodies[1]);
    return cache->MultiscansInFlight() == 0 && first != nullptr && second != nullptr && !first->IsPending() &&
           !second->IsPending();
  }));
  EXPECT_EQ(cache->PeekBodyRecord(bodies[0])->mask, 7) << "2 merged with 5";
  EXPECT_EQ(cache->PeekBodyRecord(bodies[1])->mask, 5);
  const std::vector<webapi_standin::RecordedRequest> multiscans = webApi->On(SurveyCache::kMultiscanPath);
  ASSERT_EQ(multiscans.size(), 1u);
  webapi_standin::RecordedRequest multiscan = multiscans[0];
  EXPECT_EQ(multiscan.method, "POST");
  EXPECT_EQ(multiscan.fields["bitmaskOverlay"], "5");
  EXPECT_EQ(multiscan.fields["cmdrId"], "42");
  EXPECT_NE(multiscan.query.find("&bitmaskOverlay=5"), std::string::npos) << multiscan.query;

  // A body scan of bit 1.
  survey->RecordBit(bodies[2], 1);
  ASSERT_TRUE(client.FramesUntil([&] {
    const SurveyBodyRecord* held = cache->PeekBodyRecord(bodies[2]);
    return cache->BodyScansInFlight() == 0 && held != nullptr && !held->IsPending();
  }));
  EXPECT_EQ(cache->PeekBodyRecord(bodies[2])->mask, 2);
  const std::vector<webapi_standin::RecordedRequest> scans = webApi->On(SurveyCache::kScanPath);
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0].method, "PUT");
  EXPECT_NE(scans[0].query.find("cmdrId=42&bodyAddr=" + std::to_string(bodies[2]) +
                                "&systemAddr=" + std::to_string(kSolAddress) + "&bit=1"),
            std::string::npos)
      << scans[0].query;
  // The server holds what the client holds.
  const std::map<uint64_t, int32_t> served = webApi->Server().Survey().Masks(kCommanderId, kSolAddress);
  EXPECT_EQ(served.at(bodies[0]), 7);
  EXPECT_EQ(served.at(bodies[1]), 5);
  EXPECT_EQ(served.at(bodies[2]), 2);

  // The generated system, held at level 1, takes its level-2 key from the
  // server and is made ready at level 2 with it.
  auto* kilnstar = client.Root()->ProvideInterface<IKilnstar>();
  ASSERT_NE(kilnstar, nullptr);
  const StarSystemRef held = kilnstar->GetStarSystem(SystemAddress(kGeneratedAddress), 1, 0, 0);
  ASSERT_TRUE(held);
  ASSERT_TRUE(client.FramesUntil([&] { return held.Get()->MadeLevel() >= 1; }));
  cache->RequestSystemKey(kGeneratedAddress);
  ASSERT_TRUE(client.FramesUntil([&] {
    const auto record = cache->Records().find(kGeneratedAddress);
    return record != cache->Records().end() && record->second.detailLevel == 2;
  })) << "the generated system was not made ready at level 2";
  EXPECT_EQ(cache->Records().at(kGeneratedAddress).systemKey, key);
  const StarSystemRef made = kilnstar->FindStarSystem(SystemAddress(kGeneratedAddress));
  ASSERT_TRUE(made);
  EXPECT_GE(made.Get()->MadeLevel(), 2u);
  EXPECT_EQ(client.Log().find("does not belong to this system"), std::string::npos) << client.Log();
  ASSERT_EQ(webApi->On(SurveyCache::kKeyPath).size(), 1u);
  EXPECT_EQ(webApi->On(SurveyCache::kKeyPath)[0].fields["systemAddr"], std::to_string(kGeneratedAddress));
}

// Online, the commander trades survey data with the server through a
// trade embedded on the location, as a station's screen would embed one:
// it buys the generated system's data (the price leaves the server's
// wallet and the reply's credits reach the commander's), then sells it on
// (100 credits a bit come back the same way).
TEST_F(ClientEndToEndTest, OnlineTheCommanderBuysAndSellsSurveyDataAndTheCreditsFollowTheServer) {
  constexpr int64_t kPrice = 300;
  ASSERT_NO_FATAL_FAILURE(StartServersHere());
  WebApiHere* webApi = webApiHere_.get();
  const int64_t credits = webApi->Credits(kCommanderId);
  ASSERT_GT(credits, kPrice);
  webapi_standin::SurveyOffer offer;
  offer.bodies = {{BodyOf(kGeneratedAddress, 1), 7}, {BodyOf(kGeneratedAddress, 2), 1}};
  offer.price = kPrice;
  webApi->Server().Survey().SetOffer(kGeneratedAddress, offer);
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  ASSERT_TRUE(client.PlayOnline()) << client.Log();
  LocationInformationComponent* information = client.Information();
  ASSERT_NE(information, nullptr);
  const GameObjectHandle player = client.Player();
  const auto* wallet = player.GetInterface<IMarketStats>();
  ASSERT_NE(wallet, nullptr);
  ASSERT_EQ(wallet->GetCredits(), credits) << "the commander's credits as the server keeps them";

  SurveyDataTrade trade(information);
  const auto settled = [&] {
    trade.Update();
    return trade.GetState() != SurveyDataTrade::kBusy;
  };
  // The systems around the generated one (21.5 ly from Sol) and their
  // prices, as the galaxy map asks for them.
  trade.OpenBuy(kGeneratedAddress);
  ASSERT_TRUE(client.FramesUntil(settled));
  const std::map<uint64_t, int64_t>* prices = nullptr;
  ASSERT_EQ(trade.GetPriceList(&prices), SurveyDataTrade::kDone);
  EXPECT_TRUE(trade.IsCandidate(kGeneratedAddress));
  ASSERT_EQ(prices->count(kGeneratedAddress), 1u);
  EXPECT_EQ(prices->at(kGeneratedAddress), kPrice);

  trade.Buy(kGeneratedAddress);
  ASSERT_TRUE(client.FramesUntil(settled));
  const SurveyPurchaseResult* purchase = nullptr;
  ASSERT_EQ(trade.GetPurchaseResult(&purchase), SurveyDataTrade::kDone);
  EXPECT_EQ(purchase->cost, -kPrice);
  EXPECT_EQ(purchase->credits, credits - kPrice);
  EXPECT_EQ(webApi->Credits(kCommanderId), credits - kPrice);
  EXPECT_EQ(wallet->GetCredits(), credits - kPrice);
  EXPECT_EQ(webApi->Server().Survey().Masks(kCommanderId, kGeneratedAddress),
            (std::map<uint64_t, int32_t>{{BodyOf(kGeneratedAddress, 1), 7}, {BodyOf(kGeneratedAddress, 2), 1}}));

  // The commander's data for sale: the system bought, four bits.
  trade.OpenSell(kGeneratedAddress);
  ASSERT_TRUE(client.FramesUntil(settled));
  const std::map<uint64_t, SurveySaleEntry>* sales = nullptr;
  ASSERT_EQ(trade.GetSaleList(&sales), SurveyDataTrade::kDone);
  ASSERT_EQ(sales->count(kGeneratedAddress), 1u);
  EXPECT_EQ(sales->at(kGeneratedAddress).value, 400);
  trade.Sell(kGeneratedAddress);
  ASSERT_TRUE(client.FramesUntil(settled));
  const SurveySaleResult* sale = nullptr;
  ASSERT_EQ(trade.GetSaleResult(&sale), SurveyDataTrade::kDone);
  EXPECT_EQ(sale->credits, credits - kPrice + 400);
  EXPECT_EQ(webApi->Credits(kCommanderId), credits - kPrice + 400);
  EXPECT_EQ(wallet->GetCredits(), credits - kPrice + 400);

  const std::vector<webapi_standin::RecordedRequest> bought = webApi->On(SurveyDataTrade::kBuyPath);
  ASSERT_EQ(bought.size(), 1u);
  webapi_standin::RecordedRequest buy = bought[0];
  EXPECT_EQ(buy.fields["cmdrId"], "42");
  EXPECT_EQ(buy.fields["systemAddr"], std::to_string(kGeneratedAddress));
  ASSERT_EQ(webApi->On(SurveyDataTrade::kSellPath).size(), 1u);
}

}  // namespace client_end_to_end_test

namespace client_end_to_end_test {

// The star system scene of the entered location (null while there is none).
StarSystemScene* EnteredScene(GameObject* root) {
  const auto* locations = root != nullptr ? root->ProvideInterface<ILocationManager>() : nullptr;
  if (locations == nullptr) return nullptr;
  GameObjectHandle location;
  locations->GetLocation(&location, 0);
  std::vector<GameObject*> open = {GameObject::FromHandle(location)};
  while (!open.empty()) {
    GameObject* object = open.back();
    open.pop_back();
    if (object == nullptr) continue;
    for (ComponentBase* component : object->Components()) {
      if (auto* scene = dynamic_cast<StarSystemScene*>(component)) return scene;
    }
    for (GameObject* child : object->Children()) open.push_back(child);
  }
  return nullptr;
}

// A list of its own in one of the scene's hubs: how often the hub ran it and
// the frame times it was given.
class SceneHubProbe final : public UpdatePassInvoker {
 public:
  explicit SceneHubProbe(SubscriberHub& hub) : hub_(hub) {
    subscribed_ = SubscriberSlot::Subscribe(slot_, hub_, *this) != nullptr;
  }
  ~SceneHubProbe() {
    if (subscribed_) SubscriberSlot::Unsubscribe(slot_, hub_, *this);
  }
  SceneHubProbe(const SceneHubProbe&) = delete;
  SceneHubProbe& operator=(const SceneHubProbe&) = delete;
  bool Subscribed() const { return subscribed_; }
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    list.CommitPendingAdds();
    bool member = false;
    for (uint32_t i = 0; i < list.LiveCount(); ++i) member = member || list.LiveEntry(i) != nullptr;
    list.Compact();  // no hole is left once the probe has gone: the scene can shut down
    if (!member) return;
    ++runs_;
    if (shifts_) {
      matrices_.push_back(*static_cast<const oMatrix44*>(argument));
    } else {
      times_.push_back(*static_cast<const float*>(argument));
    }
  }
  uint32_t Runs() const { return runs_; }
  // The frame times (only for the hubs that are given one).
  const std::vector<float>& Times() const { return times_; }
  // A probe of a shift hub keeps each shift matrix instead.
  void KeepShifts() { shifts_ = true; }
  const std::vector<oMatrix44>& Shifts() const { return matrices_; }

 private:
  SubscriberHub& hub_;
  SubscriberSlot slot_;
  bool subscribed_ = false;
  mutable uint32_t runs_ = 0;
  mutable std::vector<float> times_;
  mutable std::vector<oMatrix44> matrices_;
  bool shifts_ = false;
};

// Offline in the game at Earth (the walk's flow in 'InGame'), the entered
// location's scene of the generated "Sol" (as scripts/run has it) makes a
// render object for every body but the station; the bodies drawn near Earth (Sol, Earth and the
// Moon) have visuals, the far planets none. Through the client's pipeline
// on the recording device each frame draws, per body kind: the star's
// surface once (one instance of the binder's cube-sphere) with its limb
// ring, one sky shell for each planet with an atmosphere (Earth; the
// Moon has none, so nothing) and one cloud shell for each with clouds.
// The client runs the scene's frame: its shift update advances the scene's
// objects and its main-view update their views once a frame with the frame
// time, the scene is listed in each of the client's four scene hubs, and a
// requested shift of the frame of reference is made in the next frame.
TEST_F(ClientEndToEndTest, OfflineSolsSceneRunsItsFrameAndDrawsTheStarAndPlanetsThroughTheClientsPipeline) {
  ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk("<Display><StandInMonitor>320x180</StandInMonitor></Display>"));
  // Near Earth, whose sky and clouds are drawn.
  ASSERT_NO_FATAL_FAILURE(PlaceStandInBaseStartingAtEarth());
  ASSERT_NO_FATAL_FAILURE(PlaceGraphicsData());
  // The stand-in model pack, whose rocks the cells' rock items name.
  test_support::WriteWholeFile(folder_ + "/StandInModels.ovl",
                               ReadWholeFile(std::string(STANDIN_MODELS_DATA) + "/StandInModels.ovl"));
  // The display device is made through the window layer this thread serves.
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  // The walk first reaches the entered location, then its scene's bodies
  // (the checks between frames read no log: the walk runs at full pace).
  ASSERT_TRUE(client.FramesUntil([&] { return EnteredScene(client.Root()) != nullptr; })) << client.Log();

  StarSystemScene* scene = nullptr;
  auto named = [&](const char* name) -> BodyRenderObject* {
    for (const StarSystem::TableEntry& entry : scene->System()->BodyTable()) {
      const char* text = entry.body->name.Text();
      if (text != nullptr && std::strcmp(text, name) == 0) return scene->FindBodyObjectOf(entry.body);
    }
    return nullptr;
  };
  auto* sol = static_cast<StarRenderObject*>(nullptr);
  auto* earth = static_cast<PlanetRenderObject*>(nullptr);
  ASSERT_TRUE(client.FramesUntil([&] {
    scene = EnteredScene(client.Root());
    if (scene == nullptr || !scene->BodiesCreated() || scene->System() == nullptr) return false;
    sol = dynamic_cast<StarRenderObject*>(named("Sol"));
    earth = dynamic_cast<PlanetRenderObject*>(named("Earth"));
    return sol != nullptr && sol->Visual() != nullptr && earth != nullptr && earth->Visual() != nullptr;
  })) << client.Log();
  ASSERT_TRUE(client.FramesUntil([&] { return client.Logged("State machine 'StandInMainFlow' entering 'InGame'"); }))
      << client.Log();
  EXPECT_STREQ(scene->System()->Name().Text(), "Sol");

  // Every body has its kind's render object (the station is not a body the
  // scene draws); only those near the viewer are visualised.
  uint32_t stars = 0, planets = 0, withVisual = 0, withAtmosphere = 0, withClouds = 0;
  std::vector<std::string> visualised;
  for (const StarSystem::TableEntry& entry : scene->System()->BodyTable()) {
    const SystemBody& body = *entry.body;
    BodyRenderObject* object = scene->FindBodyObjectOf(&body);
    SCOPED_TRACE(body.name.Text() != nullptr ? body.name.Text() : "");
    if (body.Kind() == kBodyStar) {
      auto* star = dynamic_cast<StarRenderObject*>(object);
      ASSERT_NE(star, nullptr);
      ++stars;
      if (star->Visual() != nullptr) visualised.push_back(body.name.Text());
    } else if (body.Kind() == kBodyPlanet) {
      auto* planet = dynamic_cast<PlanetRenderObject*>(object);
      ASSERT_NE(planet, nullptr);
      ++planets;
      if (planet->Visual() == nullptr) continue;
      ++withVisual;
      visualised.push_back(body.name.Text());
      const AtmosphereInstance* record = planet->Visual()->AtmosphereRecord();
      ASSERT_NE(record, nullptr);
      withAtmosphere += record->hasAtmosphere != 0 ? 1 : 0;
      withClouds += record->hasClouds != 0 ? 1 : 0;
    } else if (body.Kind() == kBodyStation) {
      EXPECT_EQ(object, nullptr);
    } else {
      EXPECT_NE(object, nullptr);
    }
  }
  EXPECT_EQ(stars, 1u);
  EXPECT_EQ(planets, 14u);
  EXPECT_EQ(visualised, (std::vector<std::string>{"Sol", "Earth", "Moon"}));
  EXPECT_EQ(withVisual, 2u);
  EXPECT_EQ(withAtmosphere, 1u);
  EXPECT_NE(earth->Visual()->AtmosphereRecord()->hasAtmosphere, 0);
  EXPECT_NE(earth->Visual()->AtmosphereRecord()->hasClouds, 0) << "Earth's cloud shell is drawn with its sky";

  // The frame's draws of the bodies' meshes: the star's surface (the
  // cube-sphere instanced once) and limb ring, the planets' sky and cloud
  // shells (the cube-sphere, not instanced).
  const sd3d::Recorder& calls = client.App().Graphics()->DeviceCalls();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint64_t mark = calls.Mark();
    client.App().UpdateFrame(1.0 / 60.0);
    uint32_t surfaces = 0, limbs = 0, shells = 0;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced})) {
      surfaces += t.rfind("DrawIndexedInstanced(15876, 1,", 0) == 0 ? 1 : 0;
      limbs += t.rfind("DrawIndexed(600,", 0) == 0 ? 1 : 0;
      shells += t.rfind("DrawIndexed(15876,", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(surfaces, stars) << "one star surface a frame";
    EXPECT_EQ(limbs, stars) << "one limb ring a frame";
    EXPECT_EQ(shells, withAtmosphere + withClouds)
        << "one sky shell for each planet with an atmosphere, one cloud shell for each with clouds";
  }

  // The planets drawn near Earth have their surface textures generated on
  // the client's device (the root's work queue and generator effects) and
  // handed to their material binding, which the root's node factory made
  // from the root's binding provider: the binding names the surface
  // material, its parameter sets hold the four generated textures, and its
  // render state (an instance of the stand-in surface material) is the
  // atmosphere record's surface material.
  auto* provider =
      static_cast<MaterialBindingProvider*>(client.Root()->LookupInterface(InterfaceIdFor<MaterialBindingProvider>()));
  ASSERT_NE(provider, nullptr);
  struct Near {
    const char* name;
    bool aboveMinimum;  // large enough in the view for more than 32 pixels
  };
  for (const Near& near : {Near{"Earth", true}, Near{"Moon", false}}) {
    const char* name = near.name;
    SCOPED_TRACE(name);
    auto* planet = dynamic_cast<PlanetRenderObject*>(named(name));
    ASSERT_NE(planet, nullptr);
    ASSERT_NE(planet->Visual(), nullptr);
    BodyTextureBuilder* builder = planet->Visual()->TextureBuilder();
    ASSERT_NE(builder, nullptr) << "no texture builder";
    EXPECT_TRUE(builder->InFrameHub());
    ASSERT_TRUE(client.FramesUntil([&] { return builder->GetState() == BodyTextureBuilder::kFinished; }))
        << client.Log();
    if (near.aboveMinimum) {
      EXPECT_GT(builder->Width(), 32u) << "sized for the view";
    }
    MaterialBinding* binding = builder->Binding();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->Owner(), provider);
    EXPECT_STREQ(binding->MaterialName(0).Text(), PlanetRenderObject::kSurfaceMaterial);
    PlanetTextureParams* params = builder->MaterialParams();
    ASSERT_NE(params, nullptr);
    const MaterialParamOverrides* pushed = binding->Parameters().Default().Overrides();
    ASSERT_NE(pushed, nullptr);
    const PlanetTextureParams::Slot order[4] = {PlanetTextureParams::kDiffuse, PlanetTextureParams::kHeight,
                                                PlanetTextureParams::kNormal, PlanetTextureParams::kEmissive};
    for (uint32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      if (order[i] != PlanetTextureParams::kEmissive) {
        EXPECT_NE(params->Held(order[i]), nullptr);
      }
      EXPECT_EQ(pushed->Block().GetTexture(i), params->Held(order[i]));
    }
    EXPECT_NE(params->Held(PlanetTextureParams::kHeight)->Width(), 0u);
    const AtmosphereInstance* record = planet->Visual()->AtmosphereRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->surfaceMaterial, binding->RenderState());
    // The stand-in "PlanetSurface" material is found: the state's one slot
    // holds an instance with a pass effect (without the material it has none).
    ASSERT_NE(binding->RenderState(), nullptr);
    const MaterialInstance* surface = binding->RenderState()->Entry(0);
    ASSERT_NE(surface, nullptr) << "the surface material has no instance";
    StarPassInstance effect;
    TakeMaterialEffect(surface, &effect);
    EXPECT_TRUE(effect.Exists()) << "no pass effect";
    // The location's lighting lights the planet's node, which is the
    // record's item; the record's mesh is the builder's sphere.
    ASSERT_NE(record->items[0], nullptr);
    EXPECT_NE(record->items[0]->lightingEnvironment, nullptr);
    ASSERT_NE(record->mesh, nullptr);
    EXPECT_TRUE(record->mesh->built);
  }
  // Each frame draws the two surfaces with the generated textures, each on
  // the sphere its view's camera fitted it to. Earth, 20,000 km off (radius
  // 6,371 km, 70 degrees, 180 pixels: 47.8 pixels of radius) is measured
  // to resolution 6; the Moon lies outside the view, is never measured and
  // keeps the coarse sphere (resolution 8) built with it.
  struct Fit {
    const char* name;
    bool inView;
    uint32_t resolution;  // chosen (0: never)
    uint32_t drawn;       // the resolution of the sphere drawn
  };
  const Fit fits[] = {{"Earth", true, 6, 6}, {"Moon", false, 0, 8}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const uint64_t mark = calls.Mark();
    client.App().UpdateFrame(1.0 / 60.0);
    std::vector<std::string> draws = calls.Texts(mark, {sd3d::Call::DrawIndexed});
    std::string listed;
    for (const std::string& t : draws) listed += t + "\n";
    for (const Fit& fit : fits) {
      SCOPED_TRACE(fit.name);
      auto* planet = dynamic_cast<PlanetRenderObject*>(named(fit.name));
      ASSERT_NE(planet, nullptr);
      PlanetVisual* visual = planet->Visual();
      ASSERT_NE(visual, nullptr);
      const oVector4 centre = SetW(visual->frame.translation, 1.0f);
      EXPECT_EQ(visual->ContainerCamera().frustum.SphereVisible(centre, visual->Radius()) != -1, fit.inView);
      EXPECT_EQ(visual->Container()->Resolution().Resolution(), fit.resolution);
      const std::string surface = "DrawIndexed(" + std::to_string(SphereIndexCount(fit.drawn)) + ",";
      EXPECT_EQ(
          std::count_if(draws.begin(), draws.end(), [&](const std::string& t) { return t.rfind(surface, 0) == 0; }), 1)
          << listed;
    }
  }

  // The scene's owner carries its fog volumes (the type the ring cells'
  // fog comes from is known to the client).
  GameObject* location = scene->GetOwner();
  ASSERT_NE(location, nullptr);
  bool fogVolumes = false;
  for (ComponentBase* component : location->Components()) {
    fogVolumes = fogVolumes || dynamic_cast<FogVolumes*>(component) != nullptr;
  }
  EXPECT_TRUE(fogVolumes) << "the location has no FogVolumes";

  // The location's stellar ambience hears the same "Sol": one sound object
  // per star, planet and station; it is in the root's normal-flight hub,
  // which the root's flight-state sound runs once a frame while the
  // location holds normal flight.
  AudioStellarAmbience* ambience = nullptr;
  for (ComponentBase* component : location->Components()) {
    if (auto* found = dynamic_cast<AudioStellarAmbience*>(component)) ambience = found;
  }
  ASSERT_NE(ambience, nullptr) << "the location has no stellar ambience";
  uint32_t stations = 0;
  for (const StarSystem::TableEntry& entry : scene->System()->BodyTable()) {
    stations += entry.body->Kind() == kBodyStation ? 1 : 0;
  }
  EXPECT_EQ(stations, 1u);
  EXPECT_EQ(ambience->BodyObjectCount(), stars + planets + stations);
  EXPECT_TRUE(client.Logged("Stellar ambience: 16 objects for 'Sol'")) << client.Log();
  // The root's music plays the stand-in score's calm pool, which the title
  // and the game both ask for, from its track's first section.
  EXPECT_TRUE(client.Logged("Music: pool 'StandInCalm' current, track 'StandInDrift' section 'Verse'") ||
              client.Logged("Music: pool 'StandInCalm' current, track 'StandInShared' section 'Alert'"))
      << client.Log();
  FlightTransitionAudio* transition = nullptr;
  for (ComponentBase* component : client.Root()->Components()) {
    if (auto* found = dynamic_cast<FlightTransitionAudio*>(component)) transition = found;
  }
  ASSERT_NE(transition, nullptr) << "the root has no flight-state sound";
  EXPECT_FALSE(transition->Hub(0).IsEmpty()) << "nothing in the normal-flight hub";
  EXPECT_EQ(transition->GetFlightState(), 0);
  EXPECT_FALSE(transition->IsBetweenFlightStates()) << "the normal-flight hub is not run between states";
  const float inState = transition->GetFlightStateTime().x();
  for (int i = 0; i < 3; ++i) client.App().UpdateFrame(1.0 / 50.0);
  EXPECT_NEAR(transition->GetFlightStateTime().x() - inState, 0.06f, 1e-5f) << "one update a frame";

  // The scene is listed in the client's hubs of its four frame updates.
  const ServiceRegistry& registry = client.App().Registry();
  const std::pair<InterfaceId, const char*> sceneHubs[] = {
      {InterfaceIdFor<SceneShiftUpdateHub>(), "shift update"},
      {InterfaceIdFor<SceneSpeedUpdateHub>(), "speed update"},
      {InterfaceIdFor<SceneMainViewUpdateHub>(), "main-view update"},
      {InterfaceIdFor<SceneRenderSubmissionHub>(), "render submission"}};
  for (const auto& [id, name] : sceneHubs) {
    SCOPED_TRACE(name);
    auto* hub = static_cast<SubscriberHub*>(registry.FindNewest(id));
    ASSERT_NE(hub, nullptr);
    EXPECT_FALSE(hub->IsEmpty());
  }

  // The cells' rocks find their items' models in the stand-in model pack
  // through the location's lookup: three levels and a body each.
  const auto* rockModels = location->ProvideInterface<IRingRockModelSource>();
  ASSERT_NE(rockModels, nullptr);
  RingRockModelFound rockModel;
  ASSERT_TRUE(rockModels->FindRockModel("StandInRockSmall", &rockModel));
  ASSERT_NE(rockModel.record, nullptr);
  EXPECT_EQ(rockModel.record->meshCount, 3);
  EXPECT_FALSE(rockModel.record->physics.IsNull());
  EXPECT_FALSE(rockModels->FindRockModel("StandInNoSuchRock", &rockModel));

  // The scene sees the client's main view: its owner finds the client's
  // named views, and each frame's main-view update (before the camera hub)
  // puts the motion lines at the camera the hub wrote in the frame before.
  const auto* namedViews = location->ProvideInterface<IViewService>();
  ASSERT_EQ(namedViews, static_cast<const IViewService*>(client.App().Root()));
  std::vector<float> cameraXs;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    oMatrix44 camera;
    ASSERT_TRUE(namedViews->GetViewTransform("MainView", &camera));
    cameraXs.push_back(camera.translation.x());
    client.App().UpdateFrame(1.0 / 60.0);
    const float* at = scene->MotionLines().position;
    EXPECT_EQ(at[0], camera.translation.x());
    EXPECT_EQ(at[1], camera.translation.y());
    EXPECT_EQ(at[2], camera.translation.z());
  }
  EXPECT_NE(cameraXs.front(), cameraXs.back()) << "the stand-in camera's shake moves the view";

  // Each frame advances the scene's objects (its shift update) and their
  // views (its main-view update) once, with the frame's time.
  {
    SceneHubProbe advance(scene->Hub(0));
    SceneHubProbe views(scene->Hub(1));
    SceneHubProbe shifts(scene->Hub(2));
    ASSERT_TRUE(advance.Subscribed() && views.Subscribed() && shifts.Subscribed());
    for (int i = 0; i < 3; ++i) client.App().UpdateFrame(1.0 / 50.0);
    EXPECT_EQ(advance.Times(), std::vector<float>(3, 0.02f));
    EXPECT_EQ(views.Times(), std::vector<float>(3, 0.02f));
    EXPECT_EQ(shifts.Runs(), 0u);

    // A shift asked for now is made in the next frame's shift update, the
    // location's shift hub first.
    const uint32_t before = scene->ShiftCount();
    BodyFrameLocation moved = scene->GetOrigin();
    ASSERT_TRUE(moved.IsSet());
    moved.position[0] += 1000.0;
    shifts.KeepShifts();
    oMatrix44 written;
    ASSERT_TRUE(namedViews->GetViewTransform("MainView", &written));
    scene->RequestFORShift(moved);
    EXPECT_EQ(scene->ShiftCount(), before);
    client.App().UpdateFrame(1.0 / 60.0);
    EXPECT_GT(scene->ShiftCount(), before);
    ASSERT_EQ(shifts.Runs(), 1u);
    EXPECT_EQ(advance.Runs(), 4u);

    // In the shift frame the scene's readers (before the camera hub) see
    // the camera the hub wrote in the frame before carried into the new
    // frame, not where the old frame had it.
    const oMatrix44 carried = TransformFrame(written, shifts.Shifts()[0]);
    const float* at = scene->MotionLines().position;
    EXPECT_NEAR(at[0], carried.translation.x(), 1e-3f);
    EXPECT_NEAR(at[1], carried.translation.y(), 1e-3f);
    EXPECT_NEAR(at[2], carried.translation.z(), 1e-3f);
    EXPECT_GT(std::fabs(at[0] - written.translation.x()), 900.0f) << "the motion lines kept the old frame's camera";
    // Once the camera hub has written the cameras in the new frame, the
    // view is its camera again.
    const ICameraStack* stack = nullptr;
    for (GameObject* child : client.Root()->Children()) {
      auto* service = static_cast<ICameraStackService*>(child->LookupInterface(InterfaceIdFor<ICameraStackService>()));
      if (service != nullptr && stack == nullptr) stack = service->FindStack("MainView");
    }
    ASSERT_NE(stack, nullptr);
    oMatrix44 after;
    ASSERT_TRUE(namedViews->GetViewTransform("MainView", &after));
    EXPECT_EQ(std::memcmp(&after, stack->TopCameraTransform(), sizeof after), 0)
        << "the view still carries the shift after the camera hub ran";
    client.App().UpdateFrame(1.0 / 60.0);
    EXPECT_EQ(at[0], after.translation.x());
    EXPECT_EQ(at[1], after.translation.y());
    EXPECT_EQ(at[2], after.translation.z());
  }
}

// With the galaxy service's motion lines on (an amount, a colour and a
// size in its first parameter set, as the data-driven dust-mote options
// give them) before the walk enters Sol, the entered location's scene makes
// its "MotionLinesField" record and attaches it to the client's graphics
// manager; the scene's frames submit it, so each frame draws the field's
// 1024 motes as one indexed quad draw, centred on the main view's camera
// and tinted by the service's colour and amount.
TEST_F(ClientEndToEndTest, OfflineSolsSceneHandsItsMotionLinesFieldToTheRendererWhichDrawsItEachFrame) {
  ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk("<Display><StandInMonitor>320x180</StandInMonitor></Display>"));
  ASSERT_NO_FATAL_FAILURE(PlaceGraphicsData());
  test_support::WriteWholeFile(folder_ + "/StandInModels.ovl",
                               ReadWholeFile(std::string(STANDIN_MODELS_DATA) + "/StandInModels.ovl"));
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  // The root's galaxy service from the first frame on.
  IKilnstar* kilnstar = nullptr;
  ASSERT_TRUE(client.FramesUntil([&] {
    GameObject* root = client.Root();
    kilnstar = root != nullptr ? root->ProvideInterface<IKilnstar>() : nullptr;
    return kilnstar != nullptr;
  })) << client.Log();
  ASSERT_EQ(EnteredScene(client.Root()), nullptr) << "the settings must be there before the scene is made";
  const float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
  kilnstar->SetParameterValue(0, 0.6f);
  kilnstar->SetParameterVector(0, colour);
  kilnstar->SetParameterLast(0, 0.2f);

  auto* graphics = dynamic_cast<GraphicsManagerComponent*>(client.Root()->ProvideInterface<IGraphicsManager>());
  ASSERT_NE(graphics, nullptr);
  StarSystemScene* scene = nullptr;
  InFlightSceneLighting* field = nullptr;
  ASSERT_TRUE(client.FramesUntil([&] {
    scene = EnteredScene(client.Root());
    field = scene != nullptr ? graphics->DustMoteFieldOf(&scene->MotionLines()) : nullptr;
    return field != nullptr && field->Field() != nullptr;
  })) << "the scene's field never reached the renderer\n"
      << client.Log();
  // The walk runs on to 'InGame' (the client then closes with nothing of
  // the location's requests outstanding).
  ASSERT_TRUE(client.FramesUntil([&] { return client.Logged("State machine 'StandInMainFlow' entering 'InGame'"); }))
      << client.Log();
  const DustMoteFieldRecord& record = scene->MotionLines();
  EXPECT_TRUE(record.fieldCreated);
  EXPECT_EQ(std::string(record.fieldName.Text()), "MotionLinesField");

  const sd3d::Recorder& calls = client.App().Graphics()->DeviceCalls();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint64_t mark = calls.Mark();
    client.App().UpdateFrame(1.0 / 60.0);
    uint32_t motes = 0;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexed})) {
      motes += t == "DrawIndexed(6144, 0, 0)" ? 1 : 0;
    }
    EXPECT_EQ(motes, 1u) << "one draw of the field's motes a frame";
    const DustMoteFieldInstance* motesField = field->Field();
    EXPECT_EQ(motesField->Centre().x(), record.position[0]) << "centred on the main view's camera";
    EXPECT_EQ(motesField->Centre().y(), record.position[1]);
    EXPECT_EQ(motesField->Centre().z(), record.position[2]);
  }
  EXPECT_FLOAT_EQ(field->ColourSource()->Colour().value.v[0], 0.5f);
  EXPECT_FLOAT_EQ(field->ColourSource()->Colour().value.v[2], 1.0f);
  EXPECT_FLOAT_EQ(field->ColourSource()->Alpha().value, 0.6f);
  EXPECT_FLOAT_EQ(field->Field()->sizeMaximum, 0.2f) << "the service's size";
}

// On a stand-in monitor the walk's station shows its schematic: the
// stand-in for the cockpit's schematic on the station shows the station's
// schematic display (element 0), whose layer, the station's ellipsoid
// ("StandInStationSchematic" of the station item's data) with every
// material drawn as "Schematic_StencilWrite" of the same data, is drawn in
// the element's view each frame, which the model owners' submission gives
// the element's object set: indexed draws of its 1,440 indices, none once
// the element is switched off.
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheStationsShownSchematicDrawsItsStencilLayerInItsElementsView) {
  ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk("<Display><StandInMonitor>320x180</StandInMonitor></Display>"));
  ASSERT_NO_FATAL_FAILURE(PlaceGraphicsData());
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  std::function<GameObject*(GameObject*)> find = [&](GameObject* object) -> GameObject* {
    if (object == nullptr) return nullptr;
    if (object->Name().CompareCString("StandInStationSchematic") == 0) return object;
    for (GameObject* child : object->Children()) {
      if (GameObject* found = find(child)) return found;
    }
    return nullptr;
  };
  ASSERT_TRUE(client.FramesUntil([&] { return client.Logged("State machine 'StandInMainFlow' entering 'InGame'"); }))
      << client.Log();
  GameObject* object = nullptr;
  LocationSchematicDisplay* shown = nullptr;
  SchematicDisplay* schematic = nullptr;
  ASSERT_TRUE(client.FramesUntil([&] {
    GameObject* root = client.Root();
    auto* graphics =
        root != nullptr ? dynamic_cast<GraphicsManagerComponent*>(root->ProvideInterface<IGraphicsManager>()) : nullptr;
    // The station stands at the top of the object tree, beside the root.
    object = nullptr;
    for (GameObject* top : root != nullptr ? root->System()->TopLevelObjects() : std::vector<GameObject*>()) {
      if ((object = find(top)) != nullptr) break;
    }
    shown = object != nullptr ? static_cast<LocationSchematicDisplay*>(object->ProvideInterface<ILocationSchematic>())
                              : nullptr;
    schematic = graphics != nullptr ? graphics->GetSchematicDisplay() : nullptr;
    return shown != nullptr && schematic != nullptr && schematic->ElementState(0) == 1;
  })) << "the station's schematic was never shown: "
      << (object != nullptr ? object->ReadinessText().Text() : "no display object") << "\n"
      << client.Log();
  ModelInstance* layer = shown->SchematicLayerInstance(0);
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(shown->Overrides().Lookup("StandInStationSchematic"), "Schematic_StencilWrite");
  ASSERT_NE(layer->Binding(), nullptr);
  const MaterialRenderState* state = layer->Binding()->RenderState();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->Entry(0), nullptr);
  bool drawnSomewhere = false;
  for (uint32_t kind = 0; kind < MaterialInstance::kVariants; ++kind) {
    drawnSomewhere = drawnSomewhere || state->Entry(0)->Variant(kind) != nullptr;
  }
  EXPECT_TRUE(drawnSomewhere) << "the stencil material is found in the station item's data";

  const sd3d::Recorder& calls = client.App().Graphics()->DeviceCalls();
  const auto layerDraws = [&](uint64_t mark) {
    uint32_t draws = 0;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexed})) {
      draws += t.rfind("DrawIndexed(1440, ", 0) == 0 ? 1 : 0;
    }
    return draws;
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint64_t mark = calls.Mark();
    client.App().UpdateFrame(1.0 / 60.0);
    EXPECT_GE(layerDraws(mark), 1u) << "the layer is drawn every frame";
  }
  schematic->SetState(0, false);
  const uint64_t mark = calls.Mark();
  client.App().UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(layerDraws(mark), 0u) << "only the element's view draws it";
  schematic->SetState(0, true);
}

// The flight backdrop's renderer, once the backdrop's nebula texture has
// come.
void BackdropOnceItsNebulaCame(InProcessClient& client, GalaxyBackgroundRenderer** out) {
  auto* backdrop =
      dynamic_cast<BackgroundNodeComponent*>(client.Root()->ProvideInterface<IBackgroundSettingsReceiver>());
  ASSERT_NE(backdrop, nullptr);
  ASSERT_TRUE(client.FramesUntil([&] { return backdrop->GetSettings()->Texture() != nullptr; }))
      << "the nebula never came";
  *out = backdrop->Renderer();
  ASSERT_NE(*out, nullptr);
}

// On a stand-in monitor the child's label is drawn once the root is live:
// "STAND-IN" (8 glyphs) is one indexed draw of 16 triangles a frame (48
// indices of the glyph quads' list from its start), with the label font's
// material. The child's host (mask 3) hands the label to the main scenes
// of both eyes' views, and each scene's view draws only what was handed to
// its own scene: in side-by-side stereo, whose second eye's scenes are
// made after the GUI scene of the first, each eye draws the label once and
// the backdrop as the one view did. Once the child's label machine leaves
// "Tick", the stopped activity releases the mesh and it is drawn no more.
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheChildsLabelIsOneIndexedDrawOf16TrianglesAFrame) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInMonitorBase());
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  ASSERT_TRUE(client.FramesUntil([&] { return client.Logged("Labels: text meshes 1 (8 glyphs)"); })) << client.Log();
  GalaxyBackgroundRenderer* renderer = nullptr;
  ASSERT_NO_FATAL_FAILURE(BackdropOnceItsNebulaCame(client, &renderer));

  const sd3d::Recorder& calls = client.App().Graphics()->DeviceCalls();
  // One frame's draws of the label and of the backdrop.
  struct Drawn {
    uint32_t labels = 0;
    uint32_t backdrops = 0;
  };
  auto frame = [&] {
    const uint64_t mark = calls.Mark();
    const uint32_t before = renderer->Draws();
    client.App().UpdateFrame(1.0 / 60.0);
    Drawn drawn;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced})) {
      drawn.labels += t == "DrawIndexed(48, 0, 0)" ? 1 : 0;
    }
    drawn.backdrops = renderer->Draws() - before;
    return drawn;
  };
  uint32_t backdrops = 0;  // one view's draws of the backdrop a frame
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Drawn drawn = frame();
    EXPECT_EQ(drawn.labels, 1u) << "one draw of the label's 16 triangles a frame";
    EXPECT_GT(drawn.backdrops, 0u);
    if (i > 0) {
      EXPECT_EQ(drawn.backdrops, backdrops) << "the same passes every frame";
    }
    backdrops = drawn.backdrops;
  }
  // Side-by-side stereo: the second eye's scenes are handed both too.
  auto* graphics = dynamic_cast<GraphicsManagerComponent*>(client.Root()->ProvideInterface<IGraphicsManager>());
  ASSERT_NE(graphics, nullptr);
  RenderFeatureSet* features = graphics->GetRenderFeatureSet();
  ASSERT_NE(features, nullptr);
  features->SetStereoMode(2);
  client.App().UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(graphics->View(1).linked);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Drawn drawn = frame();
    EXPECT_EQ(drawn.labels, 2u) << "one draw of the label in each eye's view";
    EXPECT_EQ(drawn.backdrops, 2 * backdrops) << "each eye's view draws the backdrop as the one view did";
  }
  features->SetStereoMode(0);
  client.App().UpdateFrame(1.0 / 60.0);

  // The child's label machine leaves "Tick": its text mesh activity stops
  // and releases the label's mesh, and the frames draw it no more.
  std::function<GameObject*(GameObject*)> find = [&](GameObject* object) -> GameObject* {
    if (object == nullptr) return nullptr;
    if (object->Name().CompareCString("StandInChild") == 0) return object;
    for (GameObject* child : object->Children()) {
      if (GameObject* found = find(child)) return found;
    }
    return nullptr;
  };
  GameObject* child = find(client.Root());
  ASSERT_NE(child, nullptr);
  auto* labelHost = child->ProvideInterface<ILabelMeshHost>();
  auto* machines = child->ProvideInterface<IStateMachineHost>();
  ASSERT_NE(labelHost, nullptr);
  ASSERT_NE(machines, nullptr);
  TextMeshSet* set = labelHost->GetTextMeshSet(1);
  ASSERT_NE(set, nullptr);
  EXPECT_GT(set->Entries().Count(), 0u) << "the label's mesh while in \"Tick\"";
  BoundInterface label;
  ASSERT_TRUE(machines->GetMachine(label, "Label"));
  ASSERT_TRUE(label.Invoke("Off"));
  ASSERT_TRUE(client.FramesUntil([&] { return set->Entries().Count() == 0; })) << "the mesh was never released";
  EXPECT_STREQ(label.GetName(), "Off");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frame().labels, 0u) << "stopped: the label is drawn no more";
    EXPECT_EQ(set->Entries().Count(), 0u);
  }
}

// The entered location's sky renderer and its skybox map (null while
// there is none).
struct EnteredSky {
  SkyboxGalaxyRenderer* renderer = nullptr;
  IKilnstarSkyboxMap* map = nullptr;
};
EnteredSky SkyOfEnteredLocation(GameObject* root) {
  EnteredSky sky;
  const auto* locations = root != nullptr ? root->ProvideInterface<ILocationManager>() : nullptr;
  if (locations == nullptr) return sky;
  GameObjectHandle location;
  locations->GetLocation(&location, 0);
  GameObject* object = GameObject::FromHandle(location);
  if (object == nullptr || !location.IsLive()) return sky;
  for (ComponentBase* component : object->Components()) {
    if (auto* renderer = dynamic_cast<SkyboxGalaxyRenderer*>(component)) sky.renderer = renderer;
  }
  sky.map = object->ProvideInterface<IKilnstarSkyboxMap>();
  return sky;
}

// In flight the entered location draws the sky seen from the player's
// system: its skybox map, centred on Sol's place in the galaxy, gathers
// the stars over frames, and each frame the main scene is handed the
// sky's star layer, one instanced draw of its shown records, whose
// brightest star in the picture lights the pixels where it projects,
// brighter than anything the backdrop gives there. While the galaxy map
// draws into the main scene the layer stays out of it (the map shows its
// own sky); out of map mode it is drawn again.
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheFlightsSkyDrawsTheStarsGatheredAroundThePlayersSystem) {
  ASSERT_NO_FATAL_FAILURE(PlaceFrontEndWalk("<Display><StandInMonitor>320x180</StandInMonitor></Display>"));
  ASSERT_NO_FATAL_FAILURE(PlaceGraphicsData());
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  GraphicsManagerComponent* graphics = nullptr;
  ASSERT_TRUE(client.FramesUntil([&] {
    GameObject* root = client.Root();
    graphics =
        root != nullptr ? dynamic_cast<GraphicsManagerComponent*>(root->ProvideInterface<IGraphicsManager>()) : nullptr;
    return graphics != nullptr;
  })) << client.Log();
  // The layer of the main scene, once the sky is complete and drawn into it.
  EnteredSky sky;
  const StarSpriteItem* layer = nullptr;
  const auto shown = [&] {
    uint32_t records = 0;
    for (const StarSpriteItem::List& list : layer->Lists()) records += list.visible ? list.records.size() : 0;
    return records;
  };
  ASSERT_TRUE(client.FramesUntil([&] {
    sky = SkyOfEnteredLocation(client.Root());
    if (sky.renderer == nullptr || sky.map == nullptr || !sky.map->IsSkyComplete()) return false;
    layer = nullptr;
    for (const skybox_layers::SkyView& view : sky.renderer->TakenViews()) {
      if (view.scene != graphics->View(0).scene) continue;
      const auto* found = sky.renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kStars, view.key);
      layer = found != nullptr ? found->item : nullptr;
    }
    return layer != nullptr && shown() != 0;
  })) << "the flight's sky never drew\n"
      << client.Log();
  const auto* component = dynamic_cast<const SkyboxMapComponent*>(sky.map);
  ASSERT_NE(component, nullptr);
  EXPECT_TRUE(component->SkyEnabled());
  // The frames' draws of the sky's star layer: one instanced quad a shown
  // record.
  const sd3d::Recorder& calls = client.App().Graphics()->DeviceCalls();
  const auto layerDraws = [&] {
    const std::string draw = "DrawInstanced(12, " + std::to_string(shown()) + ", 0, 0)";
    const uint64_t mark = calls.Mark();
    client.App().UpdateFrame(1.0 / 60.0);
    uint32_t draws = 0;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawInstanced})) draws += t == draw ? 1 : 0;
    return draws;
  };
  // The main scene and the schematic display's element scene, which draws
  // the main scene group (no far layer).
  const uint32_t flight = layerDraws();
  ASSERT_GE(flight, 1u);
  EXPECT_EQ(layerDraws(), flight) << "the same draws every frame";

  // The brightest star of the sky in the picture, and where it projects.
  const RenderCamera* camera = graphics->View(0).scene->mainCamera;
  ASSERT_NE(camera, nullptr);
  o3dTexture* colour = graphics->View(0).mainView->targets[0].texture;
  ASSERT_NE(colour, nullptr);
  ASSERT_EQ(colour->Format(), o3dFormat_R16G16B16A16f_In16);
  const float width = static_cast<float>(colour->Width()), height = static_cast<float>(colour->Height());
  // Where the sky's stars brighter than magnitude 3 project into the
  // picture (the centre's own system lies at no distance from it, in no
  // direction).
  std::vector<std::pair<uint32_t, uint32_t>> pixels;
  sky.map->Lock();
  for (uint32_t o = 0; o < 8; ++o) {
    for (const skybox_sky::SkyRecord& r : sky.map->Octants()[o].records) {
      if (r.kind != 0 || r.magnitude >= 3.0f || r.distance < 1.0f) continue;
      const oMatrix44& vp = camera->viewProjection;
      float clip[4];
      (vp.rows[0] * r.direction[0] + vp.rows[1] * r.direction[1] + vp.rows[2] * r.direction[2]).Store(clip);
      if (!(clip[3] > 0.0f)) continue;
      const float x = (clip[0] / clip[3] * 0.5f + 0.5f) * width, y = (0.5f - clip[1] / clip[3] * 0.5f) * height;
      if (x < 2.0f || y < 2.0f || x >= width - 2.0f || y >= height - 2.0f) continue;
      pixels.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
  }
  sky.map->Unlock();
  ASSERT_FALSE(pixels.empty()) << "no bright star of the sky lies in the picture";
  o3dSurface* back = colour->GetSurface(0, 0);
  ASSERT_NE(back, nullptr);
  const o3dLockedRect locked = back->Lock(nullptr, 0);
  ASSERT_NE(locked.bits, nullptr);
  const auto brightness = [&](uint32_t x, uint32_t y) {
    const uint8_t* texel = static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch + 8 * x;
    float sum = 0.0f;
    for (int c = 0; c < 3; ++c) {
      uint16_t half = 0;
      std::memcpy(&half, texel + 2 * c, 2);
      sum += sd3d::HalfToFloat(half);
    }
    return sum;
  };
  // The stars' pixels against the picture's median (the backdrop, the
  // system's star and bodies, the station and ship in front of some).
  std::vector<float> all;
  for (uint32_t y = 0; y < colour->Height(); ++y) {
    for (uint32_t x = 0; x < colour->Width(); ++x) all.push_back(brightness(x, y));
  }
  std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
  const float median = all[all.size() / 2];
  uint32_t lit = 0;
  for (const auto& [x, y] : pixels) {
    float star = 0.0f;
    for (uint32_t dy = 0; dy < 3; ++dy) {
      for (uint32_t dx = 0; dx < 3; ++dx) star = std::max(star, brightness(x + dx - 1, y + dy - 1));
    }
    lit += star > median + 0.25f ? 1 : 0;
  }
  back->Unlock();
  back->Release();
  EXPECT_GT(lit, 0u) << "of " << pixels.size() << " stars in the picture; the median pixel " << median;

  // The map in the main scene: the layer leaves it, and comes back after.
  auto* mapScene = client.Root()->ProvideInterface<IMapScene>();
  ASSERT_NE(mapScene, nullptr);
  mapScene->SetMapMode(true);
  layerDraws();  // the frame submitted before the mode took
  // (The schematic display's element draws the main scene group, the
  // map's too.)
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layerDraws(), 0u) << "map frame " << i;
  mapScene->SetMapMode(false);
  layerDraws();
  EXPECT_EQ(layerDraws(), flight) << "back in flight";
}

// While the galaxy map draws into the main scenes the flight's backdrop
// leaves them: it would light every pixel of the map's picture. Out of map
// mode it draws again, in as many passes as before.
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheBackdropLeavesTheMainScenesWhileTheMapDrawsThere) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInMonitorBase());
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  ASSERT_TRUE(client.FramesUntil([&] { return client.Logged(", backdrop 1"); })) << client.Log();
  GalaxyBackgroundRenderer* renderer = nullptr;
  ASSERT_NO_FATAL_FAILURE(BackdropOnceItsNebulaCame(client, &renderer));
  auto* mapScene = client.Root()->ProvideInterface<IMapScene>();
  ASSERT_NE(mapScene, nullptr);
  const auto frameDraws = [&] {
    const uint32_t before = renderer->Draws();
    client.App().UpdateFrame(1.0 / 60.0);
    return renderer->Draws() - before;
  };
  const uint32_t flight = frameDraws();
  ASSERT_GT(flight, 0u);
  mapScene->SetMapMode(true);
  frameDraws();  // the frame submitted before the mode took
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frameDraws(), 0u) << "frame " << i << " of the map";
  mapScene->SetMapMode(false);
  frameDraws();
  EXPECT_EQ(frameDraws(), flight);
}

// On a stand-in monitor the galaxy places the station icon at the first
// station of "Sol": its location refers to the station's body, which the
// client's object lookup finds, so the icon mesh takes cell 0 of
// "IconMaterial"'s atlas and builds one batch of one instance at the
// object's place. The main scenes of both eyes' views are handed the
// batch (counted once), and the frame draws its one instance with one instanced draw of
// the unit quad's two triangles.
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheStationIconIsOneInstancedDrawOfItsAtlasCell) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInMonitorBase());
  ASSERT_NO_FATAL_FAILURE(PlaceGalaxyData());
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  ASSERT_TRUE(client.FramesUntil([&] {
    return client.Logged("Labels: text meshes 1 (8 glyphs), icon batches 1, backdrop 1");
  })) << client.Log();
  EXPECT_TRUE(client.Logged("Galaxy: station icon at \"")) << client.Log();

  std::function<GameObject*(GameObject*)> find = [&](GameObject* object) -> GameObject* {
    if (object == nullptr) return nullptr;
    if (object->Name().CompareCString("StandInStationIcon") == 0) return object;
    for (GameObject* child : object->Children()) {
      if (GameObject* found = find(child)) return found;
    }
    return nullptr;
  };
  GameObject* object = find(client.Root());
  ASSERT_NE(object, nullptr);
  auto* icon = dynamic_cast<StationIconMeshComponent*>(object->ProvideInterface<ILabelMesh>());
  ASSERT_NE(icon, nullptr);
  const InstanceBatchSet& set = icon->Batches();
  ASSERT_TRUE(set.Built());
  EXPECT_EQ(set.viewMask, 3u) << "the host's layers: both eyes";
  ASSERT_EQ(set.Batches().size(), 1u) << "a batch only once \"IconMaterial\" is loaded";
  const InstanceBatchSet::Batch& batch = set.Batches()[0];
  ASSERT_TRUE(batch.item.IsValid());
  EXPECT_EQ(batch.item.Get()->InstanceCount(), 1u);
  ASSERT_EQ(batch.records.size(), 1u);
  const InstanceQuadRecord& record = batch.records[0];
  EXPECT_FLOAT_EQ(record.size, 40.0f);
  EXPECT_FLOAT_EQ(record.uvScale[0], 0.25f);
  EXPECT_FLOAT_EQ(record.uvScale[1], 0.25f);
  EXPECT_FLOAT_EQ(record.uvOffset[0], 0.0f) << "no type name: icon 0";
  EXPECT_FLOAT_EQ(record.uvOffset[1], 0.0f);
  oMatrix44 place = oMatrix44::Identity();
  const auto* location = object->ProvideInterface<ILocation>();
  ASSERT_NE(location, nullptr);
  ASSERT_NE(location->GetBodyAddress(), 0u);

  const sd3d::Recorder& calls = client.App().Graphics()->DeviceCalls();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint64_t mark = calls.Mark();
    client.App().UpdateFrame(1.0 / 60.0);
    location->GetRenderTransform(&place);
    EXPECT_NEAR(record.position[0], place.translation.x(), 1e-3f * (1.0f + std::fabs(place.translation.x())));
    EXPECT_NEAR(record.position[2], place.translation.z(), 1e-3f * (1.0f + std::fabs(place.translation.z())));
    uint32_t icons = 0;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexedInstanced})) {
      icons += t == "DrawIndexedInstanced(6, 1, 0, 0, 0)" ? 1 : 0;
    }
    EXPECT_EQ(icons, 1u) << "one instanced draw of the icon a frame";
  }
}

// On a stand-in monitor the motion indicator lines (roster position 5)
// find their material "MotionIndicatorLines" in the base overlay: a view
// set-up makes its instance, and lines switched on are one line-list draw
// of two vertices a line each frame until they are switched off.
TEST_F(ClientEndToEndTest, OnAStandInMonitorSwitchedOnMotionIndicatorLinesAreOneLineListDrawAFrame) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInMonitorBase());
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  ASSERT_TRUE(client.FramesUntil([&] { return client.Logged("Labels: text meshes 1 (8 glyphs)"); })) << client.Log();
  auto* graphics = client.Root()->ProvideInterface<IGraphicsManager>();
  ASSERT_NE(graphics, nullptr);
  RosterRenderer* entry = graphics->GetRosterEntry(MotionLinesRosterRenderer::kPosition);
  ASSERT_NE(entry, nullptr);
  auto* lines = dynamic_cast<MotionIndicatorLinesRenderer*>(entry->Renderer());
  ASSERT_NE(lines, nullptr);
  ASSERT_TRUE(client.FramesUntil([&] { return lines->Instance() != nullptr; })) << "the material was never found";

  const sd3d::Recorder& calls = client.App().Graphics()->DeviceCalls();
  auto lineDraws = [&](uint64_t from, const char* text) {
    uint32_t n = 0;
    for (const std::string& t : calls.Texts(from, {sd3d::Call::Draw})) n += t == text ? 1 : 0;
    return n;
  };
  // Three lines are six vertices: the frame's other draws of six vertices
  // (without lines) are the baseline.
  uint64_t mark = calls.Mark();
  client.App().UpdateFrame(1.0 / 60.0);
  const uint32_t baseline = lineDraws(mark, "Draw(6, 0)");
  // The frame's own work (the device thread) switches them.
  const LineRecord records[3] = {{{0, 0, 10}, {1, 0, 10}, {1, 0, 0, 1}},
                                 {{0, 1, 10}, {0, 2, 10}, {0, 1, 0, 1}},
                                 {{0, 0, 12}, {0, 0, 13}, {0, 0, 1, 1}}};
  for (const LineRecord& r : records) lines->Lines().Append(r);
  lines->Lines().SetEnabled(true);
  EXPECT_EQ(lines->Lines().DrawCount(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    mark = calls.Mark();
    client.App().UpdateFrame(1.0 / 60.0);
    EXPECT_GT(lineDraws(mark, "Draw(6, 0)"), baseline) << "three lines: one draw of six vertices";
  }
  lines->Lines().SetEnabled(false);
  mark = calls.Mark();
  client.App().UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(lineDraws(mark, "Draw(6, 0)"), baseline) << "switched off";
}

// On a stand-in monitor a dust-mote field attached to the rendering
// service (as the in-flight scene attaches its record) finds its material
// "MotionLinesField" in the base overlay once the generic item renderer is
// there; each frame that submits the field draws its 1024 motes as one
// indexed quad draw (six indices a mote) in view 0, tinted by the record;
// a frame without a submission, or after the record is detached, draws
// none; a record still attached when the client closes is let go with
// the device.
TEST_F(ClientEndToEndTest, OnAStandInMonitorASubmittedDustMoteFieldIsOneQuadDrawOfItsMotesAFrame) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInMonitorBase());
  // The scene's record outlives the client (it stays attached at the end).
  DustMoteFieldRecord record;
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  ASSERT_TRUE(client.FramesUntil([&] { return client.Logged("Labels: text meshes 1 (8 glyphs)"); })) << client.Log();
  auto* graphics = dynamic_cast<GraphicsManagerComponent*>(client.Root()->ProvideInterface<IGraphicsManager>());
  ASSERT_NE(graphics, nullptr);
  IRenderingService* rendering = graphics;
  record.colour[0] = 1.0f;
  record.colour[1] = 2.316f;
  record.colour[2] = 3.312f;
  record.size = 0.103f;
  record.density = 0.5f;
  record.fieldCreated = true;
  ASSERT_TRUE(rendering->AttachDustMoteField(&record));
  InFlightSceneLighting* field = graphics->DustMoteFieldOf(&record);
  ASSERT_NE(field, nullptr);
  // The scene submits its field in the frame's render submission, before
  // the renderer's frame.
  const sd3d::Recorder& calls = client.App().Graphics()->DeviceCalls();
  auto frame = [&](bool submit) {
    if (submit) rendering->SubmitDustMoteField(&record, nullptr);
    const uint64_t mark = calls.Mark();
    client.App().UpdateFrame(1.0 / 60.0);
    uint32_t n = 0;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexed}))
      n += t == "DrawIndexed(6144, 0, 0)" ? 1 : 0;
    return n;
  };
  const uint32_t baseline = frame(false);
  for (int i = 0; i < 100 && field->Field() == nullptr; ++i) frame(true);
  ASSERT_NE(field->Field(), nullptr) << "the material was never found";
  EXPECT_EQ(field->ColourSource()->Colour().value.v[1], 2.316f);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    record.position[0] = 100.0f * static_cast<float>(i);
    EXPECT_EQ(frame(true), baseline + 1) << "one draw of the motes";
    EXPECT_EQ(field->Field()->Centre().x(), record.position[0]) << "the field follows the camera";
  }
  EXPECT_EQ(frame(false), baseline) << "not submitted this frame";
  rendering->DetachDustMoteField(&record);
  EXPECT_EQ(graphics->DustMoteFieldOf(&record), nullptr);
  EXPECT_EQ(frame(true), baseline) << "detached";
  // Attached again, it is drawn again; the client's teardown lets the
  // field go before the device.
  ASSERT_TRUE(rendering->AttachDustMoteField(&record));
  EXPECT_EQ(frame(true), baseline + 1);
}

// On a stand-in monitor the root's backdrop takes the settings of
// "StandInBackdrop" over (its name "StandInNebula", the backdrop item),
// finds the nebula in the item's data, asks for its level sets and draws
// it behind the scene of view 0 (never in its user-interface scene, which
// is drawn over the tone-mapped picture): the run line counts it, and the
// scene's colour target, before tone mapping, shows the nebula where the
// kernel's CPU reference says.
TEST_F(ClientEndToEndTest, OnAStandInMonitorTheScenesColourShowsTheNebulaWhereTheKernelsReferenceSays) {
  ASSERT_NO_FATAL_FAILURE(PlaceStandInMonitorBase());
  const WindowLayer windowLayer;
  InProcessClient client(folder_);
  ASSERT_TRUE(client.Running()) << client.Log();
  ASSERT_TRUE(client.FramesUntil([&] {
    return client.Logged("Labels: text meshes 1 (8 glyphs), icon batches 0, backdrop 1");
  })) << client.Log();
  auto* node = dynamic_cast<BackgroundNodeComponent*>(client.Root()->ProvideInterface<IBackgroundSettingsReceiver>());
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->GetTextureName().Text(), "StandInNebula");
  GalaxyBackgroundRenderer* renderer = node->Renderer();
  ASSERT_NE(renderer, nullptr) << "taken from the graphics manager";

  // The nebula's texels, once its level set has come in.
  GalaxyBackgroundKernel::NebulaImage nebula;
  auto readNebula = [&]() {
    o3dTexture* texture = node->GetSettings()->Texture();
    if (texture == nullptr) return false;
    o3dSurface* surface = texture->GetSurface(0, 0);
    if (surface == nullptr) return false;
    const o3dLockedRect locked = surface->Lock(nullptr, 1);
    bool any = false;
    if (locked.bits != nullptr) {
      nebula.width = texture->Width();
      nebula.height = texture->Height();
      nebula.texels.clear();
      for (uint32_t y = 0; y < nebula.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch;
        for (uint32_t x = 0; x < nebula.width; ++x) {
          const uint8_t* bgra = row + 4 * x;
          for (int c : {2, 1, 0, 3}) nebula.texels.push_back(bgra[c] / 255.0f);
          any = any || bgra[0] != 0 || bgra[1] != 0 || bgra[2] != 0;
        }
      }
      surface->Unlock();
    }
    surface->Release();
    return any;
  };
  ASSERT_TRUE(client.FramesUntil(readNebula)) << "the nebula's pixels never came";
  EXPECT_EQ(nebula.width, 64u);
  EXPECT_EQ(nebula.height, 32u);

  const uint32_t before = renderer->Draws();
  client.App().UpdateFrame(1.0 / 60.0);
  EXPECT_GT(renderer->Draws(), before) << "drawn every frame";
  // The scene view 0's record: its settings and camera as the frame drew.
  const GalaxyBackgroundView* view = nullptr;
  for (size_t i = 0; i < renderer->ViewCount(); ++i) {
    const GalaxyBackgroundView* record = renderer->ViewAt(i);
    if (record->Scene()->sceneBitNumber == 0 && (record->Scene()->flags & FragmentScene::kFarLayer) == 0) view = record;
  }
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Scene()->mainCamera, nullptr);
  const RenderCamera& camera = *view->Scene()->mainCamera;
  float matrix[16];
  const oMatrix44 inverse =
      GalaxyBackgroundParams::InverseViewProjection(view->settings, camera.view, camera.projection);
  for (int r = 0; r < 4; ++r) inverse.Row(r).Store(matrix + 4 * r);

  // No backdrop record of the user-interface scenes is present.
  auto* graphics = dynamic_cast<GraphicsManagerComponent*>(client.Root()->ProvideInterface<IGraphicsManager>());
  ASSERT_NE(graphics, nullptr);
  for (uint32_t eye = 0; eye < 2; ++eye) {
    const GalaxyBackgroundView* gui = renderer->ViewRecord(graphics->View(eye).guiScene);
    EXPECT_TRUE(gui == nullptr || gui->present == 0) << "eye " << eye;
  }
  ASSERT_NE(graphics->View(0).mainView, nullptr);
  o3dTexture* colour = graphics->View(0).mainView->targets[0].texture;
  ASSERT_NE(colour, nullptr);
  ASSERT_EQ(colour->Format(), o3dFormat_R16G16B16A16f_In16);
  o3dSurface* back = colour->GetSurface(0, 0);
  ASSERT_NE(back, nullptr);
  const uint32_t width = back->Width(), height = back->Height();
  // Three regions of the image; in each, the first pixel (near its corner)
  // that lies well inside its nebula texel, so that filtering cannot move
  // it: where the texel edges fall depends on the camera of the frame.
  const uint32_t corners[3][2] = {{40, 30}, {160, 90}, {290, 150}};
  const o3dLockedRect locked = back->Lock(nullptr, 0);
  ASSERT_NE(locked.bits, nullptr);
  for (const auto& corner : corners) {
    uint32_t p[2] = {0, 0};
    float expected[4], margin = 0.0f;
    bool inside = false;
    for (uint32_t dy = 0; dy < 12 && !inside; ++dy) {
      for (uint32_t dx = 0; dx < 12 && !inside; ++dx) {
        p[0] = corner[0] + dx;
        p[1] = corner[1] + dy;
        ASSERT_TRUE(GalaxyBackgroundKernel::ReferencePixel(matrix, view->settings.nebulaColourScale,
                                                           view->settings.nebulaAlphaScale * view->settings.brightness,
                                                           nebula, p[0], p[1], width, height, expected, &margin));
        inside = margin > 0.01f;
      }
    }
    SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
    ASSERT_TRUE(inside) << "no pixel well inside its nebula texel near " << corner[0] << ", " << corner[1];
    const uint8_t* texel = static_cast<const uint8_t*>(locked.bits) + size_t{p[1]} * locked.pitch + 8 * p[0];
    for (int c = 0; c < 4; ++c) {
      uint16_t half = 0;
      std::memcpy(&half, texel + 2 * c, 2);
      EXPECT_NEAR(sd3d::HalfToFloat(half), expected[c], 1.0f / 255.0f) << "channel " << c;
    }
  }
  back->Unlock();
  back->Release();
}

}  // namespace client_end_to_end_test
