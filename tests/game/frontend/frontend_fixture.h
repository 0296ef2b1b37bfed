// The UI services over a movie manager whose movies are tiny kit movies
// with a bridge that is ready at once and records the calls it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "game/frontend/user_interface_services.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/ui/kit_value_movie.h"

namespace frontend_test {

using ui_test::KitAllocator;

// The set of movies that the manager can find by name. A name that was not added is reported as
// not found, and out is then left as it was.
struct Definitions final : IUIMovieDefinitionSource {
  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    // The lookup builds a std::string from the name, so name must not be null.
    auto it = known.find(name);
    if (it == known.end()) return false;
    *out = it->second;
    return true;
  }
  // Adding a name again replaces its definition.
  void Add(const char* name) {
    UIMovieDefinition d;
    d.name = name;
    // Movies of their own size publish their texture, which their bindings
    // wait for.
    d.flags = UIMovieDefinition::kOwnSize;
    known[name] = d;
  }
  std::map<std::string, UIMovieDefinition> known;
};

// A value as text: texts quoted, objects as {name: value, ...} in field
// order, arrays as [a, b].
inline std::string DescribeValue(const UIValueRef& v) {
  if (!v) return "null";
  switch (v->Type()) {
    case kUIValueString:
      return "\"" + std::string(v->AsStringA().Text()) + "\"";
    case kUIValueInt:
      return std::to_string(v->AsInt());
    case kUIValueUInt:
      // The suffix keeps signed and unsigned apart, so a test notices when 7 is sent as the wrong
      // one of the two: "7" against "7u".
      return std::to_string(v->AsUInt()) + "u";
    case kUIValueBool:
      return v->AsBool() ? "true" : "false";
    case kUIValueFloat:
    case kUIValueNumber: {
      std::ostringstream out;
      // Default stream formatting: six significant digits and no trailing zeros, so 2.0 reads "2"
      // and looks like an integer here.
      out << v->AsDouble();
      return out.str();
    }
    case kUIValueArrayType: {
      const auto* list = dynamic_cast<const UIValueArray*>(v.Get());
      std::string out = "[";
      // A value that says it is an array but is not a UIValueArray reads "[]"; the null test in
      // the loop condition covers that.
      for (uint32_t i = 0; list != nullptr && i < list->Count(); ++i)
        out += (i ? ", " : "") + DescribeValue(list->At(i));
      return out + "]";
    }
    case kUIValueObjectType: {
      std::string out = "{";
      // Fields are read by index and not by name, so the text also fixes their order. A value of
      // another class reads "{}".
      if (const auto* data = dynamic_cast<const UIDataObject*>(v.Get())) {
        for (uint32_t i = 0; i < data->FieldCount(); ++i) {
          out += std::string(i ? ", " : "") + data->FieldName(i) + ": " + DescribeValue(data->FieldValue(i));
        }
      }
      return out + "}";
    }
    default:
      return "undefined";
  }
}

// Calls as "Movie.Method(arg,...)", in arrival order; with `trees` set,
// also as "Movie.Method(value, ...)" with whole value trees.
struct CallLog {
  // Guards calls, treeCalls and the reading of trees: movies deliver from jobs on worker threads
  // while the test thread takes the results.
  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<std::string> treeCalls;
  bool trees = false;
  // The methods that movies claim to have. HasMember reads this set without the lock, so it has to
  // be filled before movies run.
  std::set<std::string> members;
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    // The swap leaves the log empty, so the next Take gives just what arrived since. treeCalls is
    // left alone and needs TakeTrees.
    out.swap(calls);
    return out;
  }
  std::vector<std::string> TakeTrees() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    out.swap(treeCalls);
    return out;
  }
};

