// The noise graph: nodes by name with pending links, replacement and
// removal, evaluation order (shared roots, cycles), target assignment by
// liveness, the seeded tables, and whole evaluations on the recording device.
#include "galaxy/bodytextures/noise_graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "galaxy/bodytextures/noise_report.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace {

// Stores the graph's reports in order, so that both their number and their wording can be checked.
class Reports : public NoiseReportSink {
 public:
  virtual ~Reports() = default;
  void Report(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// A module of a type with its own record.
struct Made {
  // The module is created with a raw pointer to params, so the two have to travel together. Moving
  // a Made leaves the record at its heap address, and the pointer stays good.
  std::unique_ptr<NoiseModule> module;
  std::unique_ptr<ModuleParams> params;
};
Made Make(const char* type, const std::string& name, void (*set)(ModuleParams&) = nullptr) {
  Made m;
  m.params = std::make_unique<ModuleParams>();
  m.params->name = name;
  // The record is adjusted before the module is created, so the module never sees the defaults
  // that set replaces.
  if (set != nullptr) set(*m.params);
  m.module.reset(CreateNoiseModule(type, m.params.get(), 0, nullptr));
  return m;
}
// Hands both the module and its record to the graph, and returns the node now filed under that
// name. A type that can't be created would pass a null module on.
NoiseGraphNode* Add(NoiseGraph& g, const char* type, const std::string& name, const std::string& def = "",
                    void (*set)(ModuleParams&) = nullptr) {
  Made m = Make(type, name, set);
  return g.AddModule(name, std::move(m.module), def, std::move(m.params));
}

TEST(NoiseModuleTypes, NamesAndLookup) {
  uint32_t count = 0;
  const char* const* names = NoiseModuleTypeNames(&count);
  // Pins the size of the type list; adding or removing a type means changing this number.
  EXPECT_EQ(count, 64u);
  for (uint32_t i = 0; i < count; ++i) {
    // A fresh record for each type, declared before the module so that it is destroyed after it.
    ModuleParams p;
    std::unique_ptr<NoiseModule> m(CreateNoiseModule(names[i], &p, 0, nullptr));
    ASSERT_NE(m, nullptr) << names[i];
    EXPECT_GT(m->GetOutputCount(), 0u) << names[i];
  }
  ModuleParams p;
  // Type names are looked up without regard to case.
  std::unique_ptr<NoiseModule> lower(CreateNoiseModule("perlinmodule", &p, 0, nullptr));
  EXPECT_NE(lower, nullptr);
  EXPECT_EQ(CreateNoiseModule("NoSuchModule", &p, 0, nullptr), nullptr);
  // This type can't be created by name: the lookup answers as it does for an unknown one.
  EXPECT_EQ(CreateNoiseModule("ChannelPackModule", &p, 0, nullptr), nullptr);
  // Output names ignore case as well. 0 is a valid index, so a missing output has to be told by
  // −1.
  EXPECT_EQ(lower->FindOutput("OUT"), 0);
  EXPECT_EQ(lower->FindOutput("x"), -1);
}

TEST(NoiseModuleTypes, Ranges) {
  NoiseGraph g(nullptr);
  // A constant has a range of a single value, which makes the ranges computed from it easy to work
  // out by hand.
  g.AddConstant("half", 0.5f);
  g.AddConstant("two", 2.0f);
  g.AddConstant("zero", 0.0f);
  g.AddConstant("one", 1.0f);
  g.AddConstant("minus", -1.0f);
  g.AddConstant("three", 3.0f);
  // Source i goes to input i, so the order of the names must follow the order of the module's
  // inputs.
  auto bind = [&](NoiseGraphNode* n, std::vector<const char*> sources) {
    for (uint32_t i = 0; i < sources.size(); ++i) g.ConnectByName(n, sources[i], "out", i);
    return n->Module();
  };
  struct Case {
    const char* type;
    std::vector<const char*> inputs;
    float lo, hi;
  };
  // Six octaves at persistence 0.5 weigh 1 + 0.5 + 0.25 + 0.125 + 0.0625 + 0.03125 = 1.96875,
  // which is the Perlin bound. Billow is the same range raised by 0.5. The ridged range spans
  // twice that sum, 3.9375, starting at −1.
  const Case cases[] = {
      {"PerlinModule", {"one", "two", "half"}, -1.96875f, 1.96875f},
      {"BillowModule", {"one", "two", "half"}, -1.46875f, 2.46875f},
      {"RidgedMultifractalModule", {"one", "two"}, -1.0f, 2.9375f},
      {"AddOperatorModule", {"half", "two"}, 2.5f, 2.5f},
      {"SwitchModule", {"one"}, -1.0f, 0.0f},
      {"ConstantModule", {}, 0.0f, 0.0f},
      {"EquatorModule", {}, 0.0f, 1.0f},
      {"ClampOperatorModule", {"three", "zero", "two"}, 3.0f, 2.0f},
  };
  for (const Case& c : cases) {
    // The node name is built from the type, so that the difference below can name the equator made
    // here.
    NoiseModule* m = bind(Add(g, c.type, std::string("m_") + c.type), c.inputs);
    // The clamp case shows that the ends are limited separately: the low end is max(3, 0) = 3 and
    // the high end min(3, 2) = 2. Code that reads a range can't rely on the low end being the
    // smaller one.
    EXPECT_FLOAT_EQ(m->GetMinValue(0), c.lo) << c.type;
    EXPECT_FLOAT_EQ(m->GetMaxValue(0), c.hi) << c.type;
  }
  // [0, 1] − [0, 1] = [−1, 1]; [−1, 1]·[2, 3] = [−3, 3]: ranges through equators and mixes.
  NoiseModule* sub = bind(Add(g, "SubOperatorModule", "sub"), {"m_EquatorModule", "m_EquatorModule"});
  // Both operands are the same equator, so the real difference is 0. The range treats them as
  // independent: 0 − 1 and 1 − 0.
  EXPECT_EQ(sub->GetMinValue(0), -1.0f);
  EXPECT_EQ(sub->GetMaxValue(0), 1.0f);
  // The mix weight is 0, yet the range covers both operands, 2 to 3, whatever the weight.
  bind(Add(g, "MixOperatorModule", "span"), {"two", "three", "zero"});
  NoiseModule* mul = bind(Add(g, "MultiplyOperatorModule", "mul"), {"sub", "span"});
  // The extremes are taken over the products of the ends: −3, −2, 2 and 3.
  EXPECT_EQ(mul->GetMinValue(0), -3.0f);
  EXPECT_EQ(mul->GetMaxValue(0), 3.0f);
  // Octaves come from the record.
  NoiseModule* perlin1 =
      bind(Add(g, "PerlinModule", "p1", "", [](ModuleParams& p) { p.octaves = 1; }), {"one", "two", "half"});
  // With one octave the weight sum is 1, against 1.96875 for the default six.
  EXPECT_EQ(perlin1->GetMaxValue(0), 1.0f);
}

TEST(NoiseGraph, PendingLinksAndCaseRules) {
  NoiseGraph g(nullptr);
  NoiseGraphNode* add = Add(g, "AddOperatorModule", "sum");
  Add(g, "ConstantModule", "Exact");
  // Naming a source that does not exist yet is no error; the link waits until a module of that
  // name is added.
  g.ConnectByName(add, "Later", "out", 0);
  g.ConnectByName(add, "exact", "out", 1);  // the map is exact: "exact" waits
  EXPECT_EQ(add->Source(1), nullptr);
  ASSERT_EQ(g.Pending().size(), 2u);
  NoiseGraphNode* later = Add(g, "ConstantModule", "LATER");  // pending links ignore case
  EXPECT_EQ(add->Source(0), later);
  // The link exists twice, on the node and as a raw pointer in the module, and both must be set
  // when it is resolved.
  EXPECT_EQ(add->Module()->Input(0).source, later->Module());
  // The link to "exact" is still waiting, because the module added here has another name.
  EXPECT_EQ(g.Pending().size(), 1u);
  EXPECT_TRUE(add->IsDirty());
}

TEST(NoiseGraph, SameDefinitionKeepsTheModuleOtherwiseReaderFollows) {
  NoiseGraph g(nullptr);
  NoiseGraphNode* c = Add(g, "ConstantModule", "c", "<item a='1'/>");
  NoiseModule* first = c->Module();
  NoiseGraphNode* reader = Add(g, "ScalePointModule", "reader");
  g.ConnectByName(reader, "c", "out", 0);
  // Definitions are compared without regard to case. A match returns the existing node and leaves
  // its module in place, so the one just built is not used.
  EXPECT_EQ(Add(g, "ConstantModule", "c", "<ITEM A='1'/>"), c);
  EXPECT_EQ(c->Module(), first);
  Add(g, "ConstantModule", "c", "<item a='2'/>");
  EXPECT_NE(c->Module(), first);
  // A replaced module takes its address with it, so the readers' pointers have to be moved to the
  // new one. The output index stays as it was.
  EXPECT_EQ(reader->Module()->Input(0).source, c->Module());
  EXPECT_EQ(reader->Module()->Input(0).output, 0);
}

TEST(NoiseGraph, RemoveThenAddInOtherCaseRebindsReaders) {
  NoiseGraph g(nullptr);
  Add(g, "ConstantModule", "src");
  NoiseGraphNode* reader = Add(g, "AddOperatorModule", "reader");
  g.ConnectByName(reader, "src", "out", 0);
  // Two links to one source, so that removal and rebinding must deal with both and not stop at the
  // first.
  g.ConnectByName(reader, "src", "out", 1);
  g.Outputs()["Height"] = NoiseOutputBinding{g.Find("src"), 0};
  g.RemoveModule("src");
  EXPECT_EQ(g.Find("src"), nullptr);
  EXPECT_EQ(reader->Source(0), nullptr);
  // The module's own pointer is cleared too, or it would point at the removed module.
  EXPECT_EQ(reader->Module()->Input(1).source, nullptr);
  EXPECT_EQ(g.FindOutput("Height"), nullptr);
  // Removal turns both broken links back into pending ones instead of forgetting them.
  EXPECT_EQ(g.Pending().size(), 2u);
  // Removing a name that isn't there changes nothing.
  g.RemoveModule("nothing");
  // One new module settles both waiting links, since "SRC" matches the "src" they wait for.
  NoiseGraphNode* again = Add(g, "ConstantModule", "SRC");
  EXPECT_EQ(reader->Source(0), again);
  EXPECT_EQ(reader->Source(1), again);
  EXPECT_TRUE(g.Pending().empty());
}

TEST(NoiseGraph, SeedsAndTables) {
  uint8_t a[256], b[256];
  // Seed 0 gives the same table as seed 5489.
  ShufflePermutation(0, a);
  ShufflePermutation(5489, b);
  EXPECT_EQ(std::memcmp(a, b, 256), 0);
  bool seen[256] = {};
  // 256 entries that cover all 256 values means that each occurs exactly once, so the table is a
  // permutation.
  for (uint8_t v : a) seen[v] = true;
  for (bool s : seen) EXPECT_TRUE(s);
  // b now holds the table for seed 7, which the graph's own table is compared with below.
  ShufflePermutation(7, b);
  EXPECT_NE(std::memcmp(a, b, 256), 0);
  // The tables follow the new seed at once; seeded modules take base + seed.
  NoiseGraph g(nullptr);
  Add(g, "PerlinModule", "p", "", [](ModuleParams& p) { p.seed = 3; });
  g.SetSeed(7);
  EXPECT_EQ(std::memcmp(g.Perm(), b, 256), 0);
  // The second table is derived from the first by taking each entry modulo 12, so it has to be
  // rebuilt together with it.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(g.PermMod12()[i], b[i] % 12);
  EXPECT_TRUE(g.IsDirty());
  // A seeded module must be marked as well; otherwise it could keep the picture of the old seed.
  EXPECT_TRUE(g.Find("p")->IsDirty());
}

// Shared roots, cycles and target reuse on bare modules.
class NoiseOrderTest : public ::testing::Test {
 protected:
  // Builds a module without a graph. The record goes in first, so the number in the name starts at
  // 1, and its heap address stays the same while the vector grows.
  NoiseModule* Module(const char* type) {
    params_.push_back(std::make_unique<ModuleParams>());
    params_.back()->name = std::string(type) + std::to_string(params_.size());
    modules_.emplace_back(CreateNoiseModule(type, params_.back().get(), 0, nullptr));
    return modules_.back().get();
  }
  // Declared before modules_ and so destroyed after it, which keeps the records alive as long as
  // the modules that point to them.
  std::vector<std::unique_ptr<ModuleParams>> params_;
  std::vector<std::unique_ptr<NoiseModule>> modules_;
};

TEST_F(NoiseOrderTest, SharedSourceListedOnceBeforeBothRoots) {
  NoiseModule* shared = Module("ConstantModule");
  NoiseModule* r1 = Module("FloatNoOpModule");
  NoiseModule* r2 = Module("AddOperatorModule");
  r1->SetInput(0, shared, 0);
  r2->SetInput(0, shared, 0);
  r2->SetInput(1, r1, 0);
  // shared is reached through both roots, and r1 is a root and also a source of r2. Each is still
  // listed once, with sources ahead of their readers.
  const std::vector<NoiseModule*> list = CollectEvaluationOrder({r1, r2});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], shared);
  EXPECT_EQ(list[1], r1);
  EXPECT_EQ(list[2], r2);
}

