// The item set compiler's textures and models: a data section's <Texture>
// elements go into a texture pack beside its unit (none when it has none),
// its <Models> into a model pack beside it, both named by the unit; a
// texture the loader could not take, or two of one name, fail the set
// with the element named, and so do models the model writer could not
// take, an element it does not know and two models or sets of one name,
// leaving nothing written; so does a conversation fragment with an element
// or parameter it could not take.
#include "tools/objects/item_set_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

std::string SetWithData(const std::string& body) {
  return "<ItemSet><Data folder=\"Look\"><Prototype name=\"LookShape\"/>" + body + "</Data></ItemSet>";
}

// Writes the source as "<folder>/Set.xml" and compiles it under
// "<folder>/out".
bool Compile(const test_support::TempFolder& temp, const std::string& source, std::vector<std::string>* written,
             std::string* error) {
  const std::string path = temp.PathOf("Set.xml");
  std::ofstream(path, std::ios::binary) << source;
  return CompileItemSetFile(path, temp.PathOf("out"), written, error);
}

TEST(ItemSetTextures, ADataSectionsTexturesGoIntoAPackBesideItsUnit) {
  test_support::TempFolder temp("itemset_");
  ASSERT_TRUE(temp.Made());
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(Compile(temp,
                      SetWithData("<Texture name=\"Face\" format=\"B8G8R8A8un_In8\" size=\"8 4\" levels=\"4\"/>"
                                  "<Texture name=\"Sky\" format=\"B8G8R8A8un_In8\" size=\"4 4\" kind=\"cube\" "
                                  "image=\"noise\" seed=\"9\"/>"),
                      &written, &error))
      << error;
  const std::string folder = temp.PathOf("out") + "/Win32/Items/Look/";
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], folder + "Textures.ovl");
  EXPECT_EQ(written[1], folder + "Data.ovl");
  EXPECT_TRUE(std::filesystem::exists(folder + "Textures.ovl"));
  // The unit names its texture pack: the name is in its header.
  std::ifstream data(folder + "Data.ovl", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find(kItemTexturesFile), std::string::npos);

  // A section without textures has no texture pack and names none.
  std::filesystem::remove_all(temp.PathOf("out"));
  written.clear();
  ASSERT_TRUE(Compile(temp, SetWithData(""), &written, &error)) << error;
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], folder + "Data.ovl");
  EXPECT_FALSE(std::filesystem::exists(folder + "Textures.ovl"));
}

