// audioscene: the stand-in "mix" scene's CSV (the probe's focus from its
// pulses and the player's target frame by frame, the player's own ship
// inert, the ship's two mix values from its readings) and WAV (the hum
// following the focus), the "flyby" and "station" scenes, the
// "ship" scene (the player's "_self" globals, the other ship's "_other"
// entries, docking, thrusters, mounts, a contact, the drive's countdown,
// supercruise and the interdiction, a transmitter, the weapon impacts and
// countermeasures both ways and the hyperspace charge) and the "cockpit" scene (the controls'
// cues, the target and the lock-on tones, the radar's pulse and contacts and
// the scoop, in its CSV and WAV), the "music" scene (pool switches, the shared
// track carried over, the drift's outro), the "voice" scene (priority,
// suppression and force, expiry), the "stellar" scene (the generated Sol's
// body objects, the ring and core ambiences at their thresholds, the body
// mode's events), the "wake" scene (a capital ship's arrival and departure
// heard from its portal), and the scenes it refuses.
#include "tools/audioscene/audio_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/objects/interface_names.h"
#include "platform/sound/ssnd_types.h"

namespace {

namespace fs = std::filesystem;

struct Row {
  uint32_t frame;
  std::string kind, text;
};

std::vector<Row> ReadCsv(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "frame,seconds,kind,text");
  std::vector<Row> rows;
  while (std::getline(file, line)) {
    const size_t a = line.find(','), b = line.find(',', a + 1), c = line.find(',', b + 1);
    if (c == std::string::npos || line.size() < c + 3) {
      ADD_FAILURE() << "malformed row " << line;
      continue;
    }
    rows.push_back({static_cast<uint32_t>(std::stoul(line.substr(0, a))), line.substr(b + 1, c - b - 1),
                    line.substr(c + 2, line.size() - c - 3)});
  }
  return rows;
}

class AudioSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("audioscene_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    options_.bankFolder = STANDIN_AUDIO_BANKS;
    options_.dataFolder = STANDIN_AUDIO_DATA;
    options_.galaxySource = STANDIN_GALAXY_SOURCE;
    options_.generatorData = STANDIN_GENERATOR_DATA_ROOT;
    options_.wavPath = (folder_ / "out.wav").string();
    options_.csvPath = (folder_ / "out.csv").string();
  }
  void TearDown() override {
    std::error_code code;
    fs::remove_all(folder_, code);
  }
  std::string Scene(const std::string& text) {
    const std::string path = (folder_ / "scene.xml").string();
    std::ofstream(path) << text;
    return path;
  }

  fs::path folder_;
  AudioSceneOptions options_;
};

// A "probe source ..." row of the mix scene: the named source, the scheme's
// two targets, the engine object's focus in the kit (NaN for "-") and the
// probe's live pulses.
struct MixProbeRow {
  float source = 0.0f, emitters = 0.0f, global = 0.0f, engine = 0.0f;
  int pulses = -1;
};

// The RMS of one frame's block of a 16-bit stereo WAV (960 frames a block
// unless said).
float BlockRms(const std::vector<char>& wav, uint32_t frame, size_t blockFrames = 960) {
  const size_t kBlockBytes = blockFrames * 2 * 2;
  const size_t begin = 44 + frame * kBlockBytes;
  if (wav.size() < begin + kBlockBytes) return -1.0f;
  double sum = 0.0;
  for (size_t i = begin; i < begin + kBlockBytes; i += 2) {
    int16_t sample = 0;
    std::memcpy(&sample, &wav[i], 2);
    sum += static_cast<double>(sample) * sample;
  }
  return static_cast<float>(std::sqrt(sum / (kBlockBytes / 2)) / 32768.0);
}

TEST_F(AudioSceneTest, TheMixScenesFocusPulsesAndShipReadingsReachTheKitFrameByFrame) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/mix.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("300 frames, ", 0), 0u) << report;

  std::map<std::string, std::map<uint32_t, float>> values;  // per watched RTPC, per frame
  std::map<uint32_t, MixProbeRow> probe;
  std::map<uint32_t, std::string> ship, directory;
  std::map<uint32_t, float> component;
  std::vector<std::pair<uint32_t, std::string>> steps;
  std::map<uint32_t, uint32_t> globalCalls;
  uint32_t banks = 0, hums = 0;
  const std::string rtpc = "SetRTPCValue " + std::to_string(ssnd::HashName("Mix_FocusGlobal")) + " " +
                           std::to_string(ssnd::kGlobalObject) + " 0";
  for (const Row& row : ReadCsv(options_.csvPath)) {
    std::istringstream words(row.text);
    std::string word, label;
    words >> word;
    if (row.kind == "value") {
      words >> values[word][row.frame];
    } else if (row.kind == "kit") {
      if (row.text == rtpc) ++globalCalls[row.frame];
      if (word == "LoadBankMemory") ++banks;
      if (row.text.rfind("PostEvent " + std::to_string(ssnd::HashName("focus_hum_b")) + " ", 0) == 0) ++hums;
    } else if (word == "probe") {
      MixProbeRow p;
      std::string emitters, global, engine;
      words >> label >> p.source >> emitters >> global >> label >> engine >> label >> p.pulses;
      p.emitters = std::stof(emitters.substr(emitters.find('=') + 1));
      p.global = std::stof(global.substr(global.find('=') + 1));
      p.engine = engine == "-" ? std::nanf("") : std::stof(engine);
      probe[row.frame] = p;
    } else if (word == "ship") {
      ship[row.frame] = row.text;
    } else if (word == "directory") {
      directory[row.frame] = row.text;
    } else if (word == "mix") {
      float first = 0.0f, second = 0.0f;
      words >> first >> second >> label >> component[row.frame];
    } else {
      steps.emplace_back(row.frame, row.text);
    }
  }
  EXPECT_EQ(banks, 5u) << "Init, the effects, music, stellar and voice banks";
  EXPECT_EQ(hums, 1u) << "the probe's hum, begun once on its engine";
  EXPECT_EQ(globalCalls.size(), 300u) << "the probe's scheme sets its global RTPC every frame";
  ASSERT_EQ(probe.size(), 300u);
  const std::vector<std::pair<uint32_t, std::string>> expectedSteps = {
      {25, "pulse A probe"},
      {25, "hit"},
      {50, "reading 0.100000 0.300000 0.000000 0.000000 750.000000 none none"},
      {75, "pulse A ship"},
      {100, "pulse B probe"},
      {110, "pulse A probe"},
  };
  ASSERT_GE(steps.size(), expectedSteps.size());
  for (size_t i = 0; i < expectedSteps.size(); ++i) EXPECT_EQ(steps[i], expectedSteps[i]) << i;
  const std::vector<std::pair<uint32_t, std::string>> later = {
      {200, "target probe"}, {220, "pulse A probe"}, {250, "target none"}};
  for (const auto& step : later) {
    EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step.second << " at " << step.first;
  }
  // The player's own ship: its focus never listed, no pulse taken (even the
  // one asked of it at frame 75); only the probe is in the directory.
  for (uint32_t f = 0; f < 300; ++f) {
    EXPECT_EQ(ship[f], "ship pulses 0 listed 0") << f;
    EXPECT_EQ(directory[f], "directory 1") << f;
  }

  // The focus the probe's scheme sends (Clamp 0 1 of MixFocus): step 0.02 s,
  // a pulse started in a frame has advanced one step there; pulse A 1.25
  // over 1 s, pulse B 0.6 over 2 s, the target focus 0.3 from 4 s to 5 s.
  struct Case {
    uint32_t frame;
    float value;
    const char* why;
  };
  const Case focus[] = {
      {24, 0.0f, "before the first pulse"},
      {25, 1.0f, "1.25 x 0.98 held to 1"},
      {35, 0.975f, "1.25 x (1 - 0.22)"},
      {75, 0.0f, "the pulse over; one asked of the player's own ship adds nothing"},
      {100, 0.594f, "pulse B: 0.6 x (1 - 0.02 / 2)"},
      {109, 0.54f, "0.6 x (1 - 0.2 / 2)"},
      {140, 0.475f, "A's 1.25 x (1 - 0.62) above B's 0.354, not their sum"},
      {150, 0.294f, "B's 0.6 x (1 - 1.02 / 2) above A's 0.225"},
      {200, 0.3f, "the pulses over: the target focus alone"},
      {220, 1.0f, "0.3 + 1.225 held to 1"},
      {249, 0.8f, "0.3 + 1.25 x (1 - 0.6)"},
      {250, 0.475f, "the target gone: the pulse alone in the next frame"},
      {280, 0.0f, "all over"},
  };
  for (const Case& c : focus) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(values["Mix_FocusGlobal"].count(c.frame), 1u) << c.frame;
    EXPECT_NEAR(values["Mix_FocusGlobal"][c.frame], c.value, 1e-4f) << c.frame;
    EXPECT_NEAR(probe[c.frame].global, c.value, 1e-4f) << c.frame;
  }
  EXPECT_NEAR(probe[25].source, 1.225f, 1e-5f) << "the named source keeps what the scheme clamps";
  EXPECT_NEAR(probe[220].source, 1.525f, 1e-5f) << "the target focus plus the pulse";
  // The emitters' focus: Smooth 4 from 0 towards 1 moves sqrt(1) x 4 x 0.02;
  // the engine object's parameter follows at the binding's rate, behind.
  EXPECT_NEAR(probe[25].emitters, 0.08f, 1e-5f);
  EXPECT_GT(probe[25].engine, 0.0f);
  EXPECT_LT(probe[25].engine, probe[25].emitters);
  for (const auto& [f, p] : probe) {
    EXPECT_GE(p.engine, 0.0f) << f;
    EXPECT_LE(p.engine, 1.0f) << f;
    if (f < 25) {
      EXPECT_EQ(p.engine, 0.0f) << f;
    }
  }

  // The ship's two values, times 100: the first from the cockpit 0.1 and the
  // hull 0.3 (from frame 50, 0.8 from frame 125) and a hit within 1 s (0.5
  // of the range 0..2; hits at frames 25 and 125); the second from the
  // beacon at 750 of 1000..0 (from frame 50), the component's glide to 0.5
  // (from frame 125, rate 2) and the drive's 1 of 0..2 (from frame 250).
  const Case stress[] = {
      {24, 0.0f, "nothing yet"},
      {25, 50.0f, "the hit"},
      {50, 90.0f, "0.1 + 0.3 + the hit's 0.5"},
      {74, 90.0f, "the hit 0.98 s ago"},
      {76, 40.0f, "the hit older than the window"},
      {125, 100.0f, "0.1 + 0.8 + 0.5 held to 1"},
      {176, 90.0f, "the second hit lapsed"},
  };
  const Case surroundings[] = {
      {49, 0.0f, "nothing near"},
      {50, 25.0f, "the beacon"},
      {124, 25.0f, "the component not read yet"},
      {125, 27.828427f, "the glide's first step: sqrt(0.5) x 2 x 0.02"},
      {200, 75.0f, "glided to 0.5"},
      {250, 100.0f, "the drive's 0.5 on top, held to 1"},
  };
  for (const Case& c : stress) {
    SCOPED_TRACE(c.why);
    EXPECT_NEAR(values["Mix_Stress"][c.frame], c.value, 1e-3f) << c.frame;
  }
  for (const Case& c : surroundings) {
    SCOPED_TRACE(c.why);
    EXPECT_NEAR(values["Mix_Surroundings"][c.frame], c.value, 1e-3f) << c.frame;
  }
  for (uint32_t f = 126; f < 300; ++f) {
    EXPECT_GE(component[f], component[f - 1]) << "the glide never turns back, frame " << f;
    EXPECT_LE(component[f], 0.5f) << "nor overshoots, frame " << f;
  }

  // The WAV: the hum is 24 dB down without focus, and follows the engine
  // object's focus in between (the bank's curve from -24 dB at 0 to 0 dB
  // at 1).
  std::ifstream file(options_.wavPath, std::ios::binary);
  const std::vector<char> wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.data(), 4), "RIFF");
  const float quiet = BlockRms(wav, 10);
  ASSERT_GT(quiet, 0.001f) << "the hum plays before any focus";
  for (const uint32_t f : {40u, 125u, 150u, 240u}) {
    SCOPED_TRACE(f);
    const float expected = std::pow(10.0f, 24.0f * probe[f].engine / 20.0f);
    EXPECT_NEAR(BlockRms(wav, f) / quiet, expected, expected * 0.15f) << "engine focus " << probe[f].engine;
  }
  EXPECT_GT(BlockRms(wav, 240), 8.0f * quiet) << "the focused probe is heard";
}

