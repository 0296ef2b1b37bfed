/*
 * Holds the values of one control scheme and gives access to them by semantic name, option name or
 * kind number. StorageOf sorts a kind into a storage class, and TextField, FloatField and
 * BoolField turn it into a pointer to the member, or null; getters, setters, reset and comparison
 * build on these. A kind therefore has to sit in the same class in StorageOf, in its field switch
 * and, if it can be looked up by name, in its name table.
 */
#include "engine/input/control_scheme_settings.h"

#include <strings.h>
#include <cstring>

namespace {

// GetTextByKind returns a reference, so its fallback needs a string that outlives the call.
const oStringA& EmptyText() {
  static const oStringA empty;
  return empty;
}

struct NamedKind {
  const char* name;
  uint32_t kind;
};
// These tables serve the lookups by name only. Kinds left out of them, such as 13 or 22, can still
// be read and written by kind.
constexpr NamedKind kTextNames[] = {
    {"MouseXMode", 2},    {"MouseYMode", 3},   {"YawToRollMode", 14},        {"ThrottleRange", 15},
    {"HeadlookMode", 18}, {"UIFocusMode", 20}, {"YawToRollMode_Landing", 21}};
constexpr NamedKind kFloatNames[] = {
    {"MouseSensitivity", 11}, {"MouseDeadzone", 12}, {"ThrottleIncrement", 16}, {"YawToRollSensitivity", 23}};
constexpr NamedKind kBoolNames[] = {{"HeadlookDefault", 19}, {"MouseXDecay", 4}, {"MouseYDecay", 5}};

// Searches in order with an exact, case-sensitive compare. A null or unknown name gives kUnused,
// which none of the field switches knows, so the getters fall back to their neutral value:
// GetFloat("mousedeadzone") gives 0.0, not 0.05.
template <size_t N>
uint32_t KindOfName(const NamedKind (&table)[N], const char* name) {
  if (name == nullptr) return SchemeKind::kUnused;
  for (const NamedKind& entry : table) {
    if (std::strcmp(entry.name, name) == 0) return entry.kind;
  }
  return SchemeKind::kUnused;
}

// Used by ResetSemantic alone. A newly constructed record starts with empty texts, so it holds
// these names only after a reset or an explicit set.
const char* DefaultText(uint32_t kind) {
  switch (kind) {
    case SchemeKind::kYawToRollMode:
      return "Bindings_YawIntoRollTime";
    case SchemeKind::kHeadlookMode:
      return "Bindings_HeadlookModeDirect";
    case SchemeKind::kUIFocusMode:
      return "Bindings_FocusModeHold";
    default:
      return "";
  }
}

// Has to match the member initializers in the header, or a reset record and a new one would
// compare unequal. Kind 16 takes its 0.0 from the default branch.
float DefaultFloat(uint32_t kind) {
  switch (kind) {
    case SchemeKind::kMouseDecayRate:
      return 4.0f;
    case SchemeKind::kMouseRelativeRate:
      return 0.5f;
    case SchemeKind::kMouseSensitivity:
      return 1.0f;
    case SchemeKind::kMouseDeadzone:
      return 0.05f;
    case SchemeKind::kMouseResponseExponent:
      return 1.0f;
    case SchemeKind::kYawToRollSensitivity:
      return 0.4f;
    default:
      return 0.0f;
  }
}

bool DefaultBool(uint32_t kind) {
  switch (kind) {
    case SchemeKind::kMouseXDecay:
    case SchemeKind::kMouseYDecay:
    case SchemeKind::kMouseRelativeAllowed:
    case SchemeKind::kBoolOption22:
      return true;
    default:
      return false;
  }
}

// Maps compared entry by entry: the same count, and every entry of one
// found in the other with an equal value.
template <class Map, class Equal>
bool SameEntries(const Map& a, const Map& b, Equal equal) {
  // With equal counts and unique keys, finding each entry of a in b is enough; without the count,
  // extra entries in b would go unnoticed.
  if (a.Count() != b.Count()) return false;
  for (const auto* node = a.First(); node != nullptr; node = a.Next(node)) {
    const auto* match = b.Find(node->key);
    if (match == nullptr || !equal(node->value, match->value)) return false;
  }
  return true;
}

}  // namespace

namespace SchemeKind {

// Kind 17 and numbers above 23 give kNone, so ResetSemantic and the comparison pass over them. A
// kind classed here as text, float or bool must have a case in the matching field switch, because
// ResetSemantic dereferences that pointer unchecked.
Storage StorageOf(uint32_t kind) {
  switch (kind) {
    case kButton:
      return Storage::kButton;
    case kAxis:
      return Storage::kAxis;
    case kMouseXMode:
    case kMouseYMode:
    case kYawToRollMode:
    case kThrottleRange:
    case kHeadlookMode:
    case kUIFocusMode:
    case kYawToRollModeLanding:
      return Storage::kText;
    case kMouseXDecay:
    case kMouseYDecay:
    case kMouseShowStick:
    case kMouseRelativeAllowed:
    case kMouseRelativeInvertAllowed:
    case kHeadlookDefault:
    case kBoolOption22:
      return Storage::kBool;
    case kMouseDecayRate:
    case kMouseRelativeRate:
    case kMouseSensitivity:
    case kMouseDeadzone:
    case kMouseResponseExponent:
    case kThrottleIncrement:
    case kYawToRollSensitivity:
      return Storage::kFloat;
    default:
      return Storage::kNone;
  }
}

}  // namespace SchemeKind