TEST_F(NoiseOrderTest, CycleIsCutAndReported) {
  Reports reports;
  ScopedNoiseReportSink sink(&reports);
  NoiseModule* a = Module("FloatNoOpModule");
  NoiseModule* b = Module("FloatNoOpModule");
  a->SetInput(0, b, 0);
  b->SetInput(0, a, 0);
  // The walk starts at a, goes on to b and meets a again while a is unfinished. The link from b
  // back to a is cut, so b comes first and a can still read it.
  const std::vector<NoiseModule*> list = CollectEvaluationOrder({a});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], b);
  EXPECT_FALSE(b->IsConnected(0));  // reads as unconnected this time
  EXPECT_TRUE(a->IsConnected(0));
  ASSERT_EQ(reports.lines.size(), 1u);
  // The report names the module that was met again, not the one whose input was cut.
  EXPECT_EQ(reports.lines[0], "noise graph: cycle at '" + std::string(a->Name()) + "'");
  // A self-loop, and bounds through the cycle end.
  NoiseModule* self = Module("FloatNoOpModule");
  // The shortest cycle: the module is cut from itself and listed once.
  self->SetInput(0, self, 0);
  EXPECT_EQ(CollectEvaluationOrder({self}).size(), 1u);
  NoiseModule* loop1 = Module("AddOperatorModule");
  // Both inputs lead back to the module, so a plain recursion for its bounds would never return.
  // The repeated question reads 0, and 0 + 0 gives 0.
  loop1->SetInput(0, loop1, 0);
  loop1->SetInput(1, loop1, 0);
  EXPECT_EQ(loop1->GetMinValue(0), 0.0f);  // asking bounds around a cycle ends (reads 0)
}

