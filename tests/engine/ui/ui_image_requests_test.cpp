#include "engine/ui/ui_image_requests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/symbol.h"

namespace image_requests_test {

using KitAllocator = sui::HeapSysAllocator;

// Icon data: {texture, group}.
using Icons = std::map<std::string, std::pair<std::string, std::string>>;

UIImageRequest::IconLookup LookupIn(const Icons& icons) {
  return [&icons](const char* name, std::string* texture, std::string* group) {
    auto it = icons.find(name);
    if (it == icons.end()) return false;
    *texture = it->second.first;
    *group = it->second.second;
    return true;
  };
}

class UIImageRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sui::Install(&recorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    sui::MovieData d;
    d.width = d.height = 32;
    auto* def = new sui::MovieDef(std::move(d), "images.suim", sui::LoaderStates{});
    movie = def->CreateInstance(sui::MemoryParams{});
    def->Release();
    ASSERT_NE(movie, nullptr);
  }
  void TearDown() override {
    movie->Release();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    sui::Install(nullptr);
  }
  sui::Value NewLoader() {
    sui::Value loader;
    movie->CreateObject(&loader, "flash.display.Loader");
    return loader;
  }
  // The URLs the kit's loaders were asked for since the mark.
  std::vector<std::string> LoadedSince(uint64_t mark) {
    std::vector<std::string> urls;
    for (const std::string& text : recorder.Texts(mark, {sui::Entry::Hook})) {
      const size_t open = text.find("(\""), close = text.find("\")");
      if (text.rfind("ImageCreator::", 0) == 0 && open != std::string::npos && close != std::string::npos) {
        urls.push_back(text.substr(open + 2, close - open - 2));
      }
    }
    return urls;
  }

  sui::Recorder recorder;
  KitAllocator allocator;
  sui::Movie* movie = nullptr;
  Icons icons{
      {"PanelIcon", {"StandInIcon", ""}}, {"StreamedIcon", {"Badge", "Textures"}}, {"NullIcon", {"NullTexture", ""}}};
};

TEST_F(UIImageRequestTest, PathsResolveToTheirUrlsThroughTheIconData) {
  const struct {
    const char* path;
    bool clip;  // a movie clip's request ("LoadMovie")
    bool icon;
    const char* url;
  } cases[] = {
      {"PanelIcon", false, true, "img://res:StandInIcon"},
      {"StreamedIcon", false, true, "img://streamed:Textures/Badge"},
      {"NoSuchIcon", false, true, "img://res:NullTexture"},  // "NullIcon"'s
      {"IMG://res:StandInIcon", false, false, "IMG://res:StandInIcon"},
      {"img://streamed:Textures/Badge", false, false, "img://streamed:Textures/Badge"},
      {"img:/res:x", false, true, "img://res:NullTexture"},
      // A movie file loads as it is, even under an icon's name.
      {"PanelIcon", true, false, "PanelIcon"},
      {"Panels/Hud.suim", true, false, "Panels/Hud.suim"},
  };
  const UIImageRequest::IconLookup lookup = LookupIn(icons);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const uint64_t mark = recorder.Mark();
    UIImageRequest request(NewLoader(), sui::Value(), c.path, lookup, c.clip);
    EXPECT_EQ(request.IsIcon(), c.icon);
    EXPECT_EQ(request.Url(), c.url);
    EXPECT_TRUE(request.Load(movie));
    EXPECT_EQ(LoadedSince(mark), std::vector<std::string>{c.url});
  }
  // Without "NullIcon" an unknown icon has no URL and loads nothing.
  Icons bare{{"PanelIcon", {"StandInIcon", ""}}};
  const uint64_t mark = recorder.Mark();
  UIImageRequest lost(NewLoader(), sui::Value(), "NoSuchIcon", LookupIn(bare));
  EXPECT_EQ(lost.Url(), "");
  EXPECT_FALSE(lost.Load(movie));
  EXPECT_TRUE(LoadedSince(mark).empty());
}

