/*
 * Checks the lifetime rules of lighting records, pass slots and environments. A frame owns a
 * record that counts references to its textures and reports its creation, changes and destruction
 * to a global list of observers. Slots link themselves into a circular list in their pass kind,
 * and an environment keeps a table of slots indexed by pass kind, filled at first with the kinds'
 * default slots. The tests watch reference counts and list links directly, so each one releases
 * exactly what it created.
 */
#include "engine/renderer/lighting_environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/thread.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace lighting_environment_test {
namespace {

// Writes each event with its own name in front, so one log shared by two observers shows who was
// told first. The log pointer may be null as long as no record event reaches the observer.
class RecordingObserver : public LightingObserver {
 public:
  RecordingObserver(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  void OnRecordCreated(LightingRecord*) override { log_->push_back(name_ + " created"); }
  void OnRecordDestroyed(LightingRecord*) override { log_->push_back(name_ + " destroyed"); }
  void OnRecordChanged(LightingRecord*) override { log_->push_back(name_ + " changed"); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class QuietHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class LightingTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // The thread is registered before the manager is built, and a failure stops the setup there.
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    manager = std::make_unique<oFragmentRenderManager>(&host, nullptr, nullptr, "Win32\\EffectsBinary\\Effects.arc", 7,
                                                       24, 0x8000);
  }
  void TearDown() override {
    // The global list holds plain pointers to observers that lived on the test's stack and are
    // gone by now. It is emptied first, so that nothing destroyed below can call them.
    ClearLightingObservers();
    kinds.clear();
    manager.reset();
    DrawTest::TearDown();
  }
  // Makes a pass kind in the given slot of the manager's table. The fixture owns it and destroys
  // it before the manager.
  PassKind* Kind(uint32_t slot) {
    kinds.push_back(std::make_unique<PassKind>(manager.get(), "kind", slot, 4, 0, nullptr, 0));
    return kinds.back().get();
  }
  // Walks the list from its head, which is the kind's own lightingSlots link and not a slot, and
  // checks the back links on the way. Links are matched by address against all, so a slot missing
  // from there is left out of the result.
  static std::vector<PassLightingSlot*> SlotsOf(PassKind* kind) {
    std::vector<PassLightingSlot*> out;
    for (NumberedLink* l = kind->lightingSlots.next; l != &kind->lightingSlots; l = l->next) {
      EXPECT_EQ(l->next->previous, l);
      for (PassLightingSlot* s : all) {
        if (&s->link == l) out.push_back(s);
      }
    }
    return out;
  }

  QuietHost host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::vector<std::unique_ptr<PassKind>> kinds;
  // Static, so it survives from one test to the next with stale pointers. A test must assign it
  // before calling SlotsOf.
  static inline std::vector<PassLightingSlot*> all;
};

TEST_F(LightingTest, ObserversHearRecordsInRegistrationOrder) {
  std::vector<std::string> log;
  {
    LightingFrame quiet;  // no observers: nobody to tell
    EXPECT_EQ(quiet.record->refCount, 1);
    EXPECT_EQ(quiet.index, -1);
    EXPECT_EQ(quiet.transform[2][2], 1.0f);
    EXPECT_EQ(quiet.transform[0][3], 0.0f);
  }
  RecordingObserver a(&log, "a"), b(&log, "b");
  AddLightingObserver(&a);
  AddLightingObserver(&b);
  {
    LightingFrame frame;
    // Counts as a change and is reported even though the texture is null; the mode is stored all
    // the same.
    frame.record->SetTextureB(nullptr, 3);
    EXPECT_EQ(frame.record->modeB, 3);
    // A second holder keeps the record past the frame.
    LightingRecord* shared = frame.record;
    shared->AddRef();
    log.push_back("frame gone");
    shared->Release();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a created", "b created", "a changed", "b changed", "frame gone",
                                           "a destroyed", "b destroyed"}));
  log.clear();
  // With a removed, the record made next is heard by b alone.
  RemoveLightingObserver(&a);
  { LightingFrame frame; }
  EXPECT_EQ(log, (std::vector<std::string>{"b created", "b destroyed"}));
}

TEST_F(LightingTest, ObserverListStorage) {
  // The null log is fine here because the test creates no record and so triggers no event.
  RecordingObserver a(nullptr, "a");
  // Clearing also frees the storage, leaving a null data pointer and zero capacity, not just a
  // count of 0.
  ClearLightingObservers();
  EXPECT_EQ(LightingObservers().Count(), 0u);
  EXPECT_EQ(LightingObservers().Capacity(), 0u);
  EXPECT_EQ(LightingObservers().Data(), nullptr);
  AddLightingObserver(&a);
  // Duplicates are kept as separate entries, and one removal takes out one of them, so the count
  // goes from 2 to 1.
  AddLightingObserver(&a);
  EXPECT_NE(LightingObservers().Data(), nullptr);
  RemoveLightingObserver(&a);  // the first of two equal entries
  EXPECT_EQ(LightingObservers().Count(), 1u);
  ClearLightingObservers();
  EXPECT_EQ(LightingObservers().Data(), nullptr);
  EXPECT_EQ(LightingObservers().Count(), 0u);
}