// A "probe ..." row: x, active emitters, focus, doppler (NaN for "-").
struct ProbeRow {
  float x = 0.0f, focus = 0.0f, doppler = 0.0f;
  int active = 0;
};

TEST_F(AudioSceneTest, TheFlybysEmittersFocusDopplerAndReverbFollowTheProbePastTheListener) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/flyby.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("300 frames, ", 0), 0u) << report;
  std::vector<ProbeRow> probe;
  std::vector<std::vector<std::string>> reverb;  // per frame, each object's "<zone>:<send>/<other>"
  uint32_t sends = 0;
  for (const Row& row : ReadCsv(options_.csvPath)) {
    if (row.kind == "kit" && row.text.rfind("SetGameObjectAuxSendValues ", 0) == 0) ++sends;
    if (row.kind != "scene") continue;
    std::istringstream words(row.text);
    std::string word;
    words >> word;
    if (word == "probe") {
      ProbeRow p;
      std::string label, doppler;
      words >> p.x >> label >> p.active >> label >> p.focus >> label >> doppler;
      p.doppler = doppler == "-" ? std::nanf("") : std::stof(doppler);
      probe.push_back(p);
    } else if (word == "reverb") {
      reverb.emplace_back();
      while (words >> word) reverb.back().push_back(word);
    }
  }
  ASSERT_EQ(probe.size(), 300u);
  ASSERT_EQ(reverb.size(), 300u);
  EXPECT_GT(sends, 0u) << "the reverb manager sends to the kit";

  int most = 0;
  for (size_t f = 0; f < probe.size(); ++f) {
    SCOPED_TRACE(f);
    if (f > 0) {
      EXPECT_LE(probe[f].active - probe[f - 1].active, 1) << "one activation a frame";
    }
    most = std::max(most, probe[f].active);
    // The focus holds only while the probe is the player's target (frames
    // 100 to 199); a row shows the value the frame before set.
    EXPECT_FLOAT_EQ(probe[f].focus, f >= 101 && f <= 200 ? 0.8f : 0.0f);
    // A new object's doppler starts at 0 and is followed from its second frame.
    if (f > 0 && !std::isnan(probe[f].doppler) && !std::isnan(probe[f - 1].doppler)) {
      EXPECT_LT(std::fabs(probe[f].doppler), 210.0f) << "never more than the probe's 200 m/s";
      if (probe[f].x < -100.0f) {
        EXPECT_GT(probe[f].doppler, 150.0f) << "closing";
      } else if (probe[f].x > 100.0f) {
        EXPECT_LT(probe[f].doppler, -150.0f) << "leaving";
      }
    }
  }
  EXPECT_EQ(most, 3);
  EXPECT_EQ(probe.front().active, 0);
  EXPECT_EQ(probe.back().active, 0);

  // The first reverberant object: in the first zone, then handed over to the
  // second with a crossfade, never back while a zone gives it weight (given
  // none, the first active zone holds it with no send).
  int zone = 0, handOver = -1;
  for (size_t f = 0; f < reverb.size(); ++f) {
    if (reverb[f].empty()) continue;
    const std::string& first = reverb[f][0];
    const int now = std::stoi(first.substr(0, first.find(':')));
    const float send = std::stof(first.substr(first.find(':') + 1));
    const float other = std::stof(first.substr(first.find('/') + 1));
    if (send == 0.0f) continue;  // held by the first active zone, fading out
    EXPECT_GE(now, zone) << f;
    if (now == 2 && zone == 1) {
      handOver = static_cast<int>(f);
      EXPECT_GT(other, 0.3f) << "the first zone's send fades from where it was";
      EXPECT_LT(send, 0.05f) << "the second's comes in from nothing";
    }
    zone = now;
    EXPECT_GE(send, 0.0f);
    EXPECT_LE(send, 1.0f);
  }
  EXPECT_EQ(zone, 2);
  ASSERT_GT(handOver, 0);
  EXPECT_NEAR(0.02f * static_cast<float>(handOver), 3.0f, 0.1f) << "halfway between the zones";
  const size_t peak = report.find("peak ");
  ASSERT_NE(peak, std::string::npos) << report;
  EXPECT_GT(std::stof(report.substr(peak + 5)), 0.1f);
}

TEST_F(AudioSceneTest, EnteringTheStationMovesTheLocationTheAmbienceAndTheCockpitsPressure) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/station.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("400 frames, ", 0), 0u) << report;
  std::map<uint32_t, std::string> location;
  std::map<uint32_t, int> ambience, pressurised;
  std::map<uint32_t, float> pressure;
  std::vector<std::pair<uint32_t, std::string>> posts;
  const std::string begin = std::to_string(ssnd::HashName("hangar_bo_StandInProbe"));
  const std::string end = std::to_string(ssnd::HashName("hangar_eo_StandInProbe"));
  for (const Row& row : ReadCsv(options_.csvPath)) {
    std::istringstream words(row.text);
    std::string word, label;
    words >> word;
    if (row.kind == "scene" && word == "location") {
      words >> location[row.frame] >> label >> ambience[row.frame] >> label >> pressurised[row.frame];
    } else if (row.kind == "value" && word == "cockpit_atmosphere") {
      words >> pressure[row.frame];
    } else if (row.kind == "kit" && word == "PostEvent") {
      words >> word;
      if (word == begin || word == end) posts.emplace_back(row.frame, word == begin ? "begin" : "end");
    }
  }
  ASSERT_EQ(location.size(), 400u);
  // A row shows the components after the frame before; the conditions
  // change at frames 100 (in the station), 150 (in its bay), 200 (the
  // breach), 250 (an atmosphere) and 300 (out again).
  for (uint32_t f = 0; f < 400; ++f) {
    SCOPED_TRACE(f);
    const char* expected = f == 0     ? "unknown"  // before the component's first frame
                           : f <= 100 ? "outside_station"
                           : f <= 150 ? "inside_station"
                           : f <= 300 ? "inside_docking_bay"
                                      : "outside_station";
    EXPECT_EQ(location[f], expected);
    EXPECT_EQ(ambience[f], f > 100 && f <= 300 ? 1 : 0) << "the inside ambience sounds only inside";
    EXPECT_EQ(pressurised[f], f > 200 && f <= 250 ? 0 : 1) << "breached outside an atmosphere only";
  }
  EXPECT_EQ(posts, (std::vector<std::pair<uint32_t, std::string>>{{100, "begin"}, {300, "end"}}));
  // The pressure glides: 0.02 the first frame of the breach, back to 1 in
  // the end.
  EXPECT_FLOAT_EQ(pressure[199], 1.0f);
  EXPECT_NEAR(pressure[200], 0.98f, 1e-6f);
  EXPECT_LT(pressure[250], 0.3f);
  EXPECT_GT(pressure[251], pressure[250]);
  EXPECT_FLOAT_EQ(pressure[399], 1.0f);
}

// The kit's calls of a run by frame, and the watched values by name and
// frame.
struct SceneRun {
  std::map<uint32_t, std::vector<std::string>> kit;
  std::map<std::string, std::map<uint32_t, float>> values;
  std::map<uint32_t, std::vector<std::string>> notes;
  // The frames of the kit calls that begin with `prefix`, in order.
  std::vector<uint32_t> FramesOf(const std::string& prefix) const {
    std::vector<uint32_t> frames;
    for (const auto& [frame, lines] : kit) {
      for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) frames.push_back(frame);
      }
    }
    return frames;
  }
  // The frames of the scene's notes that read `text`, in order.
  std::vector<uint32_t> NoteFrames(const std::string& text) const {
    std::vector<uint32_t> frames;
    for (const auto& [frame, lines] : notes) {
      for (const std::string& line : lines) {
        if (line == text) frames.push_back(frame);
      }
    }
    return frames;
  }
  float Value(const std::string& name, uint32_t frame) const {
    const auto rtpc = values.find(name);
    if (rtpc == values.end()) return std::nanf("");
    const auto at = rtpc->second.find(frame);
    return at == rtpc->second.end() ? std::nanf("") : at->second;
  }
};

SceneRun ReadRun(const std::string& csv) {
  SceneRun run;
  for (const Row& row : ReadCsv(csv)) {
    if (row.kind == "kit") {
      run.kit[row.frame].push_back(row.text);
    } else if (row.kind == "value") {
      const size_t space = row.text.rfind(' ');
      run.values[row.text.substr(0, space)][row.frame] = std::stof(row.text.substr(space + 1));
    } else {
      run.notes[row.frame].push_back(row.text);
    }
  }
  return run;
}

std::string Post(const char* event) { return "PostEvent " + std::to_string(ssnd::HashName(event)) + " "; }
std::string GlobalRtpc(const char* name) {
  return "SetRTPCValue " + std::to_string(ssnd::HashName(name)) + " " + std::to_string(ssnd::kGlobalObject) + " ";
}