TEST_F(UIImageRequestTest, ALoaderKeepsOneRequestAndEachRequestEndsItsLoader) {
  UIImageRequestList list(LookupIn(icons));
  const sui::Value first = NewLoader(), second = NewLoader();
  // A loader that records its end.
  sui::Value counted;
  movie->CreateObject(&counted);
  int ends = 0;
  struct EndCounter final : sui::FunctionHandler {
    explicit EndCounter(int* count) : count_(count) {}
    void Call(const sui::CallParams&) override { ++*count_; }
    int* count_;
  };
  auto* counter = new EndCounter(&ends);
  sui::Value unload, load;
  movie->CreateFunction(&unload, counter, nullptr);
  counter->Release();
  counted.SetMember("unloadAndStop", unload);
  counted.SetMember("load", unload);  // a call of "load" counts as well

  const uint64_t mark = recorder.Mark();
  EXPECT_TRUE(list.LoadImage(movie, "PanelIcon", first, sui::Value()));
  EXPECT_TRUE(list.LoadImage(movie, "StreamedIcon", first, sui::Value()));
  EXPECT_TRUE(list.LoadImage(movie, "PanelIcon", second, sui::Value(int32_t{7})));
  ASSERT_EQ(list.Count(), 2u) << "the second load into the first loader replaced its request";
  // The replacing request joins the end of the list.
  EXPECT_EQ(list.At(0)->Url(), "img://streamed:Textures/Badge");
  EXPECT_TRUE(KitValue::Equals(list.At(0)->Loader(), first));
  EXPECT_EQ(list.At(1)->Url(), "img://res:StandInIcon");
  EXPECT_TRUE(KitValue::Equals(list.At(1)->Loader(), second));
  EXPECT_EQ(LoadedSince(mark), (std::vector<std::string>{"img://res:StandInIcon", "img://streamed:Textures/Badge",
                                                         "img://res:StandInIcon"}));

  // A movie clip into the first loader replaces its image as well.
  EXPECT_TRUE(list.LoadMovie(movie, "Panels/Hud.suim", first, sui::Value()));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.At(1)->Url(), "Panels/Hud.suim");
  EXPECT_TRUE(KitValue::Equals(list.At(1)->Loader(), first));

  EXPECT_TRUE(list.LoadImage(movie, "PanelIcon", counted, sui::Value()));
  EXPECT_EQ(ends, 1);  // its load
  EXPECT_TRUE(list.LoadImage(movie, "NoSuchIcon", counted, sui::Value()));
  EXPECT_EQ(ends, 3);  // the first request's end, then the second's load
  // "Unload" ends one loader's request; a loader without one is let be.
  EXPECT_TRUE(list.Unload(counted));
  EXPECT_EQ(ends, 4);
  EXPECT_FALSE(list.Unload(counted));
  EXPECT_EQ(list.Count(), 2u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  // Refused: no movie, no loader object.
  EXPECT_FALSE(list.LoadImage(nullptr, "PanelIcon", first, sui::Value()));
  EXPECT_FALSE(list.LoadImage(movie, "PanelIcon", sui::Value("loader"), sui::Value()));
  EXPECT_EQ(list.Count(), 0u);
  unload = load = counted = sui::Value();
}

TEST_F(UIImageRequestTest, AnIconOfAStreamGroupLoadsOnceItsGroupIsReady) {
  std::set<std::string> ready;
  UINamePoller poller([&ready](const oSymbol& name) { return ready.count(name.Text()) != 0; });
  UIImageRequestList list(LookupIn(icons));
  list.SetPoller(&poller);
  const sui::Value first = NewLoader(), second = NewLoader(), third = NewLoader();
  uint64_t mark = recorder.Mark();
  ASSERT_TRUE(list.LoadImage(movie, "StreamedIcon", first, sui::Value()));
  ASSERT_TRUE(list.LoadImage(movie, "StreamedIcon", second, sui::Value()));
  // Icons without a group do not wait.
  ASSERT_TRUE(list.LoadImage(movie, "PanelIcon", third, sui::Value()));
  EXPECT_EQ(LoadedSince(mark), std::vector<std::string>{"img://res:StandInIcon"});
  EXPECT_TRUE(list.At(0)->Waiting());
  poller.Advance(0.1f);
  EXPECT_EQ(LoadedSince(mark).size(), 1u) << "the group is not ready yet";
  // The second loader goes before its group is ready: it is never loaded.
  EXPECT_TRUE(list.Unload(second));
  mark = recorder.Mark();
  ready.insert("Textures");
  poller.Advance(0.1f);
  EXPECT_EQ(LoadedSince(mark), std::vector<std::string>{"img://streamed:Textures/Badge"});
  EXPECT_FALSE(list.At(0)->Waiting());
  // The group's name left the poller with its last listener: a later icon
  // of it loads at the poller's next round.
  mark = recorder.Mark();
  ASSERT_TRUE(list.LoadImage(movie, "StreamedIcon", second, sui::Value()));
  EXPECT_TRUE(LoadedSince(mark).empty());
  poller.Advance(0.1f);
  EXPECT_EQ(LoadedSince(mark), std::vector<std::string>{"img://streamed:Textures/Badge"});
  list.Clear();
}

}  // namespace image_requests_test