// Has to ignore case just as Equal does: keys that compare equal must hash equally, or a lookup
// would search in the wrong place.
uint32_t SemanticNameTraits::Hash(const oStringA& key) { return HashStringNoCase(key.Text()); }

bool SemanticNameTraits::Equal(const oStringA& a, const oStringA& b) {
  return a.SharesBufferWith(b) || strcasecmp(a.Text(), b.Text()) == 0;
}

ControlSchemeSettings::ControlSchemeSettings(const ControlSchemeSettings& other) {
  buttons_.Assign(other.buttons_);
  axes_.Assign(other.axes_);
  CopyOptions(other);
}

ControlSchemeSettings& ControlSchemeSettings::operator=(const ControlSchemeSettings& other) {
  if (this == &other) return *this;
  buttons_.Assign(other.buttons_);
  axes_.Assign(other.axes_);
  CopyOptions(other);
  return *this;
}

// A member missing here would keep its old value after an assignment and its default after a copy
// construction, with nothing reporting it.
void ControlSchemeSettings::CopyOptions(const ControlSchemeSettings& o) {
  mouseXMode_ = o.mouseXMode_;
  mouseYMode_ = o.mouseYMode_;
  mouseXDecay_ = o.mouseXDecay_;
  mouseYDecay_ = o.mouseYDecay_;
  mouseDecayRate_ = o.mouseDecayRate_;
  mouseShowStick_ = o.mouseShowStick_;
  mouseRelativeAllowed_ = o.mouseRelativeAllowed_;
  mouseRelativeInvertAllowed_ = o.mouseRelativeInvertAllowed_;
  mouseRelativeRate_ = o.mouseRelativeRate_;
  mouseSensitivity_ = o.mouseSensitivity_;
  mouseDeadzone_ = o.mouseDeadzone_;
  mouseResponseExponent_ = o.mouseResponseExponent_;
  yawToRollMode_ = o.yawToRollMode_;
  throttleRange_ = o.throttleRange_;
  throttleIncrement_ = o.throttleIncrement_;
  headlookMode_ = o.headlookMode_;
  headlookDefault_ = o.headlookDefault_;
  uiFocusMode_ = o.uiFocusMode_;
  yawToRollModeLanding_ = o.yawToRollModeLanding_;
  option22_ = o.option22_;
  yawToRollSensitivity_ = o.yawToRollSensitivity_;
}

// The const overload in the header casts constness away to share this switch, so nothing may be
// modified in here.
oStringA* ControlSchemeSettings::TextField(uint32_t kind) {
  switch (kind) {
    case SchemeKind::kMouseXMode:
      return &mouseXMode_;
    case SchemeKind::kMouseYMode:
      return &mouseYMode_;
    case SchemeKind::kYawToRollMode:
      return &yawToRollMode_;
    case SchemeKind::kThrottleRange:
      return &throttleRange_;
    case SchemeKind::kHeadlookMode:
      return &headlookMode_;
    case SchemeKind::kUIFocusMode:
      return &uiFocusMode_;
    case SchemeKind::kYawToRollModeLanding:
      return &yawToRollModeLanding_;
    default:
      return nullptr;
  }
}

float* ControlSchemeSettings::FloatField(uint32_t kind) {
  switch (kind) {
    case SchemeKind::kMouseDecayRate:
      return &mouseDecayRate_;
    case SchemeKind::kMouseRelativeRate:
      return &mouseRelativeRate_;
    case SchemeKind::kMouseSensitivity:
      return &mouseSensitivity_;
    case SchemeKind::kMouseDeadzone:
      return &mouseDeadzone_;
    case SchemeKind::kMouseResponseExponent:
      return &mouseResponseExponent_;
    case SchemeKind::kThrottleIncrement:
      return &throttleIncrement_;
    case SchemeKind::kYawToRollSensitivity:
      return &yawToRollSensitivity_;
    default:
      return nullptr;
  }
}

bool* ControlSchemeSettings::BoolField(uint32_t kind) {
  switch (kind) {
    case SchemeKind::kMouseXDecay:
      return &mouseXDecay_;
    case SchemeKind::kMouseYDecay:
      return &mouseYDecay_;
    case SchemeKind::kMouseShowStick:
      return &mouseShowStick_;
    case SchemeKind::kMouseRelativeAllowed:
      return &mouseRelativeAllowed_;
    case SchemeKind::kMouseRelativeInvertAllowed:
      return &mouseRelativeInvertAllowed_;
    case SchemeKind::kHeadlookDefault:
      return &headlookDefault_;
    case SchemeKind::kBoolOption22:
      return &option22_;
    default:
      return nullptr;
  }
}