TEST_F(AudioSceneTest, TheShipSceneVoicesThePlayersShipAndTheOtherThroughTheirFlight) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/ship.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("400 frames, ", 0), 0u) << report;
  const size_t peak = report.find("peak ");
  ASSERT_NE(peak, std::string::npos) << report;
  EXPECT_GT(std::stof(report.substr(peak + 5)), 0.1f) << "the loops are heard";
  // One block of 2,400 stereo frames a frame and one as the service stops:
  // the kit's mix runs once a frame, not again with the mounts' frame end.
  std::ifstream wav(options_.wavPath, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, &bytes[40], 4);
  EXPECT_EQ(dataBytes, 401u * 2400u * 4u);
  const SceneRun run = ReadRun(options_.csvPath);

  // The player's ship sets "_self" globals: its speed (of 100 m/s) from
  // the frame it sped up (1.5 s, frame 30; a step is 0.05 s), the shields
  // and hull in percent after the hit (3 s) and the damage (3.5 s), the
  // charge's countdown (the charge began at 4 s and lasts 6 s).
  struct Watched {
    const char* rtpc;
    uint32_t frame;
    float value;
  };
  const Watched watched[] = {
      {"speed_self", 29, 0.0f},
      {"speed_self", 30, 0.4f},
      {"shield_strength_self", 59, 100.0f},
      {"shield_strength_self", 60, 60.0f},
      {"hull_strength_self", 69, 100.0f},
      {"hull_strength_self", 70, 80.0f},
      {"fsd_timer_self", 79, 0.0f},
      {"fsd_timer_self", 100, 4.95f},
      {"fsd_charge_self", 199, 0.0f},
      {"fsd_charge_self", 200, 1.0f},
  };
  for (const Watched& w : watched) {
    SCOPED_TRACE(std::string(w.rtpc) + " at " + std::to_string(w.frame));
    EXPECT_NEAR(run.Value(w.rtpc, w.frame), w.value, 1e-3f);
  }
  EXPECT_GT(run.Value("supercruise_speed_self", 210), 0.0f) << "the supercruise sound's globals";
  EXPECT_FALSE(run.FramesOf(GlobalRtpc("speed_self")).empty());
  EXPECT_TRUE(run.FramesOf(GlobalRtpc("speed_other")).empty()) << "no other ship sets a global";
  // The other ship moves entries of its emitters instead ("_other", never
  // on the global object).
  EXPECT_FALSE(run.FramesOf("SetRTPCValue " + std::to_string(ssnd::HashName("speed_other")) + " ").empty());

  // Both ships dock at 0.2 s and launch at 1 s: "dock_status" on every
  // emitter of their group "All" (three each).
  const std::string dock = "SetSwitch " + std::to_string(ssnd::HashName("dock_status")) + " ";
  EXPECT_EQ(run.FramesOf(dock + std::to_string(ssnd::HashName("docked")) + " "), std::vector<uint32_t>(6, 4u));
  EXPECT_EQ(run.FramesOf(dock + std::to_string(ssnd::HashName("undocked")) + " "), std::vector<uint32_t>(6, 20u));

  // What each ship plays, and when: the events of the player's ship end in
  // "s", the other's in "o"; the mounts keep their set's base name.
  struct Played {
    const char* event;
    std::vector<uint32_t> frames;
    const char* why;
  };
  const Played played[] = {
      {"launch_s_StandInShip", {20}, "the player's launch"},
      {"launch_o_StandInShip", {20}, "the other's launch"},
      {"engine_b", {30, 30}, "both thrusters above 0.1"},
      {"engine_e", {80, 80}, "and back to 0"},
      {"heatsink_vent_bs_StandInGun", {40}, "the heat sink vents at 2 s"},
      {"heatsink_vent_es_StandInGun", {50}, "until 2.5 s"},
      {"gun_fire_bs_StandInGun", {50}, "the weapon fires at 2.5 s"},
      {"gun_fire_es_StandInGun", {60}, "until 3 s"},
      {"gun_reload_bs_StandInGun", {60}, "then reloads"},
      {"gun_reload_es_StandInGun", {80}, "until 4 s"},
      {"ShipMetal_bs_Collision", {70}, "the contact at 3.5 s, the ship's surface"},
      {"StationMetal_bo_Collision", {70}, "and the station's"},
      {"ShipMetal_es_Collision", {76}, "ended at 3.8 s"},
      {"scan_loop_bs", {70}, "the scan at 3.5 s on the cockpit's cabin"},
      {"scan_rising_bs", {72, 78}, "rising to 0.6, then from 0.5 to 0.8"},
      {"scan_band_low_s", {72}, "past 25 %"},
      {"scan_rising_es", {76, 80}, "falling back to 0.5, and at the end"},
      {"scan_falling_es", {78}, "rising again"},
      {"scan_falling_bs", {76}, ""},
      {"scan_reversal_s", {76, 78}, "each turn"},
      {"scan_band_high_s", {78}, "past 75 % on the way up"},
      {"scan_complete_s", {80}, "complete at 4 s"},
      {"scan_loop_es", {80}, "and over"},
      {"drive_warmup_b", {80}, "the player's drive warms up"},
      {"fsd_loop_bs", {80}, "both charges' loops"},
      {"fsd_loop_bo", {80}, ""},
      {"fsd_go", {200}, "the player's charge completes"},
      {"fsd_loop_es", {204}, "the charges end with supercruise"},
      {"fsd_loop_eo", {204}, ""},
      {"interdiction_bs", {220}, "the interdiction in supercruise"},
      {"interdiction_es", {250}, "ends with the ship pulled out"},
      {"interdiction_lost", {250}, ""},
      {"drive_idle_b", {260}, "back in normal flight"},
      {"transmission_b_StandInBeacon", {0}, "the transmitter from its start"},
      {"transmission_e_StandInBeacon", {}, "to the end"},
      {"transmission_targetted_b_StandInBeacon", {230}, "while the player targets it"},
      {"transmission_targetted_e_StandInBeacon", {250}, ""},
  };
  for (const Played& p : played) {
    SCOPED_TRACE(std::string(p.event) + ": " + p.why);
    EXPECT_EQ(run.FramesOf(Post(p.event)), p.frames);
  }

  // The nav beacon spells its star's name "Ax b" from its start, a letter
  // a frame (the stand-in letters play nothing; the first goes out as the
  // beacon starts, before frame 0), then pauses 3 s after the frame past
  // its last letter before it spells it again; while the player targets it
  // (frames 264 and 265) the targeted letters keep pace.
  EXPECT_EQ(run.FramesOf(Post("transmission_b_StandInNavBeacon")), std::vector<uint32_t>{0});
  std::vector<std::vector<uint32_t>> spelled;
  for (const char* letter : {"A", "x", "SPACE", "b"}) {
    spelled.push_back(run.FramesOf(Post((std::string("message_") + letter + "_StandInNavBeacon").c_str())));
    ASSERT_EQ(spelled.back().size(), 7u) << letter << ": seven times in 20 s";
  }
  EXPECT_EQ(spelled[0][0], 0u);
  for (size_t cycle = 0; cycle < 7; ++cycle) {
    SCOPED_TRACE(cycle);
    for (size_t i = cycle == 0 ? 2 : 1; i < 4; ++i) {
      EXPECT_EQ(spelled[i][cycle], spelled[i - 1][cycle] + 1) << i;
    }
    // The frame past the last letter, 60 frames of pause (to a frame: the
    // seconds add up 0.05 at a time) and the next letter's frame.
    if (cycle + 1 < 7) {
      EXPECT_NEAR(spelled[0][cycle + 1] - spelled[3][cycle], 63.0, 1.0) << "the pause";
    }
  }
  const std::pair<const char*, std::vector<uint32_t>> targeted[] = {
      {"A", {}}, {"x", {264}}, {"SPACE", {265}}, {"b", {}}};
  for (const auto& [letter, frames] : targeted) {
    EXPECT_EQ(run.FramesOf(Post((std::string("message_") + letter + "_targetted_StandInNavBeacon").c_str())), frames)
        << letter;
  }

  // The player's drive charges from 4 s for 6 s: the numbered countdown
  // runs from 4 to 0, once each, a second apart; the other ship has none.
  std::vector<uint32_t> countdown;
  for (const char* event : {"fsd_countdown_4_s", "fsd_countdown_3_s", "fsd_countdown_2_s", "fsd_countdown_1_s",
                            "fsd_countdown_0_s", "fsd_countdown_4_o", "fsd_countdown_0_o"}) {
    SCOPED_TRACE(event);
    const std::vector<uint32_t> frames = run.FramesOf(Post(event));
    if (std::strstr(event, "_o") != nullptr) {
      EXPECT_TRUE(frames.empty());
      continue;
    }
    ASSERT_EQ(frames.size(), 1u);
    countdown.push_back(frames[0]);
  }
  EXPECT_EQ(countdown.front(), 100u) << "the first whole second passed";
  for (size_t i = 1; i < countdown.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(countdown[i]) - countdown[i - 1], 20.0, 1.0) << i;
  }
}