TEST_F(LightingTest, RecordTexturesAreCounted) {
  std::vector<std::string> log;
  RecordingObserver a(&log, "a");
  AddLightingObserver(&a);
  o3dTexture* first = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  o3dTexture* second = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  {
    LightingFrame frame;
    LightingRecord* record = frame.record;
    record->SetTextureA(first, 1);
    // One reference is the test's own, the other the record's.
    EXPECT_EQ(first->RefCount(), 2);
    // The same texture again: referenced before the old reference goes.
    record->SetTextureA(first, 2);
    EXPECT_EQ(first->RefCount(), 2);
    EXPECT_EQ(record->modeA, 2);
    // Null drops the record's reference and still stores the mode.
    record->SetTextureA(nullptr, 5);
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(record->textureA, nullptr);
    EXPECT_EQ(record->modeA, 5);
    record->SetTextureB(second, 1);
    // deviceObject is assigned directly, so the reference the record will release has to be added
    // by hand. The count of 3 is the test, textureB and deviceObject.
    second->AddRef();
    record->deviceObject = second;
    EXPECT_EQ(second->RefCount(), 3);
  }
  // The record went with the frame, and its objects with it.
  EXPECT_EQ(second->RefCount(), 1);
  // Four changes for the four SetTexture calls, including the one that set the same texture again.
  // The direct write to deviceObject reports nothing.
  EXPECT_EQ(log,
            (std::vector<std::string>{"a created", "a changed", "a changed", "a changed", "a changed", "a destroyed"}));
}

TEST_F(LightingTest, SlotsJoinAndLeaveTheirPassKind) {
  PassKind* kind = Kind(0);
  // A made-up count: a slot that joins or leaves must set it to 0, which is what the checks after
  // each step look for.
  kind->numberedLightingSlots = 9;
  auto* framed = new FramedLightingSlot(kind);
  all = {framed};
  EXPECT_EQ(framed->frame, &framed->ownFrame);
  EXPECT_EQ(framed->Ordinal(), -1);
  EXPECT_EQ(kind->numberedLightingSlots, 0u);
  EXPECT_EQ(SlotsOf(kind), (std::vector<PassLightingSlot*>{framed}));
  kind->numberedLightingSlots = 1;
  framed->Release();
  // An empty list is one whose head points to itself in both directions.
  EXPECT_EQ(kind->lightingSlots.next, &kind->lightingSlots);
  EXPECT_EQ(kind->lightingSlots.previous, &kind->lightingSlots);
  EXPECT_EQ(kind->numberedLightingSlots, 0u);

  // Three slots; the middle one leaves, the others stay in order.
  auto* s1 = new PassLightingSlot(kind, nullptr);
  auto* s2 = new FramedLightingSlot(kind);
  auto* s3 = new PassLightingSlot(kind, nullptr);
  all = {s1, s2, s3};
  EXPECT_EQ(SlotsOf(kind), (std::vector<PassLightingSlot*>{s1, s2, s3}));
  kind->numberedLightingSlots = 3;
  // The extra reference is given back at once. The slot must neither leave the list nor reset the
  // count until its last reference goes.
  s2->AddRef();
  s2->Release();
  EXPECT_EQ(kind->numberedLightingSlots, 3u);  // still held
  s2->Release();
  EXPECT_EQ(SlotsOf(kind), (std::vector<PassLightingSlot*>{s1, s3}));
  EXPECT_EQ(kind->numberedLightingSlots, 0u);
  s1->Release();
  s3->Release();
  EXPECT_EQ(kind->lightingSlots.next, &kind->lightingSlots);
}

TEST_F(LightingTest, EnvironmentsTakeDefaultSlotsAndHoldTheirOwn) {
  // Slot 1 is left free on purpose, so the environment meets a gap in the table as well as a kind
  // without a default slot.
  PassKind* depth = Kind(0);
  PassKind* hdr = Kind(2);
  PassKind* bare = Kind(3);
  auto* depthDefault = new FramedLightingSlot(depth);
  auto* hdrDefault = new FramedLightingSlot(hdr);
  // A plain pointer that takes no reference. The count of 2 checked below is the creator's plus
  // the environment's.
  depth->defaultLightingSlot = depthDefault;
  hdr->defaultLightingSlot = hdrDefault;
  (void)bare;

  auto* environment = new LightingEnvironment(manager.get());
  EXPECT_EQ(environment->PassSlot(0), depthDefault);
  EXPECT_EQ(environment->PassSlot(1), nullptr);  // empty table entry
  EXPECT_EQ(environment->PassSlot(2), hdrDefault);
  EXPECT_EQ(environment->PassSlot(3), nullptr);  // no default slot
  for (uint32_t i = 4; i < LightingEnvironment::kMaxPassSlots; ++i) EXPECT_EQ(environment->PassSlot(i), nullptr);
  EXPECT_EQ(depthDefault->refCount, 2);

  // A slot of its own for the HDR pass kind replaces the default entry.
  PassLightingSlot* own = environment->CreatePassSlot(hdr);
  EXPECT_EQ(own->frame, &environment->frame);
  // One reference for the caller and one for the environment's table. The default slot that stood
  // there has lost the environment's reference and is back at 1.
  EXPECT_EQ(own->refCount, 2);
  EXPECT_EQ(environment->PassSlot(2), own);
  EXPECT_EQ(hdrDefault->refCount, 1);
  // The same slot may stand in two entries, each with its own reference; setting null gives one
  // back.
  environment->SetPassSlot(0, own);
  EXPECT_EQ(own->refCount, 3);
  EXPECT_EQ(depthDefault->refCount, 1);
  environment->SetPassSlot(0, nullptr);
  EXPECT_EQ(own->refCount, 2);

  // Drops the references still in the table, here the entry for the HDR kind, so the caller's is
  // the last one on own.
  environment->Release();
  EXPECT_EQ(own->refCount, 1);
  own->Release();
  all = {depthDefault, hdrDefault};
  EXPECT_EQ(SlotsOf(hdr), (std::vector<PassLightingSlot*>{hdrDefault}));
  depthDefault->Release();
  hdrDefault->Release();
}

}  // namespace
}  // namespace lighting_environment_test
