// audioscene: the stand-in "mix" scene's CSV (the focus pulses' values on
// the global RTPC frame by frame, the kit calls that carry them, the banks
// and the probe's loop) and WAV, and the scenes it refuses.
#include "tools/audioscene/audio_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

TEST_F(AudioSceneTest, TheMixScenesPulsesReachTheGlobalRtpcFrameByFrame) {
  options_.scenePath = std::string(STANDIN_AUDIO_DATA) + "/scenes/mix.xml";
  std::string report, error;
  ASSERT_TRUE(AudioSceneRun::Run(options_, &report, &error)) << error;
  EXPECT_EQ(report.rfind("200 frames, ", 0), 0u) << report;

  std::map<uint32_t, float> values;
  std::map<uint32_t, uint32_t> globalCalls;
  uint32_t banks = 0, posts = 0;
  const std::string rtpc = "SetRTPCValue " + std::to_string(ssnd::HashName("Mix_FocusGlobal")) + " " +
                           std::to_string(ssnd::kGlobalObject) + " 0";
  for (const Row& row : ReadCsv(options_.csvPath)) {
    if (row.kind == "value") {
      ASSERT_EQ(row.text.rfind("Mix_FocusGlobal ", 0), 0u) << row.text;
      values[row.frame] = std::stof(row.text.substr(16));
    } else if (row.kind == "kit") {
      if (row.text == rtpc) ++globalCalls[row.frame];
      if (row.text.rfind("LoadBankMemory ", 0) == 0) ++banks;
      if (row.text.rfind("PostEvent " + std::to_string(ssnd::HashName("engine_b")) + " ", 0) == 0) ++posts;
    } else {
      EXPECT_EQ(row.kind, "scene");
    }
  }
  EXPECT_EQ(banks, 2u) << "Init and the effects bank";
  EXPECT_EQ(posts, 1u) << "the probe's loop";
  EXPECT_EQ(values.size(), 200u);
  EXPECT_EQ(globalCalls.size(), 200u) << "the scheme sets its global RTPC every frame";
  // Step 0.02 s: a pulse started in a frame has advanced one step there.
  struct Case {
    uint32_t frame;
    float value;
    const char* why;
  };
  const Case cases[] = {
      {24, 0.0f, "before the first pulse"},
      {25, 1.0f, "1.25 held to 1 by the scheme"},
      {34, 1.0f, "still above 1 at 0.2 s"},
      {35, 0.975f, "1.25 x (1 - 0.22)"},
      {74, 0.0f, "the pulse ends after its second"},
      {100, 0.576f, "0.6 x (1 - 0.02 / 0.5)"},
      {109, 0.36f, "0.6 x (1 - 0.2 / 0.5)"},
      {110, 0.98f, "the stronger of two pulses, not their sum"},
      {130, 0.58f, "1 x (1 - 0.42)"},
      {199, 0.0f, "all pulses over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(values.count(c.frame), 1u) << c.frame;
    EXPECT_NEAR(values[c.frame], c.value, 1e-5f) << c.frame;
  }

  std::ifstream wav(options_.wavPath, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  uint32_t rate = 0, dataBytes = 0;
  uint16_t channels = 0;
  std::memcpy(&channels, &bytes[22], 2);
  std::memcpy(&rate, &bytes[24], 4);
  std::memcpy(&dataBytes, &bytes[40], 4);
  EXPECT_EQ(channels, 2u);
  EXPECT_EQ(rate, 48000u);
  EXPECT_GE(dataBytes, 200u * 960u * 4u) << "a block of 960 frames a step";
  const size_t peak = report.find("peak ");
  ASSERT_NE(peak, std::string::npos) << report;
  EXPECT_GT(std::stof(report.substr(peak + 5)), 0.1f) << "the loop is heard";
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
      {"<AudioScene kind=\"mix\" seconds=\"1\"/>", "<Scheme> needs the source file's name in the audio data folder"},
      {"<AudioScene kind=\"mix\" seconds=\"1\"><Scheme source=\"../secret.xml\"/></AudioScene>",
       "<Scheme> needs the source file's name in the audio data folder"},
      {"<AudioScene kind=\"mix\" seconds=\"1\"><Scheme source=\"StandInAudioEmitterLibrary.xml\"/></AudioScene>",
       "cannot make the scheme of StandInAudioEmitterLibrary.xml"},
      {"<AudioScene kind=\"mix\" seconds=\"1\"><Scheme source=\"StandInMixFocusScheme.xml\"/><Dance/></AudioScene>",
       "unknown element <Dance>"},
      {"<AudioScene kind=\"mix\" seconds=\"1\"><Scheme source=\"StandInMixFocusScheme.xml\"/>"
       "<Pulse at=\"soon\"/></AudioScene>",
       "<Pulse> numbers must be numbers"},
      {"<AudioScene kind=\"mix\" seconds=\"1\"><Scheme source=\"StandInMixFocusScheme.xml\"/>"
       "<Loop event=\"engine_b\" position=\"1 2\"/></AudioScene>",
       "<Loop> needs a position of three numbers"},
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

}  // namespace