// After supercruise the ships trade fire and charge for a hyperspace jump
// (frames of 0.05 s): the other's shots on the player's shields (13.5 s)
// and hull (13.7 s), the player's beam on the other's hull (13.5 s to
// 14.5 s) and a shot (14 s), the player's chaff (13.6 s to 14.2 s) and the
// other's ECM (13.8 s to 14.4 s); both drives charge from 15 s, spooling a
// second at no charge; the other cancels at 15.5 s, the player's charge of
// 3 s runs to the end.
TEST_F(AudioSceneTest, TheShipSceneVoicesTheHitsBothWaysAndTheHyperspaceCharge) {
  // The scene, and the same scene without its shots, beam and jumps: what
  // differs between their WAVs is what those made heard.
  const std::string source = std::string(STANDIN_AUDIO_DATA) + "/scenes/ship.xml";
  std::ifstream in(source);
  std::string quiet, line;
  while (std::getline(in, line)) {
    if (line.find("do=\"shot\"") == std::string::npos && line.find("do=\"beam\"") == std::string::npos &&
        line.find("do=\"jump\"") == std::string::npos) {
      quiet += line + "\n";
    }
  }
  fs::copy_file(fs::path(STANDIN_AUDIO_DATA) / "scenes" / "StandInShipEmitters.xml",
                folder_ / "StandInShipEmitters.xml");
  std::string report, error;
  options_.scenePath = Scene(quiet);
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  const auto readWav = [this] {
    std::ifstream wav(options_.wavPath, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  };
  const std::vector<char> without = readWav();
  options_.scenePath = source;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  const std::vector<char> with = readWav();
  ASSERT_EQ(with.size(), without.size());
  const SceneRun run = ReadRun(options_.csvPath);
  // The RMS of what the frame's block gained.
  const auto gained = [&](uint32_t frame) {
    std::vector<char> difference(with);
    for (size_t i = 44; i + 1 < with.size(); i += 2) {
      int16_t a = 0, b = 0;
      std::memcpy(&a, &with[i], 2);
      std::memcpy(&b, &without[i], 2);
      const int16_t d = static_cast<int16_t>(std::clamp(a - b, -32768, 32767));
      std::memcpy(&difference[i], &d, 2);
    }
    return BlockRms(difference, frame, 2400);
  };

  struct Played {
    const char* event;
    std::vector<uint32_t> frames;
    const char* why;
  };
  const Played impacts[] = {
      {"ShipShield_s_Impact", {270}, "the other's shot on the player's shields"},
      {"ShipMetal_s_Impact", {274}, "and on its hull"},
      {"Kinetic_s_Impact", {270, 274}, "each shot's damage kind"},
      {"ShipMetal_bi_Impact", {270}, "the player's beam begins once, whatever it goes on hitting"},
      {"Thermic_bi_Impact", {270}, ""},
      {"ShipMetal_ei_Impact", {290}, "and ends once"},
      {"Thermic_ei_Impact", {290}, ""},
      {"ShipMetal_i_Impact", {280}, "the player's shot"},
      {"Kinetic_i_Impact", {280}, ""},
      {"ShipMetal_o_Impact", {}, "every hit involves the player"},
      {"chaff_bs_StandInGun", {272}, "the player's chaff"},
      {"chaff_es_StandInGun", {284}, ""},
      {"ecm_bo_StandInGun", {276}, "the other's ECM, begun once while its charge changes"},
      {"ecm_eo_StandInGun", {288}, ""},
      {"ecm_bs_StandInGun", {}, "the player's ECM stays off"},
  };
  for (const Played& p : impacts) {
    SCOPED_TRACE(std::string(p.event) + ": " + p.why);
    EXPECT_EQ(run.FramesOf(Post(p.event)), p.frames);
  }
  // Each hit sounds on an object of its own; a hit's events share it.
  const auto objectOf = [&run](const char* event) {
    for (const auto& [frame, lines] : run.kit) {
      for (const std::string& l : lines) {
        if (l.rfind(Post(event), 0) == 0) return l.substr(Post(event).size(), l.rfind(' ') - Post(event).size());
      }
    }
    return std::string();
  };
  EXPECT_FALSE(objectOf("ShipShield_s_Impact").empty());
  EXPECT_EQ(objectOf("ShipShield_s_Impact"), objectOf("Kinetic_s_Impact"));
  EXPECT_NE(objectOf("ShipShield_s_Impact"), objectOf("ShipMetal_s_Impact"));
  EXPECT_NE(objectOf("ShipShield_s_Impact"), objectOf("ShipMetal_bi_Impact"));
  EXPECT_EQ(objectOf("ShipMetal_bi_Impact"), objectOf("ShipMetal_ei_Impact"));
  // The player's ship hears its attacker: called out at the first hit,
  // not again for the second.
  EXPECT_EQ(run.NoteFrames("player callout 14 0"), std::vector<uint32_t>{270});
  EXPECT_TRUE(run.NoteFrames("other callout 14 0").empty());
  // Heard: nothing differs before the hits, the hits and the beam from
  // their frame, the jump's loops from theirs.
  EXPECT_EQ(gained(269), 0.0f);
  EXPECT_GT(gained(270), 0.02f) << "the shot and the beam";
  EXPECT_GT(gained(280), 0.02f) << "the player's shot and the beam";
  EXPECT_GT(gained(305), 0.005f) << "the charging drives";

  // The hyperspace charges: both loops from their first frame, the other's
  // ended by its cancellation, which found no charge yet (its end event);
  // the player's begin event once the charge rises, its countdown from 2
  // to 0 a second apart, started at once (3 s left is within 3.5 s), and
  // the finish name on the global object when the charge is full.
  const Played jump[] = {
      {"jump_loop_bs", {300}, "the player's loop"},
      {"jump_loop_bo", {300}, "the other's loop"},
      {"jump_loop_eo", {310}, "the other's cancellation"},
      {"jump_end_o", {310}, "before its charge rose"},
      {"jump_begin_bo", {}, "the other's charge never rose"},
      {"jump_begin_bs", {320}, "the player's charge rises after its spool"},
      {"jump_end_s", {}, "the player's charge rose"},
      {"jump_countdown_start_bs", {300}, "started every frame, refused while it plays"},
      {"jump_countdown_0_o", {}, "no countdown on another ship"},
  };
  for (const Played& p : jump) {
    SCOPED_TRACE(std::string(p.event) + ": " + p.why);
    EXPECT_EQ(run.FramesOf(Post(p.event)), p.frames);
  }
  // A second apart, each to a frame (the charge's fraction adds up 0.05 s
  // at a time): the ticks, the numbers and the last second's notice.
  const auto near = [](const std::vector<uint32_t>& frames, const std::vector<uint32_t>& expected) {
    if (frames.size() != expected.size()) return false;
    for (size_t i = 0; i < frames.size(); ++i) {
      if (frames[i] + 1 < expected[i] || frames[i] > expected[i] + 1) return false;
    }
    return true;
  };
  const std::vector<uint32_t> seconds = {320, 340, 360};
  EXPECT_PRED2(near, run.FramesOf(Post("jump_tick_s")), seconds);
  std::vector<uint32_t> numbers;
  for (const char* event : {"jump_countdown_2_s", "jump_countdown_1_s", "jump_countdown_0_s"}) {
    const std::vector<uint32_t> frames = run.FramesOf(Post(event));
    EXPECT_EQ(frames.size(), 1u) << event;
    numbers.insert(numbers.end(), frames.begin(), frames.end());
  }
  EXPECT_PRED2(near, numbers, seconds);
  EXPECT_PRED2(near, run.NoteFrames("countdown last 2"), std::vector<uint32_t>{360});
  const std::vector<uint32_t> go = run.FramesOf(Post("jump_go"));
  EXPECT_PRED2(near, go, std::vector<uint32_t>{380}) << "3 s of charge after the spool";
  // The countdown's value runs from 3 to 0 and the charge reads full at
  // the end; the other ship's values are its emitters' entries.
  EXPECT_NEAR(run.Value("jump_timer_self", 310), 3.0f, 1e-3f);
  EXPECT_NEAR(run.Value("jump_timer_self", 350), 1.5f, 0.06f);
  EXPECT_NEAR(run.Value("jump_charge_self", 370), 0.0f, 1e-3f);
  if (!go.empty()) {
    EXPECT_NEAR(run.Value("jump_charge_self", go[0]), 1.0f, 1e-3f);
  }
  EXPECT_TRUE(run.FramesOf(GlobalRtpc("jump_charge_other")).empty());
  EXPECT_FALSE(run.FramesOf("SetRTPCValue " + std::to_string(ssnd::HashName("jump_charge_other")) + " ").empty());
  // The ship voices hear the hyperspace charge begin (12, then 30 with its
  // state) on both ships and the other's end (31: its start and its
  // cancellation); the player's hears when its target, the other, charges,
  // for supercruise and for the jump.
  for (const char* ship : {"player", "other"}) {
    SCOPED_TRACE(ship);
    EXPECT_EQ(run.NoteFrames(std::string(ship) + " callout 12 0"), std::vector<uint32_t>{300});
    EXPECT_EQ(run.NoteFrames(std::string(ship) + " callout 30 2"), std::vector<uint32_t>{300});
  }
  EXPECT_EQ(run.NoteFrames("other callout 31 2"), (std::vector<uint32_t>{0, 310}));
  EXPECT_EQ(run.NoteFrames("player callout 31 2"), std::vector<uint32_t>{0}) << "its charge ran to the end";
  EXPECT_EQ(run.NoteFrames("player callout 9 0"), (std::vector<uint32_t>{80, 300}));
}

TEST_F(AudioSceneTest, TheCockpitSceneVoicesTheControlsTheLockOnSequenceAndTheDockingComputer) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/cockpit.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("200 frames, ", 0), 0u) << report;
  const SceneRun run = ReadRun(options_.csvPath);
  // Each control's cue once, in the frame it changed (step 0.05 s).
  struct Cue {
    const char* event;
    uint32_t frame;
  };
  const Cue cues[] = {
      {"assist_off", 10}, {"assist_on", 20}, {"gear_lowered", 30}, {"gear_raised", 40}, {"scoop_lowered", 40}};
  for (const Cue& cue : cues) {
    SCOPED_TRACE(cue.event);
    EXPECT_EQ(run.FramesOf(Post(cue.event)), std::vector<uint32_t>{cue.frame});
  }
  // The first weapon's progress pulses (E1) until it locks and begins the
  // sequence (E2); the second gets further (a pulse again), locks and
  // takes the lead (E3); the lost target ends both.
  const Cue lock[] = {{"lock_pulse_b", 50},  {"lock_pulse_e", 60},    {"lock_sequence_b", 60},
                      {"lock_switch_b", 72}, {"lock_sequence_e", 90}, {"lock_switch_e", 90}};
  for (const Cue& cue : lock) {
    SCOPED_TRACE(cue.event);
    const std::vector<uint32_t> frames = run.FramesOf(Post(cue.event));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), cue.frame);
  }
  EXPECT_EQ(run.FramesOf(Post("lock_sequence_b")).size(), 1u);
  EXPECT_EQ(run.FramesOf(Post("lock_switch_b")).size(), 1u);
  // The ship's targeting selects that target at 2.4 s, an allied ship of
  // the radar; its identification rises from 2.6 s (level 1) for 0.6 s
  // and is complete (level 3), which ends the rising scan; nothing is
  // selected from 4.5 s.
  const Cue target[] = {{"target_allied", 48},
                        {"target_scan_b", 52},
                        {"target_identified_1", 52},
                        {"target_identified_3", 63},
                        {"target_scan_e", 63}};
  for (const Cue& cue : target) {
    SCOPED_TRACE(cue.event);
    EXPECT_EQ(run.FramesOf(Post(cue.event)), std::vector<uint32_t>{cue.frame});
  }
  // The canister targeted at 8 s is an object of no radar contact; either
  // target is lost once nothing is selected.
  EXPECT_EQ(run.FramesOf(Post("target_object")), std::vector<uint32_t>{160});
  EXPECT_EQ(run.FramesOf(Post("target_lost")), (std::vector<uint32_t>{90, 190}));
  for (const char* never : {"target_hostile", "target_neutral", "target_identified_2"}) {
    EXPECT_TRUE(run.FramesOf(Post(never)).empty()) << never;
  }
  // Cleared to land on pad 7 at 5 s with the docking computer flying: the
  // approach loop, the computer's loops and the cleared loop; over the
  // pad's square at 6 s; docked at 7 s, the computer off: all end.
  const Cue docking[] = {{"dock_approach_b", 100},      {"dock_computer_bs", 100}, {"dock_cleared_bs", 100},
                         {"dock_pad_inside", 120},      {"dock_approach_e", 140},  {"dock_computer_es", 140},
                         {"dock_computer_hum_es", 140}, {"dock_cleared_es", 140}};
  for (const Cue& cue : docking) {
    SCOPED_TRACE(cue.event);
    EXPECT_EQ(run.FramesOf(Post(cue.event)), std::vector<uint32_t>{cue.frame});
  }
  // The radar pulses once a second from 7.5 s: each new pulse (its phase
  // falling back) plays once. Each new contact plays "contact_new" and the
  // events of the lists it joins: a ship at 8 s, a hostile ship at 8.5 s,
  // a hostile missile at 9 s.
  struct Cues {
    const char* event;
    std::vector<uint32_t> frames;
  };
  const Cues radar[] = {{"radar_pulse", {169, 189}}, {"contact_new", {160, 170, 180}}, {"contact_ship", {160, 170}},
                        {"contact_hostile", {170}},  {"contact_weapon", {180}},        {"radar_up", {}},
                        {"radar_down", {}}};
  for (const Cues& cue : radar) {
    SCOPED_TRACE(cue.event);
    EXPECT_EQ(run.FramesOf(Post(cue.event)), cue.frames);
  }
  // The lowered scoop takes in the canister targeted at 8 s; at 9 s the
  // hatch is after a mined fragment and the ship has no refinery: the hold
  // is blocked; nothing targeted at 9.5 s ends both.
  const Cues scoop[] = {
      {"scoop_scooping_b", {160}}, {"scoop_blocked_b", {180}}, {"scoop_scooping_e", {190}}, {"scoop_blocked_e", {190}}};
  for (const Cues& cue : scoop) {
    SCOPED_TRACE(cue.event);
    EXPECT_EQ(run.FramesOf(Post(cue.event)), cue.frames);
  }
}

