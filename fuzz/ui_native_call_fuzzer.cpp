// libFuzzer target for a movie's native calls: each input is a list of
// calls {index byte, argument count, arguments of kinds chosen by the input
// (undefined, null, Boolean, int, Number, text, array, a script function)}
// made to one movie's CommunicationManager (whose data providers describe
// every named item), followed by the frame's
// delivery of events (through the message adapters of a handler table) and
// sounds, the input routing's update and an advance. Whatever the calls,
// nothing reads past its arguments, and the interface stays whole.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/ui_native_call_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_input_sources.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_item_data.h"
#include "engine/ui/ui_message_adapters.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_system.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

class Allocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

// A script function that does nothing.
class Quiet final : public sui::FunctionHandler {
 public:
  void Call(const sui::CallParams&) override {}
};

struct Audio final : IUIMovieAudio {
  void PostEvent(const oStringA&, const oStringA&) override {}
};

// Every text names an item with every figure set ("GetDatabaseItemData").
struct Items final : IUIDataProviders {
  bool ProvideData(const char*, UIMovieInterface*, const UIValueRef&, UIValueRef*) override { return false; }
  bool DescribeItem(const char* name, UIItemData* out) override {
    out->name = std::string("$") + name + "_name;";
    out->marketCategory = name;
    out->basePrice = 10;
    out->moduleSize = out->moduleClass = out->modulePowerConsumption = out->mass = 1;
    out->weaponMode = -1;
    return true;
  }
};

bool Start() {
  static Allocator allocator;
  FrameworkEarlySetUp();
  return oSymbolTable::Acquire() != nullptr && sui::System::Init(&allocator, sui::RootHeapDesc{}) &&
         UIValuePool::Create(128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  // The events' owner: one adapter of each argument shape.
  struct Screen final : UIInterfaceListener {
    Screen() {
      table.Register("Ping", &UIMessageAdapter::IntInt<Screen, &Screen::Two>);
      table.Register("SetTitle", &UIMessageAdapter::TextBool<Screen, &Screen::Text>);
      table.Register("select", &UIMessageAdapter::SaleList<Screen, &Screen::Sales>);
      table.Register("Close", &UIMessageAdapter::Float<Screen, &Screen::One>);
    }
    const UIHandlerTable* Handlers() const override { return &table; }
    void Two(int32_t a, int32_t b) { sum += a ^ b; }
    void Text(const oStringA& t, bool b) { sum += t.Length() + (b ? 1 : 0); }
    void Sales(const std::vector<UIMessageAdapter::Sale>& sales) { sum += static_cast<int64_t>(sales.size()); }
    void One(float f) { sum += f > 0 ? 1 : 0; }
    UIHandlerTable table;
    int64_t sum = 0;
  } screen;
  UIInputRouting routing;
  UIMovieDefinition definition;
  definition.name = "Fuzzed";
  definition.flags = UIMovieDefinition::kWantsNavigation;
  definition.sounds[19] = "ui_select";
  Audio audio;
  Items items;
  {
    UIMovieInterface target(1, &definition, 0, &audio);
    sui::MovieData movieData;
    movieData.width = movieData.height = 8;
    auto* def = new sui::MovieDef(std::move(movieData), "fuzzed.suim", sui::LoaderStates{});
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    if (view == nullptr) return 0;
    sui::Movie* movie = view->Movie();
    auto owned = std::make_unique<UICommunicationManager>(&target);
    UICommunicationManager* bridge = owned.get();
    target.Load(std::move(view), std::move(owned));
    target.SetInputRouting(&routing);
    target.SetDataProviders(&items);
    target.AttachListener(&screen);
    target.Open();
    auto* quiet = new Quiet();
    const char* const names[] = {"Ping", "SetTitle", "select", "Close", ""};
    for (int call = 0; call < 64 && in.remaining_bytes() > 0; ++call) {
      const uint32_t index = in.ConsumeIntegral<uint8_t>();
      const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 4);
      std::vector<sui::Value> args(count);
      for (sui::Value& arg : args) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
          case 0:
            break;
          case 1:
            arg = sui::Value::Null();
            break;
          case 2:
            arg = sui::Value(in.ConsumeBool());
            break;
          case 3:
            arg = sui::Value(in.ConsumeIntegral<int32_t>());
            break;
          case 4:
            arg = sui::Value(in.ConsumeFloatingPoint<double>());
            break;
          case 5:
            arg = sui::Value::MakeString(names[in.ConsumeIntegralInRange<int>(0, 4)]);
            break;
          case 6: {
            movie->CreateArray(&arg);
            const int n = in.ConsumeIntegralInRange<int>(0, 3);
            for (int i = 0; i < n; ++i) arg.PushBack(sui::Value(in.ConsumeIntegral<int32_t>()));
            break;
          }
          default:
            movie->CreateFunction(&arg, quiet);
            break;
        }
      }
      sui::Value result;
      sui::CallParams params{movie, sui::Value(), args.data(),
                             count, &result,      reinterpret_cast<void*>(uintptr_t{index})};
      bridge->DispatchNativeCall(index, params);
    }
    routing.Update(0.01f);
    target.DeliverGameEvents();
    target.EndFrame();
    target.Advance(0.01f);
    target.Advance(0.01f);
    quiet->Release();
    target.DetachListener(&screen);
    target.Unload();
    target.SetInputRouting(nullptr);
  }
  if (UIValuePool::LiveValues() != 0) std::abort();
  return 0;
}
