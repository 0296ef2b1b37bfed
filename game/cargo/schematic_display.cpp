/*
 * Chooses the model and the two colours of a cockpit display and brings a chosen model in once its
 * data has loaded. Update lets the selection for the record's mode compare its subject with the
 * cached one, then runs the drawing pass. A changed subject replaces an element's request and sets
 * the dirty bits; the drawing pass takes the request over and clears an element's bit when nothing
 * is left to load. An empty request is how an element is blanked. Colours are written straight
 * into their two arrays, independently of the dirty bits.
 */
#include "game/cargo/schematic_display.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/objects/component_type.h"
#include "galaxy/model/system_address.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/system_body.h"
#include "game/cargo/cargo_arena.h"
#include "game/interfaces/authority_handoff.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/schematic_info.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"

namespace {

std::unique_ptr<ComponentType<SchematicDisplayComponent>> gDisplayType;

const UpdatePass<SchematicDisplayComponent, &SchematicDisplayComponent::slot_, float,
                 &SchematicDisplayComponent::Update>
    kSchematicPass;

// The body table (the body-table item's definition word 22), by byte
// offset: body colours at 4 and 16, model names at 28 to 64, the planet
// patterns at 68 with their count at 72.
constexpr uint32_t kTableBytes = 76;
constexpr uint32_t kTablePrimary = 4;
constexpr uint32_t kTableSecondary = 16;
constexpr uint32_t kTablePatterns = 68;
constexpr uint32_t kTablePatternCount = 72;
// A pattern entry starts with its five match bytes and holds the arena slot of the model name at
// byte 8; bytes 5 to 7 are not read.
constexpr uint32_t kPatternBytes = 12;
constexpr uint32_t kPatternName = 8;

// Copies the bytes, so the offset need not be aligned. The caller must have checked that four
// bytes are there.
uint32_t WordAt(const uint8_t* bytes, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, sizeof(value));
  return value;
}

// The table offset of the model name for a body that is not a planet; 0
// when the table names none for its kind.
uint32_t ModelNameOffset(const SystemBody& body) {
  switch (body.Kind()) {
    case kBodyStar: {
      // The cast relies on the kind just tested. Kinds outside 25 to 42 share the last name: 41
      // gives offset 36, while 24 and 43 both give 40.
      const int32_t value = static_cast<const StarBody&>(body).starKind;
      if (value >= 25 && value <= 39) return 28;
      if (value == 40) return 32;
      if (value == 41 || value == 42) return 36;
      return 40;
    }
    case kBodyRing:
      return 44;
    case kBodyBelt:
      return 48;
    case kBodyKind5:
      return 52;
    case kBodyPairCentre:
      return 56;
    case kBodyStation:
      return 60;
    case kBodyCluster:
      return 64;
    default:
      return 0;
  }
}

}  // namespace

// A wildcard counts only in its own position, and the class has none. Bytes {7, 21, 2, 15, 4}
// match any planet of class 7 with thickness 2; a 4 in the first attribute is an ordinary value
// there.
bool BodyClassPattern::Matches(int32_t bodyClass, const int32_t attributes[4]) const {
  if (static_cast<int32_t>(bytes[0]) != bodyClass) return false;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t want = bytes[i + 1];
    if (want != kWildcards[i] && static_cast<int32_t>(want) != attributes[i]) return false;
  }
  return true;
}

void SchematicDisplayComponent::RegisterFactory(uint32_t capacity) {
  // A repeated call keeps the existing pool and its capacity.
  if (gDisplayType != nullptr) return;
  gDisplayType = std::make_unique<ComponentType<SchematicDisplayComponent>>(kClassName, capacity, 1u, kClassKey);
}

void SchematicDisplayComponent::UnregisterFactory() { gDisplayType.reset(); }

SchematicDisplayComponent::SchematicDisplayComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

void SchematicDisplayComponent::OnAttached() {
  items_ = LookupInterface<IItemDatabase>();
  kilnstar_ = LookupInterface<IKilnstar>();
  SetElementCount(Mode() == 2 ? 3u : 1u);
}

SchematicDisplayComponent::~SchematicDisplayComponent() {
  // Covers destruction without a deactivation before it: the subscription refers to slot_, which
  // is a member of this object.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kSchematicPass);
}