// What the radar and the scoop add to the cockpit scene's WAV (frames of
// 0.05 s): nothing before the first contact and canister at 8 s; then the
// scooping loop and the cues; the hold-blocked alarm from 9 s; after both
// end at 9.5 s, only the last pulse's beep (9.45 s) fades.
TEST_F(AudioSceneTest, TheCockpitScenesRadarAndScoopAreHeard) {
  const std::string source = std::string(STANDIN_AUDIO_DATA) + "/scenes/cockpit.xml";
  std::ifstream in(source);
  std::string quiet, line;
  while (std::getline(in, line)) {
    const bool radarOrScoop = line.find("do=\"pulse\"") != std::string::npos ||
                              line.find("do=\"contact\"") != std::string::npos ||
                              line.find("do=\"canister\"") != std::string::npos;
    if (!radarOrScoop) quiet += line + "\n";
  }
  fs::copy_file(fs::path(STANDIN_AUDIO_DATA) / "scenes" / "StandInShipEmitters.xml",
                folder_ / "StandInShipEmitters.xml");
  std::string report, error;
  options_.scenePath = Scene(quiet);
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  const auto readWav = [this] {
    std::ifstream wav(options_.wavPath, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  };
  const std::vector<char> without = readWav();
  options_.scenePath = source;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  const std::vector<char> with = readWav();
  ASSERT_EQ(with.size(), without.size());
  std::vector<char> difference(with);
  for (size_t i = 44; i + 1 < with.size(); i += 2) {
    int16_t a = 0, b = 0;
    std::memcpy(&a, &with[i], 2);
    std::memcpy(&b, &without[i], 2);
    const int16_t d = static_cast<int16_t>(std::clamp(a - b, -32768, 32767));
    std::memcpy(&difference[i], &d, 2);
  }
  const auto gained = [&difference](uint32_t first, uint32_t last) {
    float most = 0.0f;
    for (uint32_t f = first; f <= last; ++f) most = std::max(most, BlockRms(difference, f, 2400));
    return most;
  };
  for (uint32_t f = 0; f < 160; ++f) ASSERT_EQ(BlockRms(difference, f, 2400), 0.0f) << f;
  const float scooping = gained(162, 168);
  const float blocked = gained(182, 188);
  EXPECT_GT(scooping, 0.05f) << "the scooping loop";
  EXPECT_GT(blocked, scooping * 1.2f) << "the hold-blocked alarm over the loop";
  EXPECT_LT(gained(196, 199), scooping * 0.5f) << "both ended";
}

TEST_F(AudioSceneTest, ScenesThatCannotRunAreRefusedWithTheirReason) {
  struct Case {
    const char* scene;
    const char* error;
  };
  const Case cases[] = {
      {"<Other/>", "the root is not <AudioScene>"},
      {"<AudioScene kind=\"mix\" seconds=\"0\"/>", "seconds must be in (0, 600] and step in (0, 0.25]"},
      {"<AudioScene kind=\"mix\" seconds=\"2\" step=\"x\"/>", "seconds must be in (0, 600] and step in (0, 0.25]"},
      {"<AudioScene kind=\"mix\" seconds=\"100000\"/>", "seconds must be in (0, 600] and step in (0, 0.25]"},
      {"<AudioScene kind=\"opera\" seconds=\"1\"/>", "no scene of kind 'opera'"},
      {"<AudioScene kind=\"flyby\" seconds=\"1\"><Emitters source=\"StandInAudioEmitterLibrary.xml\" set=\"Nope\"/>"
       "</AudioScene>",
       "no Project:AudioEmitters:emit 'Nope' in StandInAudioEmitterLibrary.xml"},
      {"<AudioScene kind=\"flyby\" seconds=\"1\"><Emitters source=\"StandInAudioEmitterLibrary.xml\"/>"
       "<Scheme source=\"StandInMixFocusScheme.xml\"/><Path from=\"0 0\" to=\"1 1 1\"/></AudioScene>",
       "<Path> needs from and to of three numbers each"},
      {"<AudioScene kind=\"flyby\" seconds=\"1\"><Emitters source=\"StandInAudioEmitterLibrary.xml\"/>"
       "<Scheme source=\"StandInMixFocusScheme.xml\"/><Path from=\"0 0 0\" to=\"1 1 1\"/>"
       "<Zone bus=\"Cockpit_Reverb\" position=\"0 0 0\" radius=\"0\"/></AudioScene>",
       "<Zone> needs a bus, a position and a radius above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    options_.scenePath = Scene(c.scene);
    std::string error;
    EXPECT_FALSE(AudioSceneRun::Run(options_, nullptr, &error));
    EXPECT_EQ(error, options_.scenePath + ": " + c.error);
  }
  options_.scenePath = (folder_ / "missing.xml").string();
  std::string error;
  EXPECT_FALSE(AudioSceneRun::Run(options_, nullptr, &error));
  EXPECT_EQ(error, "cannot read " + options_.scenePath);
}

TEST_F(AudioSceneTest, MixScenesThatCannotRunAreRefusedWithTheirReason) {
  const std::string head = "<AudioScene kind=\"mix\" seconds=\"1\">";
  const std::string whole = head +
                            "<Emitters source=\"StandInAudioEmitterLibrary.xml\" set=\"StandInProbe_Emitters_Other\"/>"
                            "<Scheme source=\"StandInMixFocusScheme.xml\"/><Probe position=\"0 0 20\"/>"
                            "<MixRtpc first=\"Mix_Stress\" second=\"Mix_Surroundings\"/>";
  struct Case {
    std::string scene;
    const char* error;
  };
  const Case cases[] = {
      {head + "</AudioScene>", "a mix scene needs <Emitters>, <Scheme>, <Probe> and <MixRtpc>"},
      {head + "<Scheme source=\"StandInMixFocusScheme.xml\"/><Probe position=\"0 0 1\"/></AudioScene>",
       "a mix scene needs <Emitters>, <Scheme>, <Probe> and <MixRtpc>"},
      {head + "<Scheme source=\"../secret.xml\"/></AudioScene>", "cannot read the audio data source '../secret.xml'"},
      {head + "<Scheme source=\"StandInAudioEmitterLibrary.xml\"/></AudioScene>",
       "no Project:AudioMixScheme:mix resources in StandInAudioEmitterLibrary.xml"},
      {head + "<Emitters source=\"StandInAudioEmitterLibrary.xml\" set=\"Nope\"/></AudioScene>",
       "no emitter set 'Nope' in StandInAudioEmitterLibrary.xml"},
      {head + "<Emitters source=\"/etc/passwd\" set=\"Nope\"/></AudioScene>",
       "cannot read the audio data source '/etc/passwd'"},
      {head + "<Probe position=\"1 2\"/></AudioScene>",
       "<Probe> needs a position of three numbers; focus a number, pulseA and pulseB two each"},
      {head + "<Probe position=\"1 2 3\" pulseA=\"1\"/></AudioScene>",
       "<Probe> needs a position of three numbers; focus a number, pulseA and pulseB two each"},
      {head + "<MixRtpc first=\"Mix_Stress\"/></AudioScene>",
       "<MixRtpc> needs its first and second names; window and glide numbers"},
      {head + "<MixRtpc first=\"a\" second=\"b\" hull=\"0 1 2\"/></AudioScene>",
       "<MixRtpc> hull needs a minimum and a maximum"},
      {head + "<Pulse at=\"soon\" kind=\"A\" object=\"probe\"/></AudioScene>", "<Pulse> needs its time in seconds"},
      {head + "<Hit/></AudioScene>", "<Hit> needs its time in seconds"},
      {head + "<Pulse at=\"1\" kind=\"C\" object=\"probe\"/></AudioScene>",
       "<Pulse> needs a kind A or B and an object probe or ship"},
      {head + "<Pulse at=\"1\" kind=\"A\" object=\"station\"/></AudioScene>",
       "<Pulse> needs a kind A or B and an object probe or ship"},
      {head + "<Reading at=\"1\" beacon=\"far\"/></AudioScene>", "<Reading> beacon must be a number or none"},
      {head + "<Reading at=\"1\" hull=\"none\"/></AudioScene>", "<Reading> hull must be a number"},
      {head + "<Target from=\"2\" to=\"1\"/></AudioScene>", "<Target> needs from and to in seconds, from before to"},
      {head + "<Dance/></AudioScene>", "unknown element <Dance>"},
      {whole + "<Probe position=\"0 0 5\"/></AudioScene>", "a mix scene has one <Probe>"},
      {whole + "<MixRtpc first=\"a\" second=\"b\"/></AudioScene>", "a mix scene has one <MixRtpc>"},
      {whole + "<Play emitter=\"Nope\" event=\"focus_hum\"/></AudioScene>", "the emitter set has no emitter 'Nope'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    options_.scenePath = Scene(c.scene);
    std::string error;
    EXPECT_FALSE(AudioSceneRun::Run(options_, nullptr, &error));
    EXPECT_EQ(error, options_.scenePath + ": " + c.error);
  }
  // The least a scene needs runs, and so does one with a step past any
  // scene's end (never taken).
  for (const char* extra : {"", "<Pulse at=\"1e30\" kind=\"A\" object=\"probe\"/><Target from=\"1\" to=\"1e30\"/>"}) {
    SCOPED_TRACE(extra);
    options_.scenePath = Scene(whole + extra + "</AudioScene>");
    std::string report, error;
    EXPECT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
    EXPECT_EQ(report.rfind("60 frames, ", 0), 0u) << report;
  }
}

TEST_F(AudioSceneTest, ShipAndCockpitScenesThatCannotRunAreRefusedWithTheirReason) {
  fs::copy_file(fs::path(STANDIN_AUDIO_DATA) / "scenes" / "StandInShipEmitters.xml",
                folder_ / "StandInShipEmitters.xml");
  const std::string ship =
      "<AudioScene kind=\"ship\" seconds=\"1\"><Emitters source=\"StandInShipEmitters.xml\" "
      "ship=\"StandInShip_Emitters\" hardpoint=\"StandInShip_Hardpoint\"/>";
  const std::string cockpit =
      "<AudioScene kind=\"cockpit\" seconds=\"1\"><Emitters source=\"StandInShipEmitters.xml\" "
      "cockpit=\"StandInCockpit_Emitters\"/>";
  struct Case {
    std::string scene;
    const char* error;
  };
  const Case cases[] = {
      {"<AudioScene kind=\"ship\" seconds=\"1\"/>", "<Emitters> needs the name of a source next to the scene file"},
      {"<AudioScene kind=\"ship\" seconds=\"1\"><Emitters source=\"../StandInShipEmitters.xml\"/></AudioScene>",
       "<Emitters> needs the name of a source next to the scene file"},
      {"<AudioScene kind=\"ship\" seconds=\"1\"><Emitters source=\"Missing.xml\"/></AudioScene>",
       "cannot read the audio data source 'Missing.xml'"},
      {"<AudioScene kind=\"ship\" seconds=\"1\"><Emitters source=\"StandInShipEmitters.xml\" ship=\"Nope\"/>"
       "</AudioScene>",
       "no emitter set 'Nope' in StandInShipEmitters.xml"},
      {ship + "<At seconds=\"1\" ship=\"player\" do=\"dance\" value=\"1\"/></AudioScene>",
       "<At> needs seconds, a ship (player or other), an action and a number"},
      {ship + "<At seconds=\"1\" ship=\"third\" do=\"speed\" value=\"1\"/></AudioScene>",
       "<At> needs seconds, a ship (player or other), an action and a number"},
      {ship + "<At seconds=\"soon\" ship=\"player\" do=\"speed\" value=\"1\"/></AudioScene>",
       "<At> needs seconds, a ship (player or other), an action and a number"},
      {ship + "<Dance/></AudioScene>", "unknown element <Dance>"},
      {"<AudioScene kind=\"cockpit\" seconds=\"1\"><Emitters source=\"StandInShipEmitters.xml\" cockpit=\"Nope\"/>"
       "</AudioScene>",
       "no emitter set 'Nope' in StandInShipEmitters.xml"},
      {cockpit + "<At seconds=\"1\" do=\"lock\" weapon=\"2\" value=\"1\"/></AudioScene>",
       "<At> needs seconds, an action, a number and a weapon 0 or 1"},
      {cockpit + "<At seconds=\"1\" do=\"fly\" value=\"1\"/></AudioScene>",
       "<At> needs seconds, an action, a number and a weapon 0 or 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    options_.scenePath = Scene(c.scene);
    std::string error;
    EXPECT_FALSE(AudioSceneRun::Run(options_, nullptr, &error));
    EXPECT_EQ(error, options_.scenePath + ": " + c.error);
  }
}

// The score through the music engine: the menu's fixed level starts the
// calm pool's drift, the ladder keeps it for the faction, a hostile moves
// the music to the combat pool (the drift to its outro, faded and stopped
// by its own rule, the shared track in), and the shared track is carried
// over between the pools without a new play or a stop.
TEST_F(AudioSceneTest, TheMusicSceneSwitchesPoolsCarriesTheSharedTrackAndEndsTheDriftThroughItsOutro) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/music.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("1500 frames, ", 0), 0u) << report;

  std::map<uint32_t, std::string> states;  // by frame
  std::vector<std::pair<uint32_t, std::string>> calls;
  for (const Row& row : ReadCsv(options_.csvPath)) {
    if (row.kind == "scene" && row.text.rfind("music pool ", 0) == 0) states[row.frame] = row.text.substr(11);
    if (row.kind == "kit") calls.emplace_back(row.frame, row.text);
  }
  // The state as each frame begins (after the frame before).
  const auto state = [&states](uint32_t frame) {
    auto it = states.upper_bound(frame);
    return it == states.begin() ? std::string() : std::prev(it)->second;
  };
  struct Case {
    uint32_t frame;
    const char* state;
    const char* why;
  };
  const Case cases[] = {
      {0, "- track - section - pending - track - section - transition 0", "nothing asked yet"},
      {1, "StandInCalm track - section - pending - track - section - transition 0", "the menu's level 1"},
      {2, "StandInCalm track StandInDrift section Verse pending - track - section - transition 0",
       "the drift's start rule, the first of the pool"},
      {152, "StandInCalm track StandInDrift section Chorus pending - track - section - transition 0",
       "three seconds of verse"},
      {400, "StandInCalm track StandInDrift section Verse pending - track - section - transition 0",
       "the faction's level 9 is the calm pool's: nothing changes"},
      {501, "StandInCombat track - section - pending StandInCalm track StandInDrift section Chorus transition 1",
       "one hostile: level 20, a pool without the drift"},
      {502,
       "StandInCombat track StandInShared section Alert pending StandInCalm track StandInDrift section Outro "
       "transition 1",
       "the shared track starts and sends the drift to its exit"},
      {602, "StandInCombat track StandInShared section Pulse pending StandInCalm track - section - transition 1",
       "the outro's rule stops the drift after two seconds"},
      {603, "StandInCombat track StandInShared section Pulse pending - track - section - transition 0",
       "the next update ends the transition"},
      {900, "StandInCombat track StandInShared section Alert pending - track - section - transition 0",
       "four hostiles: level 21 is the combat pool's too"},
      {1001, "StandInCalm track StandInShared section Pulse pending - track - section - transition 0",
       "no hostiles: back to calm, the shared track carried over"},
      {1251, "StandInCombat track StandInShared section Pulse pending - track - section - transition 0",
       "a capital ship: level 14, carried over again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(state(c.frame), c.state) << "frame " << c.frame;
  }
  for (const auto& [frame, text] : states) {
    const bool moving = frame >= 501 && frame <= 602;
    EXPECT_EQ(text.find("transition 1") != std::string::npos, moving) << frame << ": " << text;
  }
  // The shared track moves between its sections at each user cue of its
  // segment (a marker a second into each two-second loop).
  std::vector<uint32_t> sharedChanges;
  std::string lastSection;
  for (const auto& [frame, text] : states) {
    const size_t at = text.find("StandInShared section ");
    const std::string section = at == std::string::npos ? "" : text.substr(at + 22, text.find(' ', at + 22) - at - 22);
    if (!section.empty() && !lastSection.empty() && section != lastSection) sharedChanges.push_back(frame);
    if (!section.empty()) lastSection = section;
  }
  ASSERT_GE(sharedChanges.size(), 8u);
  for (size_t i = 1; i < sharedChanges.size(); ++i) {
    EXPECT_EQ(sharedChanges[i] - sharedChanges[i - 1], 100u) << "frame " << sharedChanges[i];
  }

  // The kit's calls: one play of each track, the drift's sections on its
  // switch, its stop, the fade only while it is in its outro, the shared
  // track's mood state once its segment has entered, and no stop of the
  // shared track while the scene runs.
  const auto framesOf = [&calls](const std::string& prefix) {
    std::vector<uint32_t> frames;
    for (const auto& [frame, text] : calls) {
      if (text.rfind(prefix, 0) == 0) frames.push_back(frame);
    }
    return frames;
  };
  const auto sw = [](const char* value) {
    return "SetSwitch " + std::to_string(ssnd::HashName("StandInDrift_Section")) + " " +
           std::to_string(ssnd::HashName(value)) + " ";
  };
  EXPECT_EQ(framesOf(Post("StandInDrift_Play")), std::vector<uint32_t>{1});
  EXPECT_EQ(framesOf(Post("StandInShared_Play")), std::vector<uint32_t>{501});
  EXPECT_EQ(framesOf(Post("StandInDrift_Stop")), std::vector<uint32_t>{601});
  EXPECT_TRUE(framesOf(Post("StandInShared_Stop")).empty());
  EXPECT_EQ(framesOf(sw("Verse")), (std::vector<uint32_t>{1, 301}));
  EXPECT_EQ(framesOf(sw("Chorus")), (std::vector<uint32_t>{151, 452}));
  EXPECT_EQ(framesOf(sw("Outro")), std::vector<uint32_t>{501});
  EXPECT_EQ(framesOf("SetState " + std::to_string(ssnd::HashName("MusicMood")) + " " +
                     std::to_string(ssnd::HashName("Tense"))),
            std::vector<uint32_t>{502});
  const std::vector<uint32_t> fades = framesOf("SetRTPCValue " + std::to_string(ssnd::HashName("Music_Fade")) + " ");
  ASSERT_EQ(fades.size(), 100u) << "one a frame through the two seconds of outro";
  EXPECT_EQ(fades.front(), 502u);
  EXPECT_EQ(fades.back(), 601u);
  EXPECT_EQ(framesOf("StopAll "), std::vector<uint32_t>{601});
  EXPECT_EQ(fs::file_size(options_.wavPath), 44u + 1501u * 960u * 2u * 2u)
      << "one stereo block of 0.02 s a frame and one as the service stops";
  const size_t peak = report.find("peak ");
  ASSERT_NE(peak, std::string::npos) << report;
  EXPECT_GT(std::stof(report.substr(peak + 5)), 0.1f) << "the music is heard";
}

TEST_F(AudioSceneTest, MusicScenesThatCannotRunAreRefusedWithTheirReason) {
  const std::string score = "<AudioScene kind=\"music\" seconds=\"1\"><Score source=\"StandInMusic.xml\"/>";
  struct Case {
    std::string scene;
    const char* error;
  };
  const Case cases[] = {
      {"<AudioScene kind=\"music\" seconds=\"1\"/>", "<Score> names the audio data source of the tracks and pools"},
      {"<AudioScene kind=\"music\" seconds=\"1\"><Score source=\"../StandInMusic.xml\"/></AudioScene>",
       "cannot read the audio data source '../StandInMusic.xml'"},
      {"<AudioScene kind=\"music\" seconds=\"1\"><Score source=\"StandInMixFocusScheme.xml\"/></AudioScene>",
       "no Project:Track:trk or Project:TrackPool:trkpl resources in StandInMixFocusScheme.xml"},
      {score + "<Menu from=\"2\" to=\"1\"/></AudioScene>", "one <Menu> with from before to"},
      {score + "<Menu from=\"0\" to=\"1\"/><Menu from=\"2\" to=\"3\"/></AudioScene>", "one <Menu> with from before to"},
      {score + "<Ladder from=\"0\" pairs=\"1:20 3\"/></AudioScene>", "<Ladder> pair '3' is not <count>:<level>"},
      {score + "<Ladder from=\"soon\"/></AudioScene>", "one <Ladder> with its time"},
      {score + "<Set at=\"1\"/></AudioScene>", "<Set> needs its time and a condition"},
      {score + "<Hostiles at=\"later\" count=\"2\"/></AudioScene>", "<Hostiles> needs its time"},
      {score + "<Dance/></AudioScene>", "unknown element <Dance>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    options_.scenePath = Scene(c.scene);
    std::string error;
    EXPECT_FALSE(AudioSceneRun::Run(options_, nullptr, &error));
    EXPECT_EQ(error, options_.scenePath + ": " + c.error);
  }
}

// The ship voice through the ship audio's callouts: its triggers pick the
// callouts, its queue says the higher priority first, drops what comes
// while suppressed unless forced, and lets a line that waits past its
// expiry go unsaid while one that outlasts the wait is said.
TEST_F(AudioSceneTest, TheVoiceSceneSpeaksByPriorityDropsWhileSuppressedAndLetsStaleLinesExpire) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/voice.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("1500 frames, ", 0), 0u) << report;
  std::vector<std::pair<uint32_t, std::string>> said;
  std::map<std::string, std::vector<uint32_t>> posts;  // by event, the frames
  const char* events[] = {"voice_granted_a", "voice_granted_b", "voice_destroyed", "voice_docked",  "voice_undocked",
                          "voice_jump",      "voice_denied",    "voice_attack_a",  "voice_attack_b"};
  for (const Row& row : ReadCsv(options_.csvPath)) {
    // The callouts' part of the scene; the tank and hull follow from 15 s.
    if (row.frame >= 750) break;
    if (row.kind == "scene" && row.text.rfind("voice says ", 0) == 0) said.emplace_back(row.frame, row.text.substr(11));
    if (row.kind != "kit") continue;
    for (const char* event : events) {
      if (row.text.rfind(Post(event), 0) == 0) posts[event].push_back(row.frame);
    }
  }
  // Weights 3:1 pick either grant.
  ASSERT_FALSE(said.empty());
  EXPECT_TRUE(said[0].second == "voice_granted_a" || said[0].second == "voice_granted_b") << said[0].second;
  said[0].second = "voice_granted";
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {52, "voice_granted"},     // 1 s: taken the frame after, posted the next
      {152, "voice_destroyed"},  // 3 s: priority 4 before the docked notice's 1
      {173, "voice_docked"},     // once the destroyed line's 0.4 s chirp ended
      {302, "voice_jump"},       // 6 s: forced through the suppression; 5.5 s undocked dropped
      {377, "voice_undocked"},   // 7.5 s: resumed
      {702, "voice_denied"},     // 10 s: held four seconds in its delay
      {723, "voice_docked"},     // waited 4.3 s of its 10; the attack's 3 s ran out
  };
  EXPECT_EQ(said, expected);
  // The kit heard each line once, in the frame before its row.
  for (const auto& [frame, event] : expected) {
    if (event == "voice_granted") continue;
    const std::vector<uint32_t>& frames = posts[event];
    EXPECT_NE(std::find(frames.begin(), frames.end(), frame - 1), frames.end()) << event << " at " << frame - 1;
  }
  EXPECT_EQ(posts["voice_undocked"], std::vector<uint32_t>{376}) << "the suppressed request was dropped";
  EXPECT_TRUE(posts["voice_attack_a"].empty() && posts["voice_attack_b"].empty()) << "expired unsaid";
  EXPECT_EQ(posts["voice_docked"].size(), 2u);
}

// The same scene's second half: the main tank drains, is scooped up and is
// taken out, the hull takes a shot, is repaired, then a collision and two
// critical falls. The run's summary line gives every line said with the
// time it was posted.
TEST_F(AudioSceneTest, TheVoiceSceneSpeaksEachNewFuelBandWhileATankIsFittedAndTheHullsFirstDamageAndCriticalFalls) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/voice.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  std::vector<std::pair<uint32_t, std::string>> said;
  std::vector<std::pair<uint32_t, std::string>> set;  // the tank and hull rows
  std::map<std::string, std::vector<uint32_t>> posts;
  const char* events[] = {"voice_fuel_quarter", "voice_fuel_tenth", "voice_hull_damaged", "voice_hull_critical"};
  for (const Row& row : ReadCsv(options_.csvPath)) {
    if (row.kind == "scene" && (row.text.rfind("fuel ", 0) == 0 || row.text.rfind("hull ", 0) == 0)) {
      set.emplace_back(row.frame, row.text);
    }
    if (row.frame < 750) continue;
    if (row.kind == "scene" && row.text.rfind("voice says ", 0) == 0) said.emplace_back(row.frame, row.text.substr(11));
    if (row.kind != "kit") continue;
    for (const char* event : events) {
      if (row.text.rfind(Post(event), 0) == 0) posts[event].push_back(row.frame);
    }
  }
  ASSERT_EQ(set.size(), 14u);
  EXPECT_EQ(set[0], (std::pair<uint32_t, std::string>{750, "fuel 0.30 tank 1"}));
  EXPECT_EQ(set[5], (std::pair<uint32_t, std::string>{1000, "fuel 0.05 tank 0"}));
  EXPECT_EQ(set[6], (std::pair<uint32_t, std::string>{1050, "fuel 0.05 tank 1"})) << "the fill is kept";
  EXPECT_EQ(set[7], (std::pair<uint32_t, std::string>{1100, "hull 0.90 shot 1"}));
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      // 15 s: 0.3 is above the quarter band: nothing.
      {802, "voice_fuel_quarter"},    // 16 s: under a quarter; 17 s: the same band again, nothing
      {902, "voice_fuel_tenth"},      // 18 s: under a tenth
      {952, "voice_fuel_quarter"},    // 19 s: scooped back over a tenth: a new band
      {1052, "voice_fuel_tenth"},     // 20 s unheard without a tank; 21 s fitted: the change since
      {1202, "voice_hull_damaged"},   // 22 s a shot's, 23 s whole again, 24 s the collision
      {1302, "voice_hull_critical"},  // 25 s 0.5 nothing; 26 s under a tenth
      {1402, "voice_hull_critical"},  // 27 s back over; 28 s under again
  };
  EXPECT_EQ(said, expected);
  for (const auto& [frame, event] : expected) {
    const std::vector<uint32_t>& frames = posts[event];
    EXPECT_NE(std::find(frames.begin(), frames.end(), frame - 1), frames.end()) << event << " at " << frame - 1;
  }
  EXPECT_EQ(posts["voice_fuel_quarter"].size(), 2u);
  EXPECT_EQ(posts["voice_fuel_tenth"].size(), 2u);
  EXPECT_EQ(posts["voice_hull_damaged"].size(), 1u);
  EXPECT_EQ(posts["voice_hull_critical"].size(), 2u);
  // The report's second line: every line said, with its post's time.
  const size_t newline = report.find('\n');
  ASSERT_NE(newline, std::string::npos) << report;
  const std::string summary = report.substr(newline + 1);
  EXPECT_EQ(summary.rfind("voice said 14 lines: voice_granted_", 0), 0u) << summary;
  const std::string tail =
      "voice_fuel_quarter at 16.02 s, voice_fuel_tenth at 18.02 s, voice_fuel_quarter at 19.02 s, voice_fuel_tenth at "
      "21.02 s, voice_hull_damaged at 24.02 s, voice_hull_critical at 26.02 s, voice_hull_critical at 28.02 s";
  ASSERT_GE(summary.size(), tail.size());
  EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail);
}