TEST_F(NoiseOrderTest, LastReaderAndRequestedOutputs) {
  NoiseModule* c = Module("ConstantModule");
  NoiseModule* r = Module("FloatNoOpModule");
  r->SetInput(0, c, 0);
  const std::vector<NoiseModule*> list = CollectEvaluationOrder({r});
  // The list is c, r, so the last reader of c is r at index 1.
  EXPECT_EQ(FindLastReader(list, {}, c, 0), 1u);
  // An output that nobody reads gives 0, the same as one read at index 0.
  EXPECT_EQ(FindLastReader(list, {}, r, 0), 0u);
  // A requested output gives the size of the list, one past the last index, so its target is not
  // handed out again during the evaluation.
  EXPECT_EQ(FindLastReader(list, {{c, 0}}, c, 0), 2u);
}

class NoiseEvaluationTest : public noise_test::NoisePassTest {};

TEST_F(NoiseEvaluationTest, TargetsAreReusedByLiveness) {
  // Three float targets and one colour target; the small numbers force reuse and make the pool run
  // out.
  NoiseTargetPool pool(device, 8, 8, 3, 1);
  std::vector<std::unique_ptr<ModuleParams>> params;
  std::vector<std::unique_ptr<NoiseModule>> modules;
  auto make = [&](const char* type) {
    params.push_back(std::make_unique<ModuleParams>());
    modules.emplace_back(CreateNoiseModule(type, params.back().get(), 0, nullptr));
    return modules.back().get();
  };
  // A three-output module at the head whose first output nobody reads:
  // its second output takes a different target.
  NoiseModule* point = make("RotatePointModule");
  NoiseModule* c = make("ConstantModule");
  NoiseModule* reader = make("FloatNoOpModule");
  reader->SetInput(0, point, 1);
  // The list is written by hand because the index of point matters. Its unread output 0 has last
  // reader 0, which is its own place here but an earlier one in the next list.
  std::vector<NoiseModule*> list = {point, c, reader};
  pool.AssignTargets(list, {{reader, 0}});
  EXPECT_NE(point->OutputTarget(0), point->OutputTarget(1));
  // Later in the list the unread first output's target is given to the second.
  list = {c, point, reader};
  pool.AssignTargets(list, {{reader, 0}});
  EXPECT_EQ(point->OutputTarget(0), point->OutputTarget(1));
  // A requested output keeps its target to the end.
  NoiseModule* other = make("ConstantModule");
  list = {c, other, point, reader};
  pool.AssignTargets(list, {{c, 0}, {reader, 0}});
  // other is evaluated after c, and reader last of all; neither may take the target that c has to
  // keep.
  EXPECT_NE(c->OutputTarget(0), other->OutputTarget(0));
  EXPECT_NE(c->OutputTarget(0), reader->OutputTarget(0));
  // No free target: the output keeps none.
  NoiseModule* colour1 = make("ConstantColourModule");
  NoiseModule* colour2 = make("ConstantColourModule");
  // Both outputs are requested, so the single colour target can't pass from the first to the
  // second.
  pool.AssignTargets({colour1, colour2}, {{colour1, 0}, {colour2, 0}});
  EXPECT_NE(colour1->OutputTarget(0), nullptr);
  EXPECT_EQ(colour2->OutputTarget(0), nullptr);
}

