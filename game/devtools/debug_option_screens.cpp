/*
 * Drives two single-row option screens that turn a confirmed choice into generic parameters and a
 * state change. Each constructor decodes its activity data into a list, OnMovieOpened sends that
 * list to the movie, OnUintOptionChanged records the chosen index and OnSave checks it before
 * acting on it. The index is the only link between the movie and the list, so rows must be built
 * in list order. The location screen also starts loading the chosen place without waiting for it;
 * dbgCinematicActivity_SetStartingLocation later reads the parameter and makes the switch.
 */
#include "game/devtools/debug_option_screens.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_screen_proxy.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/devtools/debug_scene_activities.h"
#include "game/interfaces/location_manager.h"

AssetViewerActivity_OptionsScreen::AssetViewerActivity_OptionsScreen(IActivityOwner* owner, const uint32_t* block,
                                                                     uint32_t words)
    : OptionsScreen(owner, block, words),
      locations_(owner != nullptr ? owner->LookupInterface<ILocationManager>() : nullptr) {
  // A count of zero skips the error and leaves the list empty; the screen can still open, but
  // OnSave then refuses whatever is selected.
  const uint32_t count = Param(1);
  const uint32_t* table = DataTable<uint32_t>(Param(0), count);
  if (count > 0 && table == nullptr) {
    ObjectLogFormat(0, "%s: its %u prototype names lie outside its data", kClassName, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = DataText(table[i]);
    if (name == nullptr) {
      // Skipping closes the gap, so a choice counts the kept names and not the table entries: if
      // entry 1 of three is unreadable, choice 1 selects table entry 2.
      ObjectLogFormat(0, "%s: prototype name %u lies outside its data; left out", kClassName, i);
      continue;
    }
    names_.emplace_back(name);
  }
}

bool AssetViewerActivity_OptionsScreen::IsReadyToStart(ReadinessReporter& reporter) {
  if (locations_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(ILocationManager::kInterfaceName));
  oStringA report;
  // The report is requested only while reasons are being collected; otherwise it stays empty and
  // the fixed reason below is given.
  if (!locations_->IsLocationReady(0, nullptr, reporter.IsCollecting() ? &report : nullptr)) {
    if (report.IsEmpty()) return reporter.AddReasonText("Waiting for location slot 0");
    return reporter.AddReason(report);
  }
  return OptionsScreen::IsReadyToStart(reporter);
}

void AssetViewerActivity_OptionsScreen::OnMovieOpened() {
  OptionsScreen::OnMovieOpened();
  if (Proxy() == nullptr) return;
  // The row is sent with this same value, so the movie and OnSave agree even if the user changes
  // nothing. An earlier choice does not survive reopening.
  selected_ = 0;
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(names_.size()));
  if (list) {
    for (const oStringA& name : names_) {
      UIValueRef text;
      UIValue::MakeTextCopy(&text, name.Text());
      list->Append(text);
    }
  }
  UIRef<UIValueArray> rows = UIValueArray::Create(1);
  // Row id 0 is the id OnUintOptionChanged compares against, so the two must change together.
  if (rows) rows->Append(UIData::MakeOptionRow(0, kRowLabel, true, selected_, UIValueRef(list), ""));
  const UIValueRef data = OptionRows::OptionsListDialog(kTitle, UIValueRef(rows));
  if (data) Proxy()->Invoke("SetData", data);
  Proxy()->Show();
}

void AssetViewerActivity_OptionsScreen::OnUintOptionChanged(int32_t option, uint32_t value) {
  // The value is stored unchecked; OnSave does the range check.
  if (option == 0) selected_ = value;
}

void AssetViewerActivity_OptionsScreen::OnSave() {
  // This also catches the empty list, where the initial selection 0 is not below the size 0.
  if (selected_ >= names_.size()) {
    ObjectLogFormat(0, "%s: choice %u is outside its %u names; nothing is written", kClassName, selected_,
                    static_cast<uint32_t>(names_.size()));
    return;
  }
  // The parameter is written before the state change so that activities of the next state can find
  // it. Without a table or a text to write to, the state does not change either.
  oStringA* text = Params() != nullptr ? Params()->GetOrInsertText(kPrototypeParameter) : nullptr;
  if (text == nullptr) return;
  *text = names_[selected_];
  if (StateMachine() != nullptr) StateMachine()->GoToStateByName(kInspectionState);
}