TEST_F(AudioSceneTest, VoiceScenesThatCannotRunAreRefusedWithTheirReason) {
  const std::string voice = "<AudioScene kind=\"voice\" seconds=\"1\"><Voice source=\"StandInShipVoice.xml\"/>";
  struct Case {
    std::string scene;
    const char* error;
  };
  const Case cases[] = {
      {"<AudioScene kind=\"voice\" seconds=\"1\"/>", "<Voice> names the audio data source of the ship voice"},
      {"<AudioScene kind=\"voice\" seconds=\"1\"><Voice source=\"StandInMusic.xml\"/></AudioScene>",
       "no Project:ShipVoice:shipv resources in StandInMusic.xml"},
      {voice + "<Callout at=\"1\" callout=\"32\"/></AudioScene>", "<Callout> needs its time and a callout 1-31"},
      {voice + "<Callout at=\"soon\" callout=\"1\"/></AudioScene>", "<Callout> needs its time and a callout 1-31"},
      {voice + "<Shout/></AudioScene>", "unknown element <Shout>"},
      {voice + "<Fuel fill=\"0.2\"/></AudioScene>",
       "<Fuel> needs its time, a fill in [0, 1] or none, and a tank of 0 or 1"},
      {voice + "<Fuel at=\"1\" fill=\"1.5\"/></AudioScene>",
       "<Fuel> needs its time, a fill in [0, 1] or none, and a tank of 0 or 1"},
      {voice + "<Fuel at=\"1\" fill=\"half\"/></AudioScene>",
       "<Fuel> needs its time, a fill in [0, 1] or none, and a tank of 0 or 1"},
      {voice + "<Fuel at=\"1\" tank=\"yes\"/></AudioScene>",
       "<Fuel> needs its time, a fill in [0, 1] or none, and a tank of 0 or 1"},
      {voice + "<Hull at=\"1\"/></AudioScene>", "<Hull> needs its time, an integrity in [0, 1] and a shot of 0 or 1"},
      {voice + "<Hull at=\"1\" integrity=\"-0.1\"/></AudioScene>",
       "<Hull> needs its time, an integrity in [0, 1] and a shot of 0 or 1"},
      {voice + "<Hull at=\"-1\" integrity=\"0.5\"/></AudioScene>",
       "<Hull> needs its time, an integrity in [0, 1] and a shot of 0 or 1"},
      {voice + "<Hull at=\"1\" integrity=\"0.5\" shot=\"2\"/></AudioScene>",
       "<Hull> needs its time, an integrity in [0, 1] and a shot of 0 or 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    options_.scenePath = Scene(c.scene);
    std::string error;
    EXPECT_FALSE(AudioSceneRun::Run(options_, nullptr, &error));
    EXPECT_EQ(error, options_.scenePath + ": " + c.error);
  }
}

// A stellar run as its rows give it: the body objects by kit id, the
// global object, the state rows by frame and the kit's posts.
struct StellarRun {
  struct State {
    float height = 0.0f, yaw = 0.0f, focus = 0.0f;
    int ring = -1, core = -1;
  };
  struct Posted {
    uint32_t frame;
    std::string event, object;
  };
  std::string header;
  std::map<std::string, std::string> objects;  // kit id -> name
  std::vector<std::string> names;              // in table order
  std::string global;
  std::map<uint32_t, State> states;
  std::vector<Posted> posts;  // event by hash, object by kit id
  std::map<std::string, std::map<uint32_t, float>> values;
  // Set-ups by object id: (frame, rtpc hash).
  std::map<std::string, std::vector<std::pair<uint32_t, std::string>>> rtpcs;
  std::vector<uint32_t> PostFrames(const char* event, const std::string& object) const {
    std::vector<uint32_t> frames;
    for (const Posted& p : posts) {
      if (p.event == std::to_string(ssnd::HashName(event)) && p.object == object) frames.push_back(p.frame);
    }
    return frames;
  }
  std::string IdOf(const std::string& name) const {
    for (const auto& [id, named] : objects) {
      if (named == name) return id;
    }
    return "";
  }
};

StellarRun ReadStellarRun(const std::string& csv) {
  StellarRun run;
  for (const Row& row : ReadCsv(csv)) {
    std::istringstream words(row.text);
    std::string word, label;
    words >> word;
    if (row.kind == "kit" && word == "PostEvent") {
      StellarRun::Posted p{row.frame, "", ""};
      words >> p.event >> p.object;
      run.posts.push_back(p);
    } else if (row.kind == "kit" && word == "SetRTPCValue") {
      std::string hash, object;
      words >> hash >> object;
      run.rtpcs[object].emplace_back(row.frame, hash);
    } else if (row.kind == "value") {
      const size_t space = row.text.rfind(' ');
      run.values[row.text.substr(0, space)][row.frame] = std::stof(row.text.substr(space + 1));
    } else if (row.kind == "scene" && word == "stellar") {
      words >> word;
      if (word == "object") {
        std::string id;
        words >> id;
        std::getline(words, label);
        run.objects[id] = label.substr(1);
        run.names.push_back(label.substr(1));
      } else if (word == "global") {
        words >> run.global;
      } else if (word == "height") {
        StellarRun::State& st = run.states[row.frame];
        words >> st.height >> label >> st.yaw >> label >> st.focus >> label >> st.ring >> label >> st.core;
      } else {
        run.header = row.text;
      }
    }
  }
  return run;
}

// The generated "Sol" in the ambient mode: one object per star, planet
// (moons among them) and station, each playing its class's ambience once;
// the background on the global object; the ring's ambience exactly while
// the listener is within twice the ring's thickness and the 1 km margin of
// its plane, the core's exactly while the view faces the core by 0.02 or
// more, each begun and ended once on its crossing; the ring distance and
// core focus sent every frame; the ring's noise heard in the WAV.
TEST_F(AudioSceneTest, TheStellarSceneHearsSolsBodiesAndStartsTheRingAndCoreWhereTheyAre) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/stellar.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("480 frames, ", 0), 0u) << report;
  const StellarRun run = ReadStellarRun(options_.csvPath);
  EXPECT_EQ(run.header.rfind("stellar 'Sol' 16 objects: 1 stars, 14 planets, 1 stations; 2 rings; crossing "
                             "'Saturn's Rings' of 'Saturn' radii ",
                             0),
            0u)
      << run.header;
  const size_t at = run.header.rfind(" thickness ");
  ASSERT_NE(at, std::string::npos);
  const float thickness = std::stof(run.header.substr(at + 11));
  ASSERT_GT(thickness, 0.0f);

  // The objects: by kind, each with one class ambience begun at the start.
  ASSERT_EQ(run.objects.size(), 16u);
  std::map<std::string, int> kinds;
  for (const std::string& name : run.names) {
    ASSERT_EQ(name.rfind("StellarAmbient_", 0), 0u) << name;
    kinds[name.substr(name.rfind('_'))] += 1;
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"_Planet", 14}, {"_Star", 1}, {"_Station", 1}}));
  for (const char* name : {"StellarAmbient_Sol_Star", "StellarAmbient_Earth_Planet", "StellarAmbient_Moon_Planet",
                           "StellarAmbient_Titan_Planet"}) {
    EXPECT_NE(std::find(run.names.begin(), run.names.end(), name), run.names.end()) << name;
  }
  for (const auto& [id, name] : run.objects) {
    SCOPED_TRACE(name);
    std::vector<StellarRun::Posted> own;
    for (const StellarRun::Posted& p : run.posts) {
      if (p.object == id) own.push_back(p);
    }
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].frame, 0u);
  }
  EXPECT_EQ(run.PostFrames("StarGeneric_b_AmbientEnvironment", run.IdOf("StellarAmbient_Sol_Star")),
            std::vector<uint32_t>{0});
  EXPECT_EQ(run.PostFrames("StationTavrek_b_AmbientEnvironment", run.IdOf("StellarAmbient_Piazzi Station_Station")),
            std::vector<uint32_t>{0});
  ASSERT_FALSE(run.global.empty());
  EXPECT_EQ(run.PostFrames("Background_b_AmbientEnvironment", run.global), std::vector<uint32_t>{0});

  // Each frame's state from the listener's height and the view's focus.
  ASSERT_EQ(run.states.size(), 480u);
  std::vector<uint32_t> ringOn, ringOff, coreOn, coreOff;
  bool inside = false, facing = false;
  for (const auto& [frame, st] : run.states) {
    SCOPED_TRACE(frame);
    const bool nowInside = std::fabs(st.height) <= 2.0f * thickness + 1000.0f;
    const bool nowFacing = st.focus >= 0.02f;
    EXPECT_EQ(st.ring, nowInside ? 1 : 0) << "height " << st.height;
    EXPECT_EQ(st.core, nowFacing ? 1 : 0) << "focus " << st.focus;
    if (nowInside != inside) (nowInside ? ringOn : ringOff).push_back(frame);
    if (nowFacing != facing) (nowFacing ? coreOn : coreOff).push_back(frame);
    inside = nowInside;
    facing = nowFacing;
    EXPECT_NEAR(run.values.at("AmbientEnvironment_RingDistance").at(frame),
                std::max(0.0f, std::fabs(st.height) - 0.5f * thickness), 0.05f);
    EXPECT_NEAR(run.values.at("AmbientEnvironment_CoreFocus").at(frame), st.focus * 100.0f, 0.01f);
  }
  ASSERT_EQ(ringOn.size(), 1u);
  ASSERT_EQ(ringOff.size(), 1u);
  ASSERT_EQ(coreOn.size(), 1u);
  ASSERT_EQ(coreOff.size(), 1u);
  EXPECT_EQ(run.PostFrames("Ring_b_AmbientEnvironment", run.global), ringOn);
  EXPECT_EQ(run.PostFrames("Ring_e_AmbientEnvironment", run.global), ringOff);
  EXPECT_EQ(run.PostFrames("GalacticCore_b_AmbientEnvironment", run.global), coreOn);
  EXPECT_EQ(run.PostFrames("GalacticCore_e_AmbientEnvironment", run.global), coreOff);
  EXPECT_LT(coreOn[0], ringOn[0]);
  EXPECT_LT(ringOff[0], coreOff[0]) << "the core sounds through the whole crossing";

  // The ring's noise over the bodies' and the core's low tones: inside, the
  // sound changes from one sample to the next many times as much (the
  // steps of each channel of 16-bit stereo, 800 frames a block).
  std::ifstream file(options_.wavPath, std::ios::binary);
  const std::vector<char> wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto roughness = [&wav](uint32_t first, uint32_t last) {
    constexpr size_t kBlockBytes = 800 * 2 * 2;
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 44 + first * kBlockBytes; i < 44 + (last + 1) * kBlockBytes && i + 5 < wav.size(); i += 2) {
      int16_t a = 0, b = 0;
      std::memcpy(&a, &wav[i], 2);
      std::memcpy(&b, &wav[i + 4], 2);
      sum += (static_cast<double>(b) - a) * (static_cast<double>(b) - a);
      ++count;
    }
    return count == 0 ? -1.0 : std::sqrt(sum / static_cast<double>(count)) / 32768.0;
  };
  const double before = roughness(ringOn[0] - 20, ringOn[0] - 3);
  const double within = roughness(ringOn[0] + 3, ringOff[0] - 3);
  const double after = roughness(ringOff[0] + 3, ringOff[0] + 20);
  EXPECT_GT(within, 4.0 * before) << "inside " << within << ", before " << before;
  EXPECT_GT(within, 4.0 * after) << "inside " << within << ", after " << after;
}