bool SchematicDisplayComponent::ReadinessPhase1(ReadinessReporter&) {
  // Done once only, because setting the count again would throw away the elements and their
  // requests. The dirty bits come after it, since SetElementCount clears them.
  if (!elementsReady_) {
    const uint32_t count = Mode() == 2 ? 3u : 1u;
    if (elements_.Count() != count) SetElementCount(count);
    SetDirty();
    elementsReady_ = true;
  }
  for (const cargo::SchematicElement& element : elements_) {
    for (const SchematicModelRef* model : {&element.shown, &element.requested}) {
      // An element without data does not hold readiness up; only data that is referenced and still
      // loading does.
      if (!model->data.IsEmpty() && !model->data.IsLoaded()) return false;
    }
  }
  return true;
}

void SchematicDisplayComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kSchematicPass);
  // Keeps the destructor from unsubscribing a second time and lets the next activation subscribe
  // again.
  subscribed_ = false;
}

bool SchematicDisplayComponent::Update(float) {
  switch (Mode()) {
    case 1:
      SelectTargetSubject();
      break;
    case 2:
      SelectPadSubject(1);
      break;
    case 3:
      SelectPadSubject(0);
      break;
    default:
      break;
  }
  // Runs after the selection, so a request made in this frame is taken over in the same frame.
  DrawingPass();
  return false;
}

void SchematicDisplayComponent::DrawingPass() {
  // dirty_ has 32 bits, and shifting 1u by 32 or more is undefined.
  for (uint32_t e = 0; e < elements_.Count() && e < 32; ++e) {
    const uint32_t bit = 1u << e;
    if ((dirty_ & bit) == 0) continue;
    cargo::SchematicElement& element = elements_[e];
    if (element.hasRequest) {
      // Taken over even while the new data is still loading, so the previous model's reference is
      // dropped here. With hasRequest cleared, later frames go straight to the load test below.
      element.shown = element.requested;
      element.requested.Clear();
      element.hasRequest = false;
    }
    // The bit stays set, so the element is tried again in the next frame.
    if (!element.shown.data.IsEmpty() && !element.shown.data.IsLoaded()) continue;
    ++element.rebuilds;
    dirty_ &= ~bit;
  }
}

void SchematicDisplayComponent::OnActivated() {
  // A failed subscription leaves the flag false, and the next activation tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kSchematicPass) != nullptr;
  if (items_ == nullptr) items_ = LookupInterface<IItemDatabase>();
  if (items_ == nullptr) return;
  if (Mode() == 1) {
    defaultModel_.Clear();
    if (const char* name = ReadText(kDefaultModelNameOffset)) {
      defaultModel_.item = items_->FindItem(name);
      defaultModel_.data = defaultModel_.item.GetDataRef();
    }
  }
  // Emptied first, so that a record without a table name does not keep the table of an earlier
  // activation.
  bodyTable_.Reset();
  if (const char* name = ReadText(kBodyTableNameOffset)) bodyTable_ = items_->FindItem(name);
}

void SchematicDisplayComponent::SetElementCount(uint32_t count) {
  if (count > 32) count = 32;
  elements_.Free();
  for (uint32_t i = 0; i < count; ++i) elements_.Append(cargo::SchematicElement());
  // New elements start clean; a caller that wants them drawn must call SetDirty afterwards.
  dirty_ = 0;
}

uint32_t SchematicDisplayComponent::ReadU32(uint32_t offset) const {
  if (Data() == nullptr || DataBytes() < offset + 4) return 0;
  return WordAt(static_cast<const uint8_t*>(Data()), offset);
}