TEST_F(NoiseEvaluationTest, AGraphEvaluatesOnTheDeviceAndMissingInputsReadTheDefault) {
  NoiseGraph g(nullptr);
  g.AddConstant("a", 0.25f);
  g.AddConstant("b", 2.0f);
  NoiseGraphNode* mul = Add(g, "MultiplyOperatorModule", "mul");
  g.ConnectByName(mul, "a", "out", 0);
  g.ConnectByName(mul, "b", "out", 1);
  NoiseGraphNode* broken = Add(g, "AddOperatorModule", "broken");  // inputs left unconnected
  // Input 1 of broken is left open on purpose, while input 0 has a valid source.
  g.ConnectByName(broken, "a", "out", 0);
  NoiseGraphNode* after = Add(g, "FloatNoOpModule", "after");
  g.ConnectByName(after, "broken", "out", 0);
  NoiseTargetPool pool(device, 8, 8, 8, 2);
  // The order comes first, since targets are assigned by position in the list, and the passes need
  // those targets when they run.
  const std::vector<NoiseModule*> list = CollectEvaluationOrder({mul->Module(), after->Module()});
  // Both end results are requested, so their targets still hold them when they are read back.
  pool.AssignTargets(list, {{mul->Module(), 0}, {after->Module(), 0}});
  NoiseRenderContext render;
  render.device = pass;
  const float generation[4] = {0.6f, 0.0f, 0.8f, 1.0f};
  RunModulePasses(list, generation, render);
  // 0.25 * 2 = 0.5.
  EXPECT_EQ(ReadFloat(mul->Module()->OutputTarget(0))[0], 0.5f);
  // A module with a missing input isn't drawn: its output becomes the shared default texture, so
  // readers such as after still find something to sample.
  EXPECT_EQ(broken->Module()->OutputTarget(0), defaultTexture_);
  EXPECT_EQ(ReadFloat(after->Module()->OutputTarget(0))[0], 0.0f);  // read the default (black)
}