// In the body mode stars, planets and moons get "<name>_StellarAudio"
// objects (no station) playing "star", "planet" or "moon" (latched: their
// "_b" events), and the
// supercruise hub sends each its focus every frame.
TEST_F(AudioSceneTest, TheStellarSceneInTheBodyModeGivesStarsPlanetsAndMoonsTheirEvents) {
  options_.scenePath = Scene(
      "<AudioScene kind=\"stellar\" seconds=\"0.1\"><System name=\"Sol\" ring=\"Saturn\" from=\"100\" to=\"0\"/>"
      "<Ambience mode=\"1\"/></AudioScene>");
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  const StellarRun run = ReadStellarRun(options_.csvPath);
  EXPECT_EQ(run.objects.size(), 15u) << "1 star and 14 planets and moons";
  for (const std::string& name : run.names) EXPECT_EQ(name.substr(name.size() - 13), "_StellarAudio") << name;
  const struct {
    const char* object;
    const char* event;
  } plays[] = {{"Sol_StellarAudio", "star_b"},
               {"Earth_StellarAudio", "planet_b"},
               {"Saturn_StellarAudio", "planet_b"},
               {"Moon_StellarAudio", "moon_b"},
               {"Titan_StellarAudio", "moon_b"}};
  const std::string focus = std::to_string(ssnd::HashName("focus"));
  for (const auto& p : plays) {
    SCOPED_TRACE(p.object);
    const std::string id = run.IdOf(p.object);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(run.PostFrames(p.event, id), std::vector<uint32_t>{0});
    std::vector<uint32_t> frames;
    for (const auto& [frame, hash] : run.rtpcs.at(id)) {
      if (hash == focus && (frames.empty() || frames.back() != frame)) frames.push_back(frame);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  }
  EXPECT_TRUE(run.IdOf("Piazzi Station_StellarAudio").empty());
  EXPECT_EQ(run.states.at(5).ring, 0) << "no ring ambience in the body mode";
}

TEST_F(AudioSceneTest, StellarScenesThatCannotRunAreRefusedWithTheirReason) {
  const std::string sol = "<AudioScene kind=\"stellar\" seconds=\"1\"><System name=\"Sol\" ring=\"Saturn\"/>";
  const char* system = "<System> names the system and the planet whose ring is crossed, from and to in metres";
  struct Case {
    std::string scene;
    std::string error;
  };
  const Case cases[] = {
      {"<AudioScene kind=\"stellar\" seconds=\"1\"/>", system},
      {"<AudioScene kind=\"stellar\" seconds=\"1\"><System name=\"Sol\"/></AudioScene>", system},
      {"<AudioScene kind=\"stellar\" seconds=\"1\"><System name=\"Sol\" ring=\"Saturn\" from=\"high\"/></AudioScene>",
       system},
      {sol + "<Ambience mode=\"2\"/></AudioScene>",
       "<Ambience> takes mode 0 or 1 and the numbers coreScale and ringMargin"},
      {sol + "<Ambience ringMargin=\"wide\"/></AudioScene>",
       "<Ambience> takes mode 0 or 1 and the numbers coreScale and ringMargin"},
      {sol + "<View at=\"1\" yaw=\"0\"/><View at=\"1\" yaw=\"90\"/></AudioScene>",
       "<View> keys need their time (each after the one before) and a yaw in degrees"},
      {sol + "<Core direction=\"0 0 0\" distance=\"1\"/></AudioScene>",
       "<Core> takes a direction of three numbers and a distance"},
      {sol + "<Core direction=\"0 1\"/></AudioScene>", "<Core> takes a direction of three numbers and a distance"},
      {sol + "<Comet/></AudioScene>", "unknown element <Comet>"},
      {"<AudioScene kind=\"stellar\" seconds=\"1\"><System name=\"No Such Star\" ring=\"Saturn\"/></AudioScene>",
       "no system 'No Such Star' in the stand-in galaxy"},
      {"<AudioScene kind=\"stellar\" seconds=\"1\"><System name=\"Sol\" ring=\"Earth\"/></AudioScene>",
       "no ring of a planet named 'Earth' in 'Sol'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    options_.scenePath = Scene(c.scene);
    std::string error;
    EXPECT_FALSE(AudioSceneRun::Run(options_, nullptr, &error));
    EXPECT_EQ(error, options_.scenePath + ": " + c.error);
  }
}

// A kind registered from outside runs through the same kit.
class CountingScene final : public AudioScene {
 public:
  bool Start(AudioSceneKit& kit, const XmlElementRef&, std::string*) override {
    kit.SetCondition("IsDocked", true);
    return true;
  }
  void Frame(AudioSceneKit& kit, float seconds, float) override {
    auto* conditions =
        static_cast<IAudioConditionManager*>(kit.Services().FindNewest(InterfaceIdFor<IAudioConditionManager>()));
    AudioCondition* docked = conditions->GetCondition("IsDocked");
    kit.Note((docked->Evaluate() ? "docked " : "free ") + std::to_string(seconds));
    docked->Release();
  }
};

TEST_F(AudioSceneTest, ARegisteredKindRunsEachFrameWithTheKitsConditions) {
  RegisterAudioScene("counting", []() -> std::unique_ptr<AudioScene> { return std::make_unique<CountingScene>(); });
  options_.scenePath = Scene("<AudioScene kind=\"counting\" seconds=\"0.1\" step=\"0.05\"/>");
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  std::vector<std::string> notes;
  for (const Row& row : ReadCsv(options_.csvPath)) {
    if (row.kind == "scene") notes.push_back(std::to_string(row.frame) + " " + row.text);
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"0 docked 0.000000", "1 docked 0.050000"}));
}

