// The system map's working data on a map object: found by its identity
// interface, waiting silently for its octree's services, and emptied by a
// disable that has no output file to write.
#include "game/galaxymap/system_map_octree_data.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/core/file/buffered_file.h"
#include "tests/core/file/file_test_support.h"
#include "tests/engine/objects/object_fixture.h"

namespace system_map_octree_data_test {

// Builds the component through a prototype, looked up by class key, and hands it to tests that
// call its readiness phases and OnDeactivated directly.
class SystemMapOctreeDataWorld : public object_test::ObjectWorld {
 protected:
  SystemMapOctreeData* Make() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Map"));
    const char byte = 0;
    // The component's data is a single zero byte, so the tests do not depend on any authored
    // settings.
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SystemMapOctreeData::kClassKey, &byte, 1));
    handle_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle_);
    if (object == nullptr) return nullptr;
    // The lookup goes through the identity interface, so a null result here means the component
    // did not answer for it; the callers assert on that.
    auto* found = static_cast<ISystemMapOctreeData*>(object->QueryInterface(InterfaceIdFor<ISystemMapOctreeData>()));
    return static_cast<SystemMapOctreeData*>(found);
  }
  GameObjectHandle handle_;
  // The class key is registered with the type because Make adds the component by key and not by
  // name.
  ComponentType<SystemMapOctreeData> type_{SystemMapOctreeData::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                           SystemMapOctreeData::kClassKey};
};

TEST_F(SystemMapOctreeDataWorld, WaitsSilentlyForItsOctreeAndStopsAtOnce) {
  SystemMapOctreeData* data = Make();
  ASSERT_NE(data, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(data->ReadinessPhase2(reporter)) << "no galaxy service, no queue provider";
  // The wait must be silent: phase 2 answers false yet leaves no reason in the reporter, although
  // this one collects text.
  EXPECT_TRUE(reporter.Text().IsEmpty()) << reporter.Text().Text();
  EXPECT_EQ(data->Octree(), nullptr);
  EXPECT_TRUE(data->ReadinessPhase4(reporter)) << "stopping never waits";
}

TEST_F(SystemMapOctreeDataWorld, DisablingWithoutAnOutputFileEmptiesTheDataAndWritesNothing) {
  SystemMapOctreeData* data = Make();
  ASSERT_NE(data, nullptr);
  data->Pairs().push_back({1, 2});
  data->Entries().push_back({1, 2, 3, 4});
  data->Records().push_back(7);
  // Every container gets at least one element, so the empty checks after the disable cannot pass
  // on untouched data.
  data->RecordMap()[7] = 0;
  data->OutputText() = oStringA("Sol\n");
  data->FirstText() = oStringA("first");
  data->SecondText() = oStringA("second");
  EXPECT_FALSE(data->HasOutput());
  data->OnDeactivated();
  EXPECT_TRUE(data->Pairs().empty());
  EXPECT_TRUE(data->Entries().empty());
  EXPECT_TRUE(data->Records().empty());
  EXPECT_TRUE(data->RecordMap().empty());
  EXPECT_TRUE(data->FirstText().IsEmpty());
  EXPECT_TRUE(data->SecondText().IsEmpty());
  EXPECT_FALSE(data->HasOutput());
}

TEST_F(SystemMapOctreeDataWorld, DisablingWritesTheBufferedTextToTheOutputFileAndClosesIt) {
  test_support::TempFolder folder("system_map_octree_data_");
  ASSERT_TRUE(folder.Made());
  // The file system has to be running before a file is opened, and it is shut down only after the
  // last case has been read back.
  ASSERT_TRUE(oFileSystem::StartUp(true));
  oStringA base;
  // The engine's file is opened through the normalised path, while the result is read back through
  // the folder's own platform path.
  NormalisePath(base, oStringA(folder.Path().c_str()));
  struct Case {
    const char* what;
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"the buffered text", "Sol\nSirius %d\n", "Sol\nSirius %d\n"},
      {"no text: an empty file", "", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemMapOctreeData* data = Make();
    ASSERT_NE(data, nullptr);
    // The counter gives each case its own file, so the empty case cannot be confused with the text
    // of the one before.
    const std::string file = "out" + std::to_string(n++) + ".txt";
    auto output = std::make_unique<oFile>(oStringA((std::string(base.Text()) + "\\" + file).c_str()),
                                          kFileWrite | kFileTruncate, nullptr, 4096);
    ASSERT_TRUE(output->Open());
    // Ownership of the open file moves to the component, so closing it is now up to OnDeactivated.
    data->SetOutput(std::move(output));
    // The %d in the first text must reach the file unchanged, which shows the text is written as
    // data and not used as a format.
    data->OutputText() = oStringA(c.text);
    data->OnDeactivated();
    EXPECT_FALSE(data->HasOutput());
    // The read comes after the disable because the 14 bytes of the first text fit in the 4096 byte
    // buffer and need the flush or close to reach the disk.
    EXPECT_EQ(file_test::ReadPlatformFile(folder.Path() + "/" + file), c.written);
  }
  oFileSystem::ShutDown();
}

}  // namespace system_map_octree_data_test