TEST(ItemSetTextures, ATextureTheLoaderCouldNotTakeFailsTheSet) {
  const struct {
    const char* texture;
    const char* says;
  } cases[] = {
      {"<Texture format=\"B8G8R8A8un_In8\" size=\"4 4\"/>", "needs a name"},
      {"<Texture name=\"A:tex\" format=\"B8G8R8A8un_In8\" size=\"4 4\"/>", "without a colon"},
      {"<Texture name=\"A\" format=\"NoSuchFormat\" size=\"4 4\"/>", "names no texture format"},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\"/>", "is not two edges"},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"0 4\"/>", "is not two edges"},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"16385 4\"/>", "is not two edges"},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"4 -4\"/>", "is not two edges"},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"8 4\" kind=\"cube\"/>", "square cube"},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"8 4\" levels=\"5\"/>", "is not 1 to 4"},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"8 4\" levels=\"0\"/>", "is not 1 to 4"},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"4 4\" image=\"photo\"/>", "image \"photo\""},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"4 4\" seed=\"x\"/>", "seed \"x\""},
      {"<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"4 4\"/>"
       "<Texture name=\"A\" format=\"B8G8R8A8un_In8\" size=\"2 2\"/>",
       "two textures named \"A\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    test_support::TempFolder temp("itemset_");
    ASSERT_TRUE(temp.Made());
    std::vector<std::string> written;
    std::string error;
    EXPECT_FALSE(Compile(temp, SetWithData(c.texture), &written, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(written.empty());
  }
}

constexpr const char* kDisc =
    "<Bubble name=\"Disc\" material=\"DiscLook\" width=\"2\" height=\"0.1\" length=\"2\" rings=\"2\" "
    "segments=\"8\"/>";

TEST(ItemSetModels, ADataSectionsModelsGoIntoAPackBesideItsUnitAfterItsTextures) {
  test_support::TempFolder temp("itemset_");
  ASSERT_TRUE(temp.Made());
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(
      Compile(temp,
              SetWithData("<Texture name=\"Face\" format=\"B8G8R8A8un_In8\" size=\"4 4\"/><Models>" +
                          std::string(kDisc) + "<Bubble name=\"Dot\" set=\"Dots\" material=\"DiscLook\"/></Models>"),
              &written, &error))
      << error;
  const std::string folder = temp.PathOf("out") + "/Win32/Items/Look/";
  EXPECT_EQ(written, (std::vector<std::string>{folder + "Textures.ovl", folder + "Models.ovl", folder + "Data.ovl"}));
  auto bytesOf = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  // The unit names both packs; the model pack holds both models and the
  // set given by name.
  const std::string data = bytesOf(folder + "Data.ovl");
  EXPECT_NE(data.find(kItemTexturesFile), std::string::npos);
  EXPECT_NE(data.find(kItemModelsFile), std::string::npos);
  const std::string models = bytesOf(folder + "Models.ovl");
  for (const char* name : {"Disc", "Dot", "Dots", "DiscLook"}) EXPECT_NE(models.find(name), std::string::npos) << name;
}

TEST(ItemSetModels, ModelsTheWriterCouldNotTakeFailTheSetAndWriteNothing) {
  const struct {
    const char* models;
    const char* says;
  } cases[] = {
      {"<Models><Bubble name=\"Disc\"/></Models>", "bubble 'Disc': no material"},
      {"<Models><Bubble name=\"Disc\" material=\"M\" rings=\"1\"/></Models>", "rings 2 to 64"},
      {"<Models><Bubble name=\"Disc\" material=\"M\" width=\"-1\"/></Models>", "sizes must be positive"},
      {"<Models><Rock name=\"Pebble\" material=\"M\" levels=\"4\"/></Models>", "the levels 1 to 3"},
      {"<Models><Crate name=\"Box\" size=\"0\"/></Models>", "the size is not positive"},
      {"<Models><Sphere name=\"Ball\"/></Models>", "<Models> holds an unknown <Sphere>"},
      {"<Models><Bubble material=\"M\"/></Models>", "a model <Bubble> without a name"},
      {"<Models><Bubble name=\"A:mdl2\" material=\"M\"/></Models>", "names hold no colon"},
      {"<Models><Bubble name=\"A\" set=\"S:ms2\" material=\"M\"/></Models>", "names hold no colon"},
      {"<Models><Bubble name=\"A\" set=\"One\" material=\"M\"/><Crate name=\"A\" set=\"Two\"/></Models>",
       "two models named \"A\""},
      {"<Models><Bubble name=\"A\" set=\"S\" material=\"M\"/><Bubble name=\"B\" set=\"S\" material=\"M\"/>"
       "</Models>",
       "two model sets named \"S\""},
      {"<Models/>", "<Models> holds no model"},
      {"<Models><Bubble name=\"A\" material=\"M\"/></Models><Models><Bubble name=\"B\" material=\"M\"/></Models>",
       "two <Models> elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.models);
    test_support::TempFolder temp("itemset_");
    ASSERT_TRUE(temp.Made());
    std::vector<std::string> written;
    std::string error;
    // With a texture beside them: a refused section writes neither pack.
    EXPECT_FALSE(Compile(
        temp, SetWithData("<Texture name=\"Face\" format=\"B8G8R8A8un_In8\" size=\"4 4\"/>" + std::string(c.models)),
        &written, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(written.empty());
    EXPECT_FALSE(std::filesystem::exists(temp.PathOf("out") + "/Win32/Items/Look"));
  }
}

// A conversation fragment compiles with its parameters, responses and
// options; an element it does not know, or a parameter without a name, at
// the root or in a response, fails the set with the fragment named rather
// than dropping what a misspelt element held.
TEST(ItemSetConversations, AFragmentItCouldNotTakeFailsTheSetWithTheFragmentNamed) {
  const struct {
    const char* body;
    const char* says;  // null: the set compiles
  } cases[] = {
      {"<Parameter name=\"Speaker\" value=\"Trader\"/><Parameter name=\"Mood\"/>"
       "<Response text=\"Hello.\"><Parameter name=\"Mood\" value=\"\"/>"
       "<Option text=\"Trade.\" select=\"trade\"/><Option/></Response><Response/>",
       nullptr},
      {"", nullptr},
      {"<Responce text=\"Hello.\"/>", "'Greeting': unknown element <Responce>"},
      {"<Response><Opton text=\"Trade.\"/></Response>", "'Greeting' response 0: unknown element <Opton>"},
      {"<Parameter value=\"Trader\"/>", "'Greeting': a <Parameter> without a name"},
      {"<Response/><Response><Parameter value=\"calm\"/></Response>",
       "'Greeting' response 1: a <Parameter> without a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    test_support::TempFolder temp("itemset_");
    ASSERT_TRUE(temp.Made());
    std::vector<std::string> written;
    std::string error;
    const bool compiled = Compile(temp,
                                  "<ItemSet><Data folder=\"Talk\"><ConversationFragment name=\"Greeting\">" +
                                      std::string(c.body) + "</ConversationFragment></Data></ItemSet>",
                                  &written, &error);
    if (c.says == nullptr) {
      EXPECT_TRUE(compiled) << error;
      EXPECT_EQ(written.size(), 1u);
    } else {
      EXPECT_FALSE(compiled);
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_TRUE(written.empty());
    }
  }
}

}  // namespace