// The capital ship's wake through its real sound: each cue's event once at
// its frame (a step is 0.05 s; the arrival's lead-in from 0.5 s, the moment
// at 2 s, the settling at 6 s; the departure's lead-in from 7 s, its exit at
// 9 s, the finish at 12 s), the emitter moved from the ship (1.5 km) to the
// portal (1.2 km) by the first cue, and in the WAV: silence before the
// approach and between the settling's cue and the departure, the transit's
// rumble swelling with the arrival's progress and the exit's drone fading
// with the departure's remaining progress, alone.
TEST_F(AudioSceneTest, TheCapitalShipsWakeIsHeardFromItsPortalThroughItsArrivalAndDeparture) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/wake.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("260 frames, ", 0), 0u) << report;
  const SceneRun run = ReadRun(options_.csvPath);

  struct Cue {
    const char* event;
    std::vector<uint32_t> frames;
  };
  const Cue cues[] = {
      {"wake_arrival_approach", {10}},     {"wake_arrival_moment", {40}},    {"wake_arrival_transit_b", {41}},
      {"wake_arrival_transit_e", {120}},   {"wake_arrival_settled", {120}},  {"wake_departure_lead_in_b", {140}},
      {"wake_departure_lead_in_e", {180}}, {"wake_departure_exit_b", {180}}, {"wake_departure_exit_e", {240}},
      {"wake_departure_finished", {240}},
  };
  for (const Cue& cue : cues) {
    SCOPED_TRACE(cue.event);
    EXPECT_EQ(run.FramesOf(Post(cue.event)), cue.frames);
  }

  // The scene's rows: the phase, the progress it passed and the emitter.
  std::map<uint32_t, std::string> phase;
  std::map<uint32_t, float> progress, z;
  for (const auto& [frame, notes] : run.notes) {
    for (const std::string& note : notes) {
      std::istringstream words(note);
      std::string word, label;
      float x = 0.0f, y = 0.0f;
      words >> word;
      if (word != "wake") continue;
      words >> phase[frame] >> label >> progress[frame] >> label >> x >> y >> z[frame];
    }
  }
  ASSERT_EQ(phase.size(), 260u);
  EXPECT_EQ(phase[9], "idle");
  EXPECT_EQ(phase[10], "approach");
  EXPECT_EQ(phase[119], "transit");
  EXPECT_EQ(phase[139], "settled");
  EXPECT_EQ(phase[179], "lead_in");
  EXPECT_EQ(phase[239], "exit");
  EXPECT_EQ(phase[240], "finished");
  // A row shows the place the frame before left.
  EXPECT_FLOAT_EQ(z[10], 1500.0f) << "at the ship before the wake";
  for (const uint32_t f : {11u, 100u, 200u, 259u}) {
    EXPECT_FLOAT_EQ(z[f], 1200.0f) << "at the portal, frame " << f;
  }
  EXPECT_NEAR(progress[80], 0.5f, 1e-4f);
  EXPECT_NEAR(progress[210], 0.5f, 1e-4f);

  std::ifstream file(options_.wavPath, std::ios::binary);
  const std::vector<char> wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto mean = [&wav](uint32_t from, uint32_t to) {
    float sum = 0.0f;
    for (uint32_t f = from; f <= to; ++f) sum += BlockRms(wav, f, 2400);
    return sum / static_cast<float>(to - from + 1);
  };
  ASSERT_GE(BlockRms(wav, 259, 2400), 0.0f) << "one block a frame";
  EXPECT_EQ(mean(0, 9), 0.0f) << "nothing before the approach";
  EXPECT_EQ(mean(131, 139), 0.0f) << "the transit's loop ends as the ship settles";
  EXPECT_EQ(mean(254, 259), 0.0f) << "the exit's loop ends with the finish";
  // After the moment's boom (0.6 s from frame 40).
  EXPECT_GT(mean(105, 115), 2.5f * mean(56, 66)) << "the rumble swells with the arrival";
  EXPECT_GT(mean(185, 195), 2.5f * mean(225, 235)) << "the exit fades alone (no lead-in under it)";
  EXPECT_GT(mean(225, 235), 0.0f);
}

TEST_F(AudioSceneTest, WakeScenesThatCannotRunAreRefusedWithTheirReason) {
  const std::string emitters =
      "<Emitters source=\"StandInAudioEmitterLibrary.xml\" set=\"StandInCapitalShip_Emitters_Other\"/>";
  const std::string places = "<Ship position=\"0 0 1500\"/><Portal position=\"0 0 1200\"/>";
  const std::string nine = "a b c d e f g h i";
  const auto scene = [](const std::string& body) {
    return "<AudioScene kind=\"wake\" seconds=\"1\">" + body + "</AudioScene>";
  };
  const auto sound = [](const std::string& emitter, const std::string& cues) {
    return "<WakeAudio emitter=\"" + emitter + "\" cues=\"" + cues + "\"/>";
  };
  struct Case {
    std::string scene;
    const char* error;
  };
  const Case cases[] = {
      {scene(""), "<Emitters> needs the name of a source of the data folder"},
      {scene("<Emitters source=\"StandInAudioEmitterLibrary.xml\" set=\"Nope\"/>"),
       "no emitter set 'Nope' in StandInAudioEmitterLibrary.xml"},
      {scene(emitters + "<Ship position=\"0 0 1500\"/>" + sound("Wake", nine)),
       "<Ship> and <Portal> need a position of three numbers"},
      {scene(emitters + places + sound("Wake", "a b c d e f g h")), "<WakeAudio> needs an emitter and nine cue names"},
      {scene(emitters + places + sound("", nine)), "<WakeAudio> needs an emitter and nine cue names"},
      {scene(emitters + places + sound("Wake", nine) + "<Arrival at=\"0\" leadIn=\"1\" transit=\"0\"/>"),
       "<Arrival> needs at and leadIn of 0 or more and transit above 0"},
      {scene(emitters + places + sound("Wake", nine) + "<Departure at=\"-1\" leadIn=\"1\" exit=\"1\"/>"),
       "<Departure> needs at and leadIn of 0 or more and exit above 0"},
      {scene(emitters + places + sound("Wake", nine) + "<Arrival at=\"0\" leadIn=\"1\" transit=\"4\"/>" +
             "<Departure at=\"3\" leadIn=\"1\" exit=\"1\"/>"),
       "<Departure> must begin after the arrival has settled"},
      {scene(emitters + places + sound("Hull", nine)), "the capital ship's set has no emitter 'Hull'"},
      {scene(emitters + places + sound("Wake", nine) + "<Dance/>"), "unknown element <Dance>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    options_.scenePath = Scene(c.scene);
    std::string error;
    EXPECT_FALSE(AudioSceneRun::Run(options_, nullptr, &error));
    EXPECT_EQ(error, options_.scenePath + ": " + c.error);
  }
}

}  // namespace