float SchematicDisplayComponent::ReadF32(uint32_t offset) const {
  // Reinterprets the stored bits. A field beyond the record's end comes back as word 0, which is
  // 0.0f.
  const uint32_t word = ReadU32(offset);
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

const char* SchematicDisplayComponent::ReadText(uint32_t offset) const {
  // Slot 0 stands for no name, which also covers a record too short to hold the field.
  const uint32_t slot = ReadU32(offset);
  return slot != 0 ? cargo_detail::ArenaText(slot) : nullptr;
}

void SchematicDisplayComponent::SetDirty() {
  const uint32_t count = elements_.Count();
  // Three elements give (1 << 3) - 1 = 7, bits 0 to 2. A count of 32 needs its own case because
  // the shift would be undefined.
  dirty_ = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
}

void SchematicDisplayComponent::SetColour(float* colour, const float* source, uint32_t components) const {
  const bool gamma =
      Data() != nullptr && DataBytes() > kGammaFlagOffset && static_cast<const uint8_t*>(Data())[kGammaFlagOffset] != 0;
  for (uint32_t i = 0; i < 4; ++i) {
    float c = i < components ? source[i] : 0.0f;
    // A four-float colour keeps its fourth component as it is.
    if (gamma && i < 3) {
      c = std::pow(c, 2.2f);
      // pow gives not a number for a negative base with this fractional exponent, so negative
      // components end as 0. A component of 0.5 becomes about 0.218 and is stored as about 2.18.
      if (std::isnan(c)) c = 0.0f;
    }
    colour[i] = c * 10.0f;
  }
}

// components may be at most 4, the size of source. Both loops fill the same entries, so nothing of
// the primary colour is left in the secondary one.
void SchematicDisplayComponent::SetColours(uint32_t primaryOffset, uint32_t secondaryOffset, uint32_t components) {
  float source[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < components; ++i) source[i] = ReadF32(primaryOffset + 4 * i);
  SetColour(primary_, source, components);
  for (uint32_t i = 0; i < components; ++i) source[i] = ReadF32(secondaryOffset + 4 * i);
  SetColour(secondary_, source, components);
}

void SchematicDisplayComponent::SelectPadSubject(uint32_t e) {
  const IDocking* docking = LookupInterface<IDocking>();
  const bool showPad = docking != nullptr && docking->GetPadDisplayMode() == 2;
  const ILaunchPad* pad = showPad ? docking->GetAssignedPad() : nullptr;
  if (pad == pad_ && showPad == padShown_) return;
  padShown_ = showPad;
  // Set again only once a rig has been found, since a recorded pad makes the early return above
  // skip it from then on.
  pad_ = nullptr;
  SetDirty();
  if (e >= elements_.Count()) return;
  cargo::SchematicElement& element = elements_[e];
  element.requested.Clear();
  // Set before the exits below, so that leaving early still blanks the element.
  element.hasRequest = true;
  if (!showPad) return;
  SetColours(kDockingPrimaryOffset, kDockingSecondaryOffset, 3);
  if (pad != nullptr) {
    // A pad without a rig yet leaves the element cleared and is tried
    // again next frame.
    if (const IKinematicRig* rig = pad->GetPadRig()) {
      pad_ = pad;
      element.requested.item = rig->GetItem();
      element.requested.data = element.requested.item.GetDataRef();
    }
    return;
  }
  element.requested = defaultModel_;
}

void SchematicDisplayComponent::SelectTargetSubject() {
  bool shown = true;
  // While the eject test answers true the display is blanked, whatever the subject is.
  if (const auto* cargo = LookupInterface<ICargoContainer>()) shown = !cargo->TestEjectModule();

  GameObjectHandle subject;
  if (const auto* combat = LookupInterface<IShipCombat>()) {
    const GameObjectHandle selected = combat->GetSelectedTarget();
    const GameObjectHandle tracked = combat->GetTrackedObject();
    // The tracked object is the default; the selected one replaces it only when the tracked object
    // is a ship whose record word is read successfully and is not 0.
    subject = tracked;
    if (selected != tracked && tracked.IsGoingLiveOrLater()) {
      if (const auto* ship = tracked.GetInterface<ISpaceShip>()) {
        uint32_t showParts = 0;
        if (ship->GetShipItem().ReadDefinitionWord(11, kShowPartsWord, &showParts) && showParts != 0) {
          subject = selected;
        }
      }
    }
  }

  const auto* navigation = LookupInterface<INavigationTargets>();
  const int32_t index = navigation != nullptr ? navigation->GetSelectedIndex() : -1;

  const IDocking* docking = LookupInterface<IDocking>();
  // The station stands in only when combat gave no live subject, so a target keeps precedence
  // inside a station.
  if (!subject.IsLive() && docking != nullptr && docking->IsInsideStation()) subject = docking->GetStation();

  // All three inputs must match the cache. A new navigation index alone therefore renews the
  // request, even while a live subject hides the navigation entry.
  const bool unchanged = subject == subject_ && shown == subjectShown_ && index == navigationIndex_;
  if (!unchanged && !elements_.IsEmpty()) {
    subjectShown_ = shown;
    subject_.Reset();
    SetDirty();
    SchematicModelRef& requested = elements_[0].requested;
    requested.Clear();
    elements_[0].hasRequest = true;
    const NavigationEntry* entry = navigation != nullptr ? navigation->GetSelectedEntry() : nullptr;
    const auto* location = LookupInterface<ILocation>();
    if (shown) {
      if (subject.IsLive()) {
        if (const auto* rig = subject.GetInterface<IKinematicRig>()) {
          requested.item = rig->GetItem();
          requested.data = requested.item.GetDataRef();
        }
        // Comes after the rig so that a name given here replaces the rig's item. An empty name
        // keeps that item and still passes the label on.
        if (const auto* info = subject.GetInterface<ISchematicInfo>()) {
          const oStringA label = info->GetLabel();
          const oStringA name = info->GetItemName();
          if (name.Length() != 0 && items_ != nullptr) {
            requested.item = items_->FindItemByName(name);
            requested.data = requested.item.GetDataRef();
          }
          requested.label = label;
        }
      } else if (entry != nullptr && location != nullptr && entry->systemAddress == location->GetSystemAddress()) {
        // A system that is not ready yet gives no body: the element stays
        // cleared until the subject changes.
        if (kilnstar_ != nullptr) {
          const SystemBodyRef body = kilnstar_->FindBody(BodyAddress(entry->bodyAddress));
          if (body) RequestBody(*body.Get(), &requested);
        }
      } else {
        // Also reached with a navigation entry selected, when it lies in another system or the
        // location is missing.
        requested = defaultModel_;
        SetColours(kNoSubjectPrimaryOffset, kNoSubjectSecondaryOffset, 3);
      }
    }
    // Not shown: the element stays cleared.
    subject_ = subject;
    navigationIndex_ = index;
  }

  // Contact colours every frame while the subject is a live contact.
  const auto* contacts = LookupInterface<ISensorContacts>();
  const RadarContactMap* map = contacts != nullptr ? contacts->GetContactMap() : nullptr;
  if (map == nullptr || !subject_.IsLive()) return;
  const auto* node = map->Find(subject_);
  if (node == nullptr) return;
  const int32_t category =
      static_cast<int32_t>(contacts->ClassifyContact(oVector4::Zero(), node->value, GameObjectHandle()));
  // Category 3 is row 3, with colours at 44 + 48 = 92 and 220 + 48 = 268. Categories -1 and 12
  // both use row 10, at 204 and 380; that last row ends at 396, where the table name begins.
  const uint32_t row = category >= 0 && category <= 9 ? static_cast<uint32_t>(category) : 10u;
  SetColours(kClassPrimaryOffset + 16 * row, kClassSecondaryOffset + 16 * row, 4);
}

void SchematicDisplayComponent::RequestBody(const SystemBody& body, SchematicModelRef* requested) {
  const uint8_t* table = nullptr;
  // The record length is in words, so 19 words are needed. With a shorter record the colours stay
  // as they were and only a planet gets a model, the default one.
  if (bodyTable_.GetDefinitionRecordWords(22) * 4 >= kTableBytes) {
    table = reinterpret_cast<const uint8_t*>(bodyTable_.GetDefinition22());
  }
  if (table != nullptr) {
    float source[3];
    for (uint32_t i = 0; i < 3; ++i) std::memcpy(&source[i], table + kTablePrimary + 4 * i, 4);
    SetColour(primary_, source, 3);
    for (uint32_t i = 0; i < 3; ++i) std::memcpy(&source[i], table + kTableSecondary + 4 * i, 4);
    SetColour(secondary_, source, 3);
  }
  if (body.Kind() == kBodyPlanet) {
    // The fallback for a planet that no pattern matches.
    requested->item = defaultModel_.item;
    if (table != nullptr) {
      const PlanetClassRecord& planet = static_cast<const PlanetBody&>(body).classRecord;
      const int32_t attributes[4] = {planet.atmosphereClass, planet.atmosphereThickness, planet.volcanismClass,
                                     planet.volcanismStrength};
      const uint32_t count = WordAt(table, kTablePatternCount);
      // The size is computed in 64 bits because a large count would wrap in 32: 400,000,000
      // entries take 4,800,000,000 bytes. A null result skips the loop.
      const auto* patterns =
          cargo_detail::ArenaRecord<uint8_t>(WordAt(table, kTablePatterns), uint64_t{count} * kPatternBytes);
      for (uint32_t i = 0; patterns != nullptr && i < count; ++i) {
        const uint8_t* entry = patterns + i * kPatternBytes;
        BodyClassPattern pattern;
        std::memcpy(pattern.bytes, entry, sizeof(pattern.bytes));
        // The first match ends the search, so the table's order sets the priority and a narrow
        // pattern must stand before a wider one.
        if (!pattern.Matches(planet.planetClass, attributes)) continue;
        const char* name = cargo_detail::ArenaText(WordAt(entry, kPatternName));
        if (items_ != nullptr) requested->item = items_->FindItem(name);
        break;
      }
    }
  } else if (const uint32_t offset = ModelNameOffset(body); offset != 0 && table != nullptr) {
    if (const char* name = cargo_detail::ArenaText(WordAt(table, offset)); name != nullptr && items_ != nullptr) {
      requested->item = items_->FindItem(name);
    }
  }
  // Taken last, so that the data belongs to the item finally chosen.
  requested->data = requested->item.GetDataRef();
}