TEST_F(NoiseEvaluationTest, LookupTextures) {
  uint8_t perm[256];
  // The same seed as the two textures below, so their texels can be worked out from this table.
  ShufflePermutation(9, perm);
  o3dTexture* gradients = Keep(CreateGradientTable(device, 9));
  o3dTexture* permutation = Keep(CreatePermutationTexture(device, 9));
  ASSERT_NE(gradients, nullptr);
  ASSERT_NE(permutation, nullptr);
  EXPECT_EQ(permutation->Width(), 256u);
  EXPECT_EQ(permutation->Height(), 256u);
  o3dSurface* s = permutation->GetSurface(0, 0);
  const o3dLockedRect r = s->Lock(nullptr, 1);
  ASSERT_NE(r.bits, nullptr);
  const uint8_t* bytes = static_cast<const uint8_t*>(r.bits);
  // Column 7 of row 3 holds two chained lookups: perm[3] plus the column, wrapped to 0..255 by the
  // mask, then looked up again. Rows are reached through the pitch, with one byte for each texel.
  EXPECT_EQ(bytes[3 * r.pitch + 7], perm[(perm[3] + 7) & 255]);
  s->Unlock();
  s->Release();
  s = gradients->GetSurface(0, 0);
  const o3dLockedRect gr = s->Lock(nullptr, 1);
  ASSERT_NE(gr.bits, nullptr);
  float texel[4];
  // A texel is four floats, 16 bytes, so this copies texel 5.
  std::memcpy(texel, static_cast<const uint8_t*>(gr.bits) + 16 * 5, 16);
  // Texel i holds the gradient chosen by perm[i] % 12, which keeps the index within twelve
  // entries.
  EXPECT_EQ(texel[0], noise::kGradients[perm[5] % 12][0]);
  EXPECT_EQ(texel[2], noise::kGradients[perm[5] % 12][2]);
  EXPECT_EQ(texel[3], 0.0f);
  s->Unlock();
  s->Release();
}

}  // namespace