void AssetViewerActivity_OptionsScreen::OnCancel() {
  if (StateMachine() != nullptr) StateMachine()->GoToStateByName(kDebugMenuState);
}

// --- dbgCinematicActivity_SetLocation ------------------------------------------

namespace {

template <class T>
T ReadAt(const uint8_t* bytes, uint32_t offset) {
  // Copying the bytes instead of casting the pointer means that the doubles in an entry need no
  // particular alignment. The caller must keep offset plus size within the entry.
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

UIValueRef TextList(const std::vector<oStringA>& names) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(names.size()));
  if (list) {
    for (const oStringA& name : names) {
      UIValueRef text;
      UIValue::MakeTextCopy(&text, name.Text());
      list->Append(text);
    }
  }
  return UIValueRef(list);
}

void WriteLocation(GenericParamTable& params, const char* name, const BodyFrameLocation& place) {
  const ParamValueRef value = params.GetOrCreate(name, BodyFrameLocationValue::TypeDescriptor());
  // The descriptor's address identifies the kind and must match before the static_cast below; a
  // value of another kind is left untouched.
  if (!value || &value->GetKind() != &BodyFrameLocationValue::TypeDescriptor()) return;
  static_cast<BodyFrameLocationValue*>(value.Get())->Value() = place;
}

}  // namespace

dbgCinematicActivity_SetLocation::dbgCinematicActivity_SetLocation(IActivityOwner* owner, const uint32_t* block,
                                                                   uint32_t words)
    : OptionsScreen(owner, block, words),
      regions_(owner != nullptr ? owner->LookupInterface<IGalacticRegion>() : nullptr),
      systems_(owner != nullptr ? owner->LookupInterface<IKilnstar>() : nullptr),
      locations_(owner != nullptr ? owner->LookupInterface<ILocationManager>() : nullptr),
      current_(owner != nullptr ? owner->LookupInterface<ILocationContainer>() : nullptr) {
  const uint32_t count = Param(1);
  // The size is computed in 64 bits because a 32-bit product could wrap and pass the bounds check:
  // 59652324 entries of 72 bytes would wrap to just 32 bytes.
  const auto* table =
      count > 0 ? static_cast<const uint8_t*>(DataRecord(Param(0), uint64_t{count} * kEntryBytes, 4)) : nullptr;
  if (count > 0 && table == nullptr) {
    ObjectLogFormat(0, "%s: its %u start entries lie outside its data", kClassName, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* at = table + uint64_t{i} * kEntryBytes;
    const char* name = DataText(ReadAt<uint32_t>(at, 0));
    const char* system = DataText(ReadAt<uint32_t>(at, 8));
    if (name == nullptr || system == nullptr) {
      ObjectLogFormat(0, "%s: start entry %u names texts outside its data; left out", kClassName, i);
      continue;
    }
    Entry entry;
    entry.name = oStringA(name);
    entry.system = oStringA(system);
    entry.body = ReadAt<uint32_t>(at, 12);
    // The last round (k = 2) reads position at 32 and rotation at 56, ending at 40 and 64, exactly
    // where rotation and time begin.
    for (uint32_t k = 0; k < 3; ++k) {
      entry.position[k] = ReadAt<double>(at, 16 + 8 * k);
      entry.rotation[k] = ReadAt<double>(at, 40 + 8 * k);
    }
    entry.time = ReadAt<float>(at, 64);
    entries_.push_back(std::move(entry));
  }
}

bool dbgCinematicActivity_SetLocation::IsReadyToStart(ReadinessReporter& reporter) {
  // A missing region service does not hold the screen back; BodyAddressOf then works with a
  // default system address.
  if (regions_ != nullptr && !regions_->IsNamingReady()) {
    return reporter.AppendFormat("%s: waiting for the galaxy's system names", kClassName);
  }
  return OptionsScreen::IsReadyToStart(reporter);
}

uint64_t dbgCinematicActivity_SetLocation::BodyAddressOf(const Entry& entry) const {
  // The name is looked up on each call and not cached, so the result is only meaningful once
  // IsReadyToStart has seen the names loaded.
  const SystemAddress system = regions_ != nullptr ? regions_->FindSystemByName(entry.system.Text()) : SystemAddress();
  return BodyAddress::Make(system, entry.body).Value();
}

uint32_t dbgCinematicActivity_SetLocation::MatchingEntry() const {
  // Zero means either a match at entry 0 or no match at all; callers cannot tell the two apart.
  if (current_ == nullptr) return 0;
  const BodyFrameLocation here = current_->GetCurrentLocation();
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    // Positions are relative to their own body, so a distance only means something once both
    // addresses agree.
    if (BodyAddressOf(entry) != here.bodyAddress) continue;
    const double dx = entry.position[0] - here.position[0];
    const double dy = entry.position[1] - here.position[1];
    const double dz = entry.position[2] - here.position[2];
    // The first entry in range wins, not the nearest. The limit is exclusive: an offset of (60,
    // 80, 0) is exactly 100 away and does not match, while (60, 79, 0) is about 99.2 away and
    // does.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kMatchDistance) return i;
  }
  return 0;
}

