#include <gtest/gtest.h>

#include "src/core/file/container_keys.h"
#include "src/core/file/file_notes.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/xml/container_key_config.h"
#include "src/core/xml/xml_document.h"
#include "tests/support/temp_folder.h"

TEST(ContainerKeyConfig, KeysLoadInTheirOrderRelativeToTheConfigurationFolder) {
  test_support::TempFolder temp("engine_container_keys_");
  ASSERT_TRUE(temp.Made());
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(test_support::WriteWholeFile(temp.PathOf("first.der"), "first key"));
  ASSERT_TRUE(test_support::WriteWholeFile(temp.PathOf("second.der"), "second"));
  oStringA folder;
  NormalisePath(folder, oStringA(temp.Path().c_str()));

  struct Case {
    const char* xml;
    uint32_t keys;
  };
  const Case cases[] = {
      {"<Containers><Key>first.der</Key><Other>x</Other><Key>second.der</Key></Containers>", 2},
      {"<Containers><Key>missing.der</Key><Key>first.der</Key></Containers>", 0},
      {"<Containers/>", 0},
  };
  SetFileNoteWriter([](const char*) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    ClearContainerKeys();
    XmlDocument document;
    ASSERT_TRUE(document.Parse(oStringA(c.xml), nullptr));
    EXPECT_EQ(LoadContainerKeysFromConfig(document.GetRootRef(), folder), c.keys);
    EXPECT_EQ(GetContainerKeyTable().count, c.keys);
  }
  SetFileNoteWriter(nullptr);
  ClearContainerKeys();
  LoadContainerKeysFromConfig(XmlElementRef(), folder);
  EXPECT_EQ(GetContainerKeyTable().count, 0);
  oFileSystem::ShutDown();
}
