// ReadinessReporter: what a readiness phase tells its caller about why it is
// not ready. It is either collecting (reasons are appended to its text,
// "\n---\n" between two reasons) or not (appends do nothing). Every append
// answers false, so a phase can return its result: `return
// reporter.AddReasonText("...")`.
//
// Reason, ReportText and ReadinessResult hold the system's wait texts. A
// reporter belongs to the thread that polls with it.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class ComponentBase;
class GameObjectHandle;
struct ServiceRef;

class ReadinessReporter {
 public:
  explicit ReadinessReporter(bool collecting = false) : collecting_(collecting) {}

  bool IsCollecting() const { return collecting_; }
  void SetCollecting(bool collecting) { collecting_ = collecting; }
  const oStringA& Text() const { return text_; }
  void Clear() { text_ = oStringA(); }

  // Appends one reason (with the separator when text is there already).
  bool AddReason(const oStringA& reason);
  bool AddReasonText(const char* reason);
  bool AddReasonCString(const char* reason) { return AddReasonText(reason); }
  bool AppendFormat(const char* format, ...) O_PRINTF_FORMAT(2, 3);
  bool AppendFormatted(const char* format, ...) O_PRINTF_FORMAT(2, 3);
  // "This object is still referenced by some other part of code."
  bool AddStillReferenced();
  // "Waiting for container '%s' with %u element%s" ("." for one element,
  // "s." otherwise).
  bool AppendContainerWait(const char* name, uint32_t count);
  template <class Container>
  bool AppendArrayWait(const char* name, const Container& container) {
    return AppendContainerWait(name, static_cast<uint32_t>(container.size()));
  }
  template <class Container>
  bool AppendMapWait(const Container& container, const char* name) {
    return AppendContainerWait(name, static_cast<uint32_t>(container.size()));
  }
  template <class Container>
  bool AppendListWait(const char* name, const Container& container) {
    return AppendContainerWait(name, static_cast<uint32_t>(container.size()));
  }
  // "Waiting for object " + the object's name.
  bool AppendServiceWait(const GameObjectHandle& handle);
  // "Waiting for ItemData %s (%s)": the item data's description and name
  // are the item database's.
  bool AppendItemDataWait(const char* description, const char* name);
  // A UI movie's wait text is the UI's.
  bool AppendUiMovieWait(const oStringA& text) { return AddReason(text); }
  // The wait for interface id behind the waiter's service reference, as the
  // interface waits of interface_wait.h word it (the interface's registered
  // name; the object offering it when the reference resolved to one).
  bool AppendInterfaceWait(const ComponentBase& waiter, int32_t interfaceId, const ServiceRef& ref);
  // The named interface waits: the reference's test word (first: the id
  // word, second: the bound implementation) decides whether the interface
  // is named on the first game object that offers it, walking up from the
  // waiter's object or from its root; otherwise (or when no object offers
  // it) the interface "isn't bound".
  //   IKinematicRig4, IForwardLightingBuilder: second word, from the object;
  //   IItemDatabase, ILocationManager, RenderingServiceRef ("IRenderingService"):
  //     first word, from the root;
  //   RenderingInterface ("IRenderingService"): resolved with a second word,
  //     from the object.
  bool AppendIKinematicRigWait4(const ComponentBase& waiter, const ServiceRef& ref);
  bool AppendIItemDatabaseWait(const ComponentBase& waiter, const ServiceRef& ref);
  bool AppendILocationManagerWait(const ComponentBase& waiter, const ServiceRef& ref);
  bool AppendIForwardLightingBuilderWait(const ComponentBase& waiter, const ServiceRef& ref);
  bool AppendRenderingServiceRefWait(const ComponentBase& waiter, const ServiceRef& ref);
  bool AppendRenderingInterfaceWait(const ComponentBase& waiter, const ServiceRef& ref);

 private:
  bool collecting_;
  oStringA text_;
};

// The texts of the common reasons.
namespace Reason {
oStringA InterfaceOnObject(const char* interfaceName, const char* objectName);
oStringA InterfaceNotBound(const char* interfaceName);
bool WaitingForContainer(ReadinessReporter& reporter, uint32_t count, const char* name);
// "Waiting for a single frame to give something else time to sort itself
// out, which probably indicates an opportunity to improve the code logic."
const char* OneFrame();
// "Waiting for %u members of phase %s".
oStringA PhaseMembers(uint32_t count, const char* phase);
}  // namespace Reason

namespace ReportText {
// "Waiting to synchronise with thread: %s" with "Main", "Render",
// "Worker", "Game", "System", "Other" for 0-5, "<unknown>" beyond.
bool Append(ReadinessReporter& reporter, uint32_t threadIndex);
const char* ThreadName(uint32_t threadIndex);
// The interface wait with a fixed interface name.
bool AppendNamed(ReadinessReporter& reporter, const char* interfaceName, const char* objectName);
}  // namespace ReportText

// A verdict with its reason, handed to callers that ask for both.
struct ReadinessResult {
  bool ready = true;
  oStringA reason;
};