void dbgCinematicActivity_SetLocation::OnMovieOpened() {
  OptionsScreen::OnMovieOpened();
  if (Proxy() == nullptr) return;
  std::vector<oStringA> names;
  for (const Entry& entry : entries_) names.push_back(entry.name);
  // The match must be found before the row is built, because the row carries it as its initial
  // choice.
  selected_ = MatchingEntry();
  UIRef<UIValueArray> rows = UIValueArray::Create(1);
  if (rows) rows->Append(UIData::MakeOptionRow(0, kRowLabel, true, selected_, TextList(names), ""));
  const UIValueRef data = OptionRows::OptionsListDialog(kTitle, UIValueRef(rows));
  if (data) Proxy()->Invoke("SetData", data);
  Proxy()->Show();
}

void dbgCinematicActivity_SetLocation::OnUintOptionChanged(int32_t option, uint32_t value) {
  if (option == 0) selected_ = value;
}

void dbgCinematicActivity_SetLocation::OnSave() {
  if (selected_ >= entries_.size()) {
    ObjectLogFormat(0, "%s: choice %u is outside its %u entries; nothing is written", kClassName, selected_,
                    static_cast<uint32_t>(entries_.size()));
    return;
  }
  const Entry& entry = entries_[selected_];
  const uint64_t address = BodyAddressOf(entry);
  BodyFrameLocation place;
  // Init takes the 64-bit body address as its low and high halves.
  place.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), entry.position, entry.rotation);
  // Into the system's frame: rebased onto its primary body.
  if (systems_ != nullptr) {
    const StarSystemRef system = systems_->GetStarSystem(place.System(), 0, 0, 0);
    // Without a system or a primary body the place simply stays in its own body's frame.
    const SystemBodyRef primary = system ? system->GetPrimaryBody() : SystemBodyRef();
    if (primary) {
      const BodyReference body(primary->Address(), oMatrix44d::Identity());
      // The work is done on a copy because the transform still needs the original place as its
      // source, and the original must survive if the result is rejected.
      BodyFrameLocation rebased = place;
      rebased.bodyAddress = primary->Address().Value();
      rebased.SetFrame(systems_->TransformBetween(place.ToReference(), body));
      // A transform with an infinite or NaN element is dropped together with the new body address,
      // so address and frame always belong to each other.
      if (IsFiniteTransformD(rebased.Frame())) place = rebased;
    }
    systems_->SetSimulationTime(static_cast<double>(entry.time));
  }
  if (Params() != nullptr) {
    WriteLocation(*Params(), kStartParameter, place);
    WriteLocation(*Params(), kFlyCameraParameter, place);
  }
  if (locations_ != nullptr) {
    const uint32_t slot = AssetViewerActivity_LoadEnvironment::kDeveloperSlot;
    // The order matters: the place is handed over through the slot's object, so the slot is
    // prepared first, and it is started only once its place is set.
    locations_->PrepareLocation(slot, kLocationPrototype, false, nullptr, 0, 1);
    PlaceDeveloperSlot(*locations_, slot, place);
    locations_->StartLocation(slot);
  }
  ObjectLogFormat(2, "%s: starting at \"%s\" (%s, body %u)", kClassName, entry.name.Text(), entry.system.Text(),
                  entry.body);
  // The state change comes last because dbgCinematicActivity_SetStartingLocation copies the start
  // parameter in its constructor. A null state leaves the screen where it is, with the place
  // already written.
  const StateRecord* next = ParamState(2);
  if (next != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(next);
}
