#include "engine/objects/readiness_reporter.h"

#include <cstdarg>

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"

bool ReadinessReporter::AddReason(const oStringA& reason) {
  if (!collecting_) return false;
  if (!text_.IsEmpty()) text_.AppendCString("\n---\n");
  text_.Append(reason);
  return false;
}

bool ReadinessReporter::AddReasonText(const char* reason) {
  if (!collecting_) return false;
  return AddReason(oStringA(reason));
}

bool ReadinessReporter::AppendFormat(const char* format, ...) {
  if (!collecting_) return false;
  va_list arguments;
  va_start(arguments, format);
  oStringA reason = oStringA::FromFormatV(format, arguments);
  va_end(arguments);
  return AddReason(reason);
}

bool ReadinessReporter::AppendFormatted(const char* format, ...) {
  if (!collecting_) return false;
  va_list arguments;
  va_start(arguments, format);
  oStringA reason = oStringA::FromFormatV(format, arguments);
  va_end(arguments);
  return AddReason(reason);
}

bool ReadinessReporter::AddStillReferenced() {
  return AddReasonText("This object is still referenced by some other part of code.");
}

bool ReadinessReporter::AppendContainerWait(const char* name, uint32_t count) {
  if (!collecting_) return false;
  return AddReason(
      oStringA::FromFormat("Waiting for container '%s' with %u element%s", name, count, count == 1 ? "." : "s."));
}

bool ReadinessReporter::AppendServiceWait(const GameObjectHandle& handle) {
  if (!collecting_) return false;
  const GameObject* object = GameObject::FromHandle(handle);
  return AddReason(oStringA("Waiting for object ") + (object != nullptr ? object->Name() : handle.GetName()));
}

bool ReadinessReporter::AppendItemDataWait(const char* description, const char* name) {
  if (!collecting_) return false;
  return AddReason(oStringA::FromFormat("Waiting for ItemData %s (%s)", description, name));
}

oStringA Reason::InterfaceOnObject(const char* interfaceName, const char* objectName) {
  return oStringA::FromFormat("Waiting for interface %s on game object %s", interfaceName, objectName);
}

oStringA Reason::InterfaceNotBound(const char* interfaceName) {
  return oStringA::FromFormat("Waiting for interface %s that isn't bound", interfaceName);
}

bool Reason::WaitingForContainer(ReadinessReporter& reporter, uint32_t count, const char* name) {
  return reporter.AppendContainerWait(name, count);
}

const char* Reason::OneFrame() {
  return "Waiting for a single frame to give something else time to sort itself out, which probably indicates an "
         "opportunity to improve the code logic.";
}

oStringA Reason::PhaseMembers(uint32_t count, const char* phase) {
  return oStringA::FromFormat("Waiting for %u members of phase %s", count, phase);
}

const char* ReportText::ThreadName(uint32_t threadIndex) {
  static const char* const kNames[] = {"Main", "Render", "Worker", "Game", "System", "Other"};
  return threadIndex < 6 ? kNames[threadIndex] : "<unknown>";
}

bool ReportText::Append(ReadinessReporter& reporter, uint32_t threadIndex) {
  if (!reporter.IsCollecting()) return false;
  return reporter.AddReason(oStringA::FromFormat("Waiting to synchronise with thread: %s", ThreadName(threadIndex)));
}

bool ReportText::AppendNamed(ReadinessReporter& reporter, const char* interfaceName, const char* objectName) {
  if (!reporter.IsCollecting()) return false;
  return reporter.AddReason(objectName != nullptr ? Reason::InterfaceOnObject(interfaceName, objectName)
                                                  : Reason::InterfaceNotBound(interfaceName));
}