// The storage class picks the member and the kind picks the default. Kind 12 is kFloat, so
// mouseDeadzone_ becomes 0.05. Kind 0 stores an empty binding under the semantic's name, so the
// entry is overwritten and not erased.
void ControlSchemeSettings::ResetSemantic(const BindingSemantic& semantic) {
  const uint32_t kind = semantic.kind;
  switch (SchemeKind::StorageOf(kind)) {
    case SchemeKind::Storage::kButton:
      SetButton(oStringA(semantic.name), ButtonBinding());
      break;
    case SchemeKind::Storage::kAxis:
      SetAxis(oStringA(semantic.name), AxisBinding());
      break;
    case SchemeKind::Storage::kText:
      *TextField(kind) = oStringA(DefaultText(kind));
      break;
    case SchemeKind::Storage::kFloat:
      *FloatField(kind) = DefaultFloat(kind);
      break;
    case SchemeKind::Storage::kBool:
      *BoolField(kind) = DefaultBool(kind);
      break;
    case SchemeKind::Storage::kNone:
      break;
  }
}

bool ControlSchemeSettings::FindButton(const oStringA& name, ButtonBinding* out) const {
  const ButtonMap::Node* node = buttons_.Find(name);
  // out is overwritten on a miss too, so the caller is not left with a stale binding; pass null to
  // ask only whether the entry exists.
  if (out != nullptr) *out = node != nullptr ? node->value : ButtonBinding();
  return node != nullptr;
}

bool ControlSchemeSettings::FindAxis(const oStringA& name, AxisBinding* out) const {
  const AxisMap::Node* node = axes_.Find(name);
  if (out != nullptr) *out = node != nullptr ? node->value : AxisBinding();
  return node != nullptr;
}

void ControlSchemeSettings::SetButton(const oStringA& name, const ButtonBinding& binding) {
  if (ButtonMap::Node* node = buttons_.FindOrInsert(name)) node->value = binding;
}

void ControlSchemeSettings::SetAxis(const oStringA& name, const AxisBinding& binding) {
  if (AxisMap::Node* node = axes_.FindOrInsert(name)) node->value = binding;
}

const oStringA& ControlSchemeSettings::GetText(const char* name) const {
  // Two lookups are chained: "ThrottleRange" gives 15, and 15 gives throttleRange_. The name of a
  // float or bool option is not in this table and gives the empty text.
  return GetTextByKind(KindOfName(kTextNames, name));
}

float ControlSchemeSettings::GetFloat(const char* name) const { return GetFloatByKind(KindOfName(kFloatNames, name)); }

bool ControlSchemeSettings::GetBool(const char* name) const { return GetBoolByKind(KindOfName(kBoolNames, name)); }

const oStringA& ControlSchemeSettings::GetTextByKind(uint32_t kind) const {
  const oStringA* field = TextField(kind);
  return field != nullptr ? *field : EmptyText();
}

float ControlSchemeSettings::GetFloatByKind(uint32_t kind) const {
  const float* field = FloatField(kind);
  return field != nullptr ? *field : 0.0f;
}

bool ControlSchemeSettings::GetBoolByKind(uint32_t kind) const {
  const bool* field = BoolField(kind);
  return field != nullptr && *field;
}

void ControlSchemeSettings::SetTextByKind(uint32_t kind, const oStringA& value) {
  if (oStringA* field = TextField(kind)) *field = value;
}

void ControlSchemeSettings::SetFloatByKind(uint32_t kind, float value) {
  if (float* field = FloatField(kind)) *field = value;
}

void ControlSchemeSettings::SetBoolByKind(uint32_t kind, bool value) {
  if (bool* field = BoolField(kind)) *field = value;
}

// Equality is by content. The order of insertion into the maps plays no part, but a name with an
// empty binding differs from a missing name, since the entry counts differ.
bool operator==(const ControlSchemeSettings& a, const ControlSchemeSettings& b) {
  const bool buttons = SameEntries(a.buttons_, b.buttons_, [](const ButtonBinding& x, const ButtonBinding& y) {
    return x.primary == y.primary && x.secondary == y.secondary && x.toggleOn == y.toggleOn;
  });
  const bool axes = SameEntries(a.axes_, b.axes_, [](const AxisBinding& x, const AxisBinding& y) {
    return x.code == y.code && x.inverted == y.inverted && x.deadzone == y.deadzone;
  });
  if (!buttons || !axes) return false;
  // Starts at 2 because kinds 0 and 1 live in the maps compared above; 17 falls to the default
  // branch.
  for (uint32_t kind = 2; kind <= SchemeKind::kLastKind; ++kind) {
    switch (SchemeKind::StorageOf(kind)) {
      case SchemeKind::Storage::kText:
        if (!oStringA::Equals(a.GetTextByKind(kind), b.GetTextByKind(kind))) return false;
        break;
      case SchemeKind::Storage::kFloat:
        // The compare is exact: a value that changed by rounding counts as different, and NaN
        // differs even from itself.
        if (a.GetFloatByKind(kind) != b.GetFloatByKind(kind)) return false;
        break;
      case SchemeKind::Storage::kBool:
        if (a.GetBoolByKind(kind) != b.GetBoolByKind(kind)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}
