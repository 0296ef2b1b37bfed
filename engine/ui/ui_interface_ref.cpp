/*
 * Forwards formatter requests to the manager's number formatter, packs script arguments for a
 * movie and ties a named interface to the lifetime of a reference. Proxy calls with values pass
 * through Send, which builds the argument array and hands it to the interface. Without a formatter
 * or target the calls do nothing or answer false.
 */
#include "engine/ui/ui_interface_ref.h"

#include <atomic>

#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_number_formatter.h"

void IUserInterface::RemoveImageResolver(IUIImageResolver* resolver) {
  ScaleformManager* manager = Manager();
  UINumberFormatter* formatter = manager != nullptr ? manager->Formatter() : nullptr;
  if (formatter != nullptr && resolver != nullptr) formatter->UnregisterImageResolver(resolver);
}

void IUserInterface::RemoveTextFormatter(const oStringW& name) {
  ScaleformManager* manager = Manager();
  UINumberFormatter* formatter = manager != nullptr ? manager->Formatter() : nullptr;
  if (formatter != nullptr) formatter->RemoveTextFormatter(name);
}

UINumberFormatter* IUserInterface::GetNumberFormatter() {
  ScaleformManager* manager = Manager();
  return manager != nullptr ? manager->Formatter() : nullptr;
}

void IUserInterface::SetFormatterValue(int32_t value, const oSymbol& name) {
  if (UINumberFormatter* formatter = GetNumberFormatter()) formatter->SetSetting(value, name);
}

void IUserInterface::ResetFormatter() {
  if (UINumberFormatter* formatter = GetNumberFormatter()) formatter->ResetSettings();
}

void IUserInterface::SetTextMapEntry(const oStringA& text, int32_t value) {
  if (UINumberFormatter* formatter = GetNumberFormatter()) formatter->SetTextMapEntry(text, value);
}

void IUserInterface::RemoveTextMapEntry(const oStringA& text) {
  if (UINumberFormatter* formatter = GetNumberFormatter()) formatter->RemoveTextMapEntry(text);
}

uint32_t UIMovieProxy::NextTypeId() {
  // Shared by all proxy classes and atomic, so concurrent callers get different ids. The increment
  // comes first: the first id is 1, the second 2.
  static std::atomic<uint32_t> counter{0};
  return ++counter;
}

// The pointers refer to the callers' values, which need to live only until this call returns, as
// each is appended before the invoke. False can mean no target, no array or a refusal by the
// interface.
bool UIMovieProxy::Send(const char* method, std::initializer_list<const UIValueRef*> values) {
  if (target_ == nullptr) return false;
  UIRef<UIValueArray> array = UIValueArray::Create(static_cast<uint32_t>(values.size()));
  if (!array) return false;
  for (const UIValueRef* value : values) array->Append(*value);
  return target_->Invoke(method, std::move(array));
}

bool UIMovieProxy::Invoke(const char* method, const UIValueRef& value) { return Send(method, {&value}); }

bool UIMovieProxy::Invoke2(const char* method, const UIValueRef& a, const UIValueRef& b) {
  return Send(method, {&a, &b});
}

bool UIMovieProxy::Invoke3(const char* method, const UIValueRef& a, const UIValueRef& b, const UIValueRef& c) {
  return Send(method, {&a, &b, &c});
}

bool UIMovieProxy::Invoke5(const char* method, const UIValueRef& a, const UIValueRef& b, const UIValueRef& c,
                           const UIValueRef& d, const UIValueRef& e) {
  return Send(method, {&a, &b, &c, &d, &e});
}

// Passes null in place of an argument array, so it bypasses Send and needs its own target check.
bool UIMovieProxy::Show() { return target_ != nullptr && target_->Invoke("Show", nullptr); }

bool UIMovieProxy::Hide() { return target_ != nullptr && target_->Invoke("Hide", nullptr); }

bool UIMovieProxy::RemoveIndicatorsList(const std::vector<int32_t>& ids) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(ids.size()));
  if (!list) return false;
  for (const int32_t id : ids) {
    // An id of -1 is skipped, since the cast would turn it into 4294967295. The ids 4, -1, 7 give
    // the list 4, 7.
    if (id != -1) list->Append(UIValue::MakeUInt(static_cast<uint32_t>(id)));
  }
  // Invoke wraps the list once more, so the script method gets one argument, the whole list, even
  // when it is empty.
  return Invoke("RemoveIndicatorsList", UIValueRef(std::move(list)));
}

UIInterfaceRef::UIInterfaceRef(IUserInterface* owner, const char* name) : owner_(owner), name_(oStringA(name)) {
  if (owner_ != nullptr) interface_ = owner_->AcquireInterface(name);
}

UIInterfaceRef::~UIInterfaceRef() {
  // Proxies hold the interface as a plain pointer, so they go before the name is released.
  proxies_.clear();
  // A failed acquire left the interface null and is not released, which keeps the owner's count
  // per name balanced.
  if (owner_ != nullptr && interface_ != nullptr) owner_->ReleaseInterface(name_.Text());
}

bool UIInterfaceRef::IsReady() const { return interface_ != nullptr && interface_->IsReadyForInvokes(); }

bool UIInterfaceRef::Open() {
  // Both marks are set even when there is no interface or it refuses, so IsOpen reports what was
  // asked for, not the movie's state. Close clears only the first mark.
  open_ = true;
  openedOnce_ = true;
  return interface_ != nullptr && interface_->Open();
}

void UIInterfaceRef::Close() {
  open_ = false;
  if (interface_ != nullptr) interface_->Close();
}

bool UIInterfaceRef::AreMembersReady(const char* const* names) const {
  if (names == nullptr) return true;
  for (; *names != nullptr; ++names) {
    // The interface is tested per name, so an empty list passes even without one; GetProxy
    // therefore checks the interface itself.
    if (interface_ == nullptr || !interface_->HasMember(oSymbol(oStringA(*names)))) return false;
  }
  return true;
}
