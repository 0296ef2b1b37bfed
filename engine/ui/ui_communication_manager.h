// The CommunicationManager companion of a movie: the handler of the movie's
// native functions and the bridge through which game code's calls reach the
// script. The movie asks for the native object (index 27) once and from then
// on calls its functions by name; every function is bound to this handler
// with its index as the user word. Script listeners registered under a
// message name ("AddListener") receive the game's invokes of that name and
// the movie's own "HandleMessage" calls.
//
// Natives handled here: 0 "HandleMessage", 1 "SetReadyForInvokes",
// 2 "AddListener", 3 "RemoveListener", 4 "SendEventToGame", 5 "PlaySound",
// 6 "PlayNarration", 7 "Translate", 8 "Assert", 9 "Break" (no effect),
// 10 "LocaliseNumber", 11 "GetDatabaseItemData" (ui_item_data.h),
// 12 "LoadImage", 13 "LoadMovie" and 14 "Unload" (ui_image_requests.h),
// 15 "DoesIconDataResourceExist", 16 "CloseMovie", 17 "GetData",
// 18 "DoAction", 19 "UIOpened", 20 "UIClosed", 21 "CapturingButtons",
// 22 "CapturingMouse", 23 "OptionsFlag", 24 "SetGenericParam",
// 25 "GetGenericParam", 26 "GetMappedFontName", 27 (the installer).
//
// Threads: natives and Deliver run on the thread that advances the movie;
// HasMember may be asked from the game thread (the listener table has its
// own lock, never held while script runs).
// Bad input: arguments are read by position, a missing one reads as
// undefined; indices outside 0-27 do nothing; "HandleMessage" reaching
// itself through its listeners stops at depth 32 (reported once).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ui/ui_image_requests.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_name_poller.h"
#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_value.h"
#include "src/core/text/symbol.h"

class UICommunicationManager final : public UICommunicationBridge {
 public:
  static constexpr uint32_t kNativeCount = 27;  // the installer is index 27
  static constexpr uint32_t kMaxMessageDepth = 32;
  // The room a delivery's argument list starts with.
  static constexpr size_t kFirstArgumentRoom = 20;
  // Member names of the native object, by index.
  static const char* NativeName(uint32_t index);

  explicit UICommunicationManager(UIMovieInterface* target);
  ~UICommunicationManager() override;

  bool IsReadyForInvokes() const override { return ready_.load(); }
  bool HasMember(const oSymbol& name) const override;
  void Deliver(const oSymbol& name, const UIValueArray* arguments) override;

  static constexpr const char* kPackage = "core.managers";
  static constexpr const char* kClass = "CommunicationManager";
  // Binds the script's counterpart: the movie's factory
  // "core.managers.CommunicationManagerFactory" has its instance's
  // "getCommunicationManagerObject" replaced by the installer (index 27),
  // so the script's call of it answers the native object. False while the
  // movie has no such factory or method (the caller tries again later).
  bool Initialise(sui::Movie* movie);
  bool Bind(sui::Movie* movie) override { return Initialise(movie); }
  // The companion's advance: its name poller (names are ready when the
  // manager's named resources have them).
  void Advance(float seconds) override { poller_.Advance(seconds); }
  UINamePoller& NamePoller() { return poller_; }
  // The images the movie asked for with "LoadImage".
  UIImageRequestList& ImageRequests() { return images_; }

  // A native call: index `index` with the kit's parameters.
  void DispatchNativeCall(uint32_t index, const sui::CallParams& params);
  // A new object carrying the natives (what index 27 answers).
  void InstallNativeInterface(sui::Movie* movie, sui::Value* out);

  // The name of the message being delivered (empty when none).
  oSymbol CurrentMessage() const;
  size_t ListenerCount(const char* name) const;
  uint32_t DepthReports() const { return depthReports_.load(); }

 private:
  // The kit's function handler: forwards to DispatchNativeCall.
  class Natives final : public sui::FunctionHandler {
   public:
    explicit Natives(UICommunicationManager* owner) : owner_(owner) {}
    void Call(const sui::CallParams& params) override;
    UICommunicationManager* owner_;
  };
  static const sui::Value& Arg(const sui::CallParams& params, uint32_t index);
  // The value into the call's result slot, a text as a string of the
  // movie's own.
  static void SetResult(const sui::CallParams& params, const UIValueRef& value);
  void HandleMessage(const sui::CallParams& params);
  void CallListeners(const oSymbol& name, const sui::Value* args, uint32_t count);
  // A name's functions, shared: a registration replaces the list, so a
  // delivery walks the list it took while the script registers.
  using FunctionList = std::shared_ptr<const std::vector<sui::Value>>;
  FunctionList ListenersOf(const oSymbol& name) const;

  UIMovieInterface* target_;
  Natives* natives_;
  mutable std::mutex lock_;
  std::map<uint16_t, std::pair<oSymbol, FunctionList>> listeners_;
  // The kit values of a delivery's arguments, kept from call to call (room
  // for 20 at first, growing to fit); a delivery made while one runs uses
  // a list of its own.
  std::vector<sui::Value> arguments_;
  bool argumentsInUse_ = false;
  oSymbol current_;
  UIValueRef lastTranslation_;  // the last "Translate" result, kept until the next
  std::atomic<bool> ready_{false};
  uint32_t depth_ = 0;
  std::atomic<uint32_t> depthReports_{0};
  UINamePoller poller_;
  UIImageRequestList images_;
};