// Stands where a movie's script would be: it accepts calls at once and writes them into a log that
// it shares with the other movies.
class ReadyBridge final : public UICommunicationBridge {
 public:
  // Texts as they are, flags as true or false, numbers in decimal.
  static std::string Text(const UIValueRef& v) {
    if (!v) return "null";
    switch (v->Type()) {
      case kUIValueBool:
        return v->AsBool() ? "true" : "false";
      case kUIValueInt:
        return std::to_string(v->AsInt());
      case kUIValueUInt:
        return std::to_string(v->AsUInt());
      case kUIValueFloat:
      case kUIValueNumber: {
        char text[32];
        // At most six significant digits, so 0.25 reads "0.25" and 1234567 reads "1.23457e+06".
        std::snprintf(text, sizeof text, "%g", v->AsDouble());
        return text;
      }
      default:
        return v->AsStringA().Text();
    }
  }
  // The log is borrowed and must outlive the bridge; in the fixture it belongs to the loader
  // member.
  ReadyBridge(std::string movie, CallLog* log) : movie_(std::move(movie)), log_(log) {}
  bool IsReadyForInvokes() const override { return true; }
  bool HasMember(const oSymbol& name) const override { return log_->members.count(name.Text()) != 0; }
  // SetTitle with the text Hi and the flag true, sent to Screen, is logged as
  // "Screen.SetTitle(Hi,true)". Null arguments give empty brackets.
  void Deliver(const oSymbol& name, const UIValueArray* arguments) override {
    std::string call = movie_ + "." + name.Text() + "(";
    for (uint32_t i = 0; arguments != nullptr && i < arguments->Count(); ++i) {
      call += std::string(i ? "," : "") + Text(arguments->At(i));
    }
    // Held to the end of the function, so the two forms of one call enter their lists together and
    // both lists keep the same order.
    std::lock_guard<std::mutex> hold(log_->lock);
    log_->calls.push_back(call + ")");
    if (!log_->trees) return;
    std::string tree = movie_ + "." + name.Text() + "(";
    for (uint32_t i = 0; arguments != nullptr && i < arguments->Count(); ++i) {
      tree += (i ? ", " : "") + DescribeValue(arguments->At(i));
    }
    log_->treeCalls.push_back(tree + ")");
  }

 private:
  std::string movie_;
  CallLog* log_;
};

// Makes a movie with no content for whatever definition is asked for, which is enough for the
// services to run and invoke methods on it.
struct Loader final : IUIMovieLoader {
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    sui::MovieData data;
    data.width = data.height = 16;
    auto* def = new sui::MovieDef(std::move(data), target->Definition().name + ".suim", sui::LoaderStates{});
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // Gives up the reference that came with new; from here on the definition lives by what the
    // view holds.
    def->Release();
    *bridge = std::make_unique<ReadyBridge>(target->Definition().name, &log);
    // A view that could not be made is reported as a failed load, though the bridge has been set
    // by then.
    return *view != nullptr;
  }
  // One log for all movies of this loader; the movie name in front of each call tells them apart.
  CallLog log;
};

// Brings up the kit, the value pool and the job system for one test. The services themselves are
// made by MakeUi, so a test can first add definitions or set movieLoader.
class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the kit starts and removed after it has shut down, so the recorder sees the
    // whole life of the kit.
    sui::Install(&recorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    ASSERT_TRUE(JobSystem::Init(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    // The movies that the services can find. A test that needs another one adds it before MakeUi.
    for (const char* name : {"MouseCursor", "LoadingSpinner", "MenuBackground", "Screen"}) definitions.Add(name);
    loader.log.members = {"ShowText", "HideText", "SetTitle"};
  }
  void TearDown() override {
    // The services go first: they hold movies and values, and the checks below expect both to be
    // gone while the pool and the kit still exist.
    ui.reset();
    JobSystem::Shutdown();
    // Counted after the jobs have stopped, when no worker can still hold a value, and before the
    // pool is destroyed.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }
  // The assertion returns from MakeUi only, so after a failed setup the test body still goes on.
  void MakeUi(std::vector<std::string> startup = {}) {
    ui = std::make_unique<UserInterfaceServices>();
    ui->SetDisplayToken(1);
    ASSERT_TRUE(ui->Setup(&definitions, nullptr, 1280, 720, startup, movieLoader != nullptr ? movieLoader : &loader));
  }
  // One frame, then the movies' calls of that frame (the advance jobs run
  // the queued invokes; the next frame's Update waits for them).
  std::vector<std::string> Frame() {
    ui->Frame(1 / 60.0f);
    // Without this wait the calls of this frame could still be on their way when the log is taken,
    // and would turn up in a later frame.
    ui->Host()->Manager()->WaitForJobs();
    return loader.log.Take();
  }

  sui::Recorder recorder;
  KitAllocator allocator;
  Definitions definitions;
  Loader loader;
  // Another loader (the kit's movies) in place of the recording one.
  IUIMovieLoader* movieLoader = nullptr;
  // Declared last, so that even without TearDown it would be destroyed before the loader, the
  // definitions and the allocator it uses.
  std::unique_ptr<UserInterfaceServices> ui;
};

}  // namespace frontend_test
