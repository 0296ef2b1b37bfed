/*
 * Turns named audio conditions, such as a menu being open or a track having played long enough,
 * into objects that answer true or false. Two constant tables describe them, one with questions
 * for the game's condition manager and one with questions for the music engine, and templates join
 * both into a single list of names and factories. A created condition parses its argument text in
 * Bind, which needs the owner to be set beforehand, and later evaluations use the stored
 * arguments. A condition that lacks the owner or engine it needs keeps its last answer. A set
 * combines conditions by AND or OR and holds a reference on each.
 */
#include "game/audio/audio_conditions.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <utility>

#include "game/audio/music_engine_interface.h"
#include "src/core/containers/named_value_table.h"
#include "src/core/text/string_array.h"

namespace {

// These spellings are what a condition's argument text is looked up in. "Undefined" is an ordinary
// entry, so a condition can be bound to it and is then true while the owner reports
// kFactionUndefined.
constexpr NamedValueTable::Entry kFactionNames[] = {
    {"Concord", kFactionConcord},   {"League", kFactionLeague},           {"Anarchy", kFactionAnarchy},
    {"Dominion", kFactionDominion}, {"Independent", kFactionIndependent}, {"Undefined", kFactionUndefined},
};
constexpr NamedValueTable kFactions(kFactionNames, 6, 6);

// Used for the argument of PreviousLocationType: "SuperCruise" binds to kTransitionSuperCruise,
// which is then compared with the owner's previous state.
constexpr NamedValueTable::Entry kTransitionNames[] = {
    {"NormalFlight", kTransitionNormalFlight},
    {"SuperCruise", kTransitionSuperCruise},
    {"HyperSpace", kTransitionHyperSpace},
    {"Undefined", kTransitionUndefined},
};
constexpr NamedValueTable kTransitions(kTransitionNames, 4, 4);

// Cuts the argument text at the first space, so "30 seconds" gives "30". Text that splits into no
// words gives an empty string instead of an index into an empty array.
oStringA FirstWord(const oStringA& text) {
  const oArrayStringA words = SplitString(text, ' ');
  return words.IsEmpty() ? oStringA() : words[0];
}

using Owner = IAudioConditionManager;
using Args = AudioConditionArguments;
constexpr auto kConstant = AudioConditionForm::kConstant;
constexpr auto kLive = AudioConditionForm::kLive;
// For these rows Ask() clears all stale marks before the one call to the owner, so a row's item
// list has to cover everything its answer depends on.
constexpr auto kCached = AudioConditionForm::kCached;
constexpr auto kNone = AudioConditionArgument::kNone;

// The faction counts only while the player is in a station. Rows that use this helper therefore
// bind both the station item and the faction item, as a change in either can alter the answer.
bool InStationOf(Owner& o, int32_t faction) { return o.IsPlayerInStation() && o.CurrentStationFaction() == faction; }

// Expands to six separate item names, one binding each, because AtAnyMenu can change with any of
// the menus. It is undefined again right after the table.
#define MENUS "AtIdentMenu", "AtMainMenu", "AtVictoryMenu", "AtFailureMenu", "AtDeathMenu", "AtTransitionMenu"

// In the name table's registration order.
constexpr AudioConditionClass kClasses[] = {
    {"AlwaysFalse", kConstant, kNone, {}, nullptr, false},
    {"AlwaysTrue", kConstant, kNone, {}, nullptr, true},
    // A new draw at every evaluation: true on about one in p^-1.
    {"RandomWeighted",
     kLive,
     AudioConditionArgument::kWholeNumber,
     {},
     [](Owner&, const Args& a) {
       // The source is filled in by Bind, and only with an owner present, so an unbound condition
       // answers false here instead of drawing.
       if (a.random == nullptr) return false;
       // Only the x lane of the vector draw is used. With an argument of 0.25 a draw of 0.1 passes
       // and a draw of 0.6 does not.
       return a.random->RandomRange(oVector4::Splat(0.0f), oVector4::Splat(1.0f)).x() < a.number;
     }},
    {"AtFailureMenu", kCached, kNone, {"AtFailureMenu"}, [](Owner& o, const Args&) { return o.IsAtMenu(3); }},
    {"AtGalaxyMap", kCached, kNone, {"AtGalaxyMap"}, [](Owner& o, const Args&) { return o.IsAtGalaxyMap(); }},
    {"AtIdent", kCached, kNone, {"AtIdentMenu"}, [](Owner& o, const Args&) { return o.IsAtMenu(0); }},
    {"AtMainMenu", kCached, kNone, {"AtMainMenu"}, [](Owner& o, const Args&) { return o.IsAtMenu(1); }},
    {"AtPlayerDiedMenu", kCached, kNone, {"AtDeathMenu"}, [](Owner& o, const Args&) { return o.IsAtMenu(4); }},
    {"AtSystemMap", kCached, kNone, {"AtSystemMap"}, [](Owner& o, const Args&) { return o.IsAtSystemMap(); }},
    {"AtVictoryMenu", kCached, kNone, {"AtVictoryMenu"}, [](Owner& o, const Args&) { return o.IsAtMenu(2); }},
    {"AtAnyMenu", kCached, kNone, {MENUS}, [](Owner& o, const Args&) { return o.IsAtAnyMenu(); }},
    {"PlayerIsInNormalFlight",
     kCached,
     kNone,
     {"CurrentTransitionState"},
     [](Owner& o, const Args&) { return o.IsInNormalFlight(); }},
    {"PlayerIsInSuperCruise",
     kCached,
     kNone,
     {"CurrentTransitionState"},
     [](Owner& o, const Args&) { return o.IsInSuperCruise(); }},
    {"PlayerIsInHyperSpace",
     kCached,
     kNone,
     {"CurrentTransitionState"},
     [](Owner& o, const Args&) { return o.IsInHyperSpace(); }},
    {"SoundInSpaceIsOn", kCached, kNone, {"SoundInSpace"}, [](Owner& o, const Args&) { return o.IsSoundInSpaceOn(); }},
    {"InterdictionIsHappening",
     kCached,
     kNone,
     {"InterdictionIsHappening"},
     [](Owner& o, const Args&) { return o.IsInterdictionHappening(); }},
    // A time that is not a number is never recent.
    {"InterdictedRecently",
     kCached,
     AudioConditionArgument::kFirstWordNumber,
     {"TimeSinceLastInterdiction"},
     [](Owner& o, const Args& a) { return o.TimeSinceLastInterdiction() <= a.number; }},
    {"CurrentSystemFaction",
     kCached,
     AudioConditionArgument::kFaction,
     {"CurrentSystemFaction"},
     [](Owner& o, const Args& a) { return o.CurrentSystemFaction() == a.value; }},
    {"CurrentStationFaction",
     kCached,
     AudioConditionArgument::kFaction,
     {"CurrentStationFaction"},
     [](Owner& o, const Args& a) { return o.CurrentStationFaction() == a.value; }},
    {"VistedSystemBefore",
     kCached,
     kNone,
     {"CurrentSystem", "VistedSystems"},
     [](Owner& o, const Args&) { return o.HasVisitedCurrentSystemBefore(); }},
    {"PreviousLocationType",
     kCached,
     AudioConditionArgument::kTransitionState,
     {"PreviousTransitionState"},
     [](Owner& o, const Args& a) { return o.PreviousTransitionState() == a.value; }},
    {"PlayerHasTarget",
     kLive,
     kNone,
     {"PlayersCurrentTarget"},
     [](Owner& o, const Args&) { return o.PlayerHasTarget(); }},
    {"CapitalShipNearby", kCached, kNone, {"ShipData"}, [](Owner& o, const Args&) { return o.IsCapitalShipNearby(); }},
    {"PlayerBeingScanned",
     kCached,
     kNone,
     {"PlayerBeingScanned"},
     [](Owner& o, const Args&) { return o.IsPlayerBeingScanned(); }},
    {"PlayerKilledShip",
     kCached,
     AudioConditionArgument::kWholeNumber,
     {"ShipsPlayerHasKilled"},
     [](Owner& o, const Args& a) { return o.PlayerKilledShipWithin(oVector4(a.number, 0.0f, 0.0f, 0.0f)); }},
    {"PlayerShipHitByShot",
     kCached,
     AudioConditionArgument::kWholeNumber,
     {"ShipsThatHaveShotPlayer"},
     [](Owner& o, const Args& a) { return o.PlayerShipHitByShotWithin(oVector4(a.number, 0.0f, 0.0f, 0.0f)); }},
    {"PlayerShotHitShip",
     kCached,
     AudioConditionArgument::kWholeNumber,
     {"ShipsPlayerHasShot"},
     [](Owner& o, const Args& a) { return o.PlayerShotHitShipWithin(oVector4(a.number, 0.0f, 0.0f, 0.0f)); }},
    {"PlayerFuelScoopActive",
     kCached,
     kNone,
     {"PlayerFuelScoopActive"},
     [](Owner& o, const Args&) { return o.IsFuelScoopActive(); }},
    {"TargetShieldOnline",
     kCached,
     kNone,
     {"PlayersCurrentTarget", "ShipData"},
     [](Owner& o, const Args&) { return o.IsShieldOnline(1); }},
    {"PlayerIsInLeagueStation",
     kCached,
     kNone,
     {"PlayerPreviouslyInStation", "CurrentStationFaction"},
     [](Owner& o, const Args&) { return InStationOf(o, kFactionLeague); }},
    {"PlayerIsInAnarchyStation",
     kCached,
     kNone,
     {"PlayerPreviouslyInStation", "CurrentStationFaction"},
     [](Owner& o, const Args&) { return InStationOf(o, kFactionAnarchy); }},
    {"PlayerIsInAtmosphere",
     kCached,
     kNone,
     {"PlayerIsInAtmosphere"},
     [](Owner& o, const Args&) { return o.IsPlayerInAtmosphere(); }},
    {"PlayerIsInDominionStation",
     kCached,
     kNone,
     {"PlayerPreviouslyInStation", "CurrentStationFaction"},
     [](Owner& o, const Args&) { return InStationOf(o, kFactionDominion); }},
    {"PlayerIsInConcordStation",
     kCached,
     kNone,
     {"PlayerPreviouslyInStation", "CurrentStationFaction"},
     [](Owner& o, const Args&) { return InStationOf(o, kFactionConcord); }},
    {"PlayerIsInIndependentStation",
     kCached,
     kNone,
     {"PlayerPreviouslyInStation", "CurrentStationFaction"},
     [](Owner& o, const Args&) { return InStationOf(o, kFactionIndependent); }},
    {"PlayerIsInStation",
     kCached,
     kNone,
     {"PlayerPreviouslyInStation"},
     [](Owner& o, const Args&) { return o.IsPlayerInStation(); }},
    {"StationNearby", kCached, kNone, {"StationNearby"}, [](Owner& o, const Args&) { return o.IsStationNearby(); }},
    {"PlayerIsInDockingBay",
     kCached,
     kNone,
     {"PlayerIsInDockingBay"},
     [](Owner& o, const Args&) { return o.IsPlayerInDockingBay(); }},
    {"PlayerUsingDockingComputer", kLive, kNone, {}, [](Owner& o, const Args&) { return o.IsUsingDockingComputer(); }},
    {"PlayerIsNearOutpost",
     kCached,
     kNone,
     {"OutpostNearby"},
     [](Owner& o, const Args&) { return o.IsOutpostNearby(); }},
    {"CaptialShipObjectivesActive",
     kCached,
     kNone,
     {"CapitalShipObjectiveControl"},
     [](Owner& o, const Args&) { return o.AreCapitalShipObjectivesActive(); }},
    {"CapitalShipObjectiveCount",
     kCached,
     AudioConditionArgument::kFirstWordCount,
     {"CaptialShipObjectiveCount"},
     [](Owner& o, const Args& a) { return static_cast<uint32_t>(o.CapitalShipObjectiveCount()) == a.count; }},
    // Radar contacts of the player's ship.
    {"NoRadarContacts", kLive, kNone, {}, [](Owner& o, const Args&) { return o.RadarContactCount() == 0; }},
    {"SomeRadarContacts", kLive, kNone, {}, [](Owner& o, const Args&) { return o.RadarContactCount() != 0; }},
    {"AtLeastNRadarContacts",
     kLive,
     AudioConditionArgument::kWholeCount,
     {},
     [](Owner& o, const Args& a) { return o.RadarContactCount() >= a.count; }},
    {"NoShipRadarContacts", kLive, kNone, {}, [](Owner& o, const Args&) { return o.ShipRadarContactCount() == 0; }},
    {"SomeShipRadarContacts", kLive, kNone, {}, [](Owner& o, const Args&) { return o.ShipRadarContactCount() != 0; }},
    {"AtLeastNShipRadarContacts",
     kLive,
     AudioConditionArgument::kWholeCount,
     {},
     [](Owner& o, const Args& a) { return o.ShipRadarContactCount() >= a.count; }},
    {"NoHostileRadarContacts", kLive, kNone, {}, [](Owner& o, const Args&) { return o.GetHostileCount() == 0; }},
    {"SomeHostileRadarContacts", kLive, kNone, {}, [](Owner& o, const Args&) { return o.GetHostileCount() != 0; }},
    {"AtLeastNHostileRadarContacts",
     kLive,
     AudioConditionArgument::kWholeCount,
     {},
     [](Owner& o, const Args& a) { return o.GetHostileCount() >= a.count; }},
    // The current target.
    {"PlayerHasTargetShip",
     kCached,
     kNone,
     {"PlayersCurrentTarget"},
     [](Owner& o, const Args&) { return o.PlayerHasTargetShip(); }},
    {"PlayerHasTargetStation",
     kCached,
     kNone,
     {"PlayerCurrentTargetSensorData"},
     [](Owner& o, const Args&) { return o.PlayerHasTargetStation(); }},
    {"PlayerHasAlliedTarget",
     kCached,
     kNone,
     {"PlayerCurrentTargetSensorData"},
     [](Owner& o, const Args&) { return o.PlayerHasAlliedTarget(); }},
    {"PlayerHasFriendlyTarget",
     kCached,
     kNone,
     {"PlayerCurrentTargetSensorData"},
     [](Owner& o, const Args&) { return o.PlayerHasFriendlyTarget(); }},
    {"PlayerHasHostileTarget",
     kCached,
     kNone,
     {"PlayerCurrentTargetSensorData"},
     [](Owner& o, const Args&) { return o.PlayerHasHostileTarget(); }},
    {"PlayerHasNeutralTarget",
     kCached,
     kNone,
     {"PlayerCurrentTargetSensorData"},
     [](Owner& o, const Args&) { return o.PlayerHasNeutralTarget(); }},
    {"PlayerHasUnfriendlyTarget",
     kCached,
     kNone,
     {"PlayerCurrentTargetSensorData"},
     [](Owner& o, const Args&) { return o.PlayerHasUnfriendlyTarget(); }},
    {"TargetFocusAtLeast",
     kCached,
     AudioConditionArgument::kWholeNumber,
     {"PlayersCurrentTarget"},
     [](Owner& o, const Args& a) { return o.TargetFocusAtLeast(oVector4(a.number, 0.0f, 0.0f, 0.0f)); }},
    // The player's ship.
    {"PlayerShipIsLive", kLive, kNone, {}, [](Owner& o, const Args&) { return o.IsShipLive(0); }},
    {"PlayerShieldOnline", kCached, kNone, {"ShipData"}, [](Owner& o, const Args&) { return o.IsShieldOnline(0); }},
    {"PlayerHasBreachedCockpit",
     kCached,
     kNone,
     {"ShipData"},
     [](Owner& o, const Args&) { return o.HasPlayerBreachedCockpit(); }},
    {"PlayerHasLifeSupportActive",
     kCached,
     kNone,
     {"ShipData"},
     [](Owner& o, const Args&) { return o.IsLifeSupportActive(); }},
    {"PlayerSilentRunningEngaged",
     kCached,
     kNone,
     {"ShipData"},
     [](Owner& o, const Args&) { return o.IsSilentRunningEngaged(); }},
    {"CurrentLocationDuration",
     kLive,
     AudioConditionArgument::kFirstWordNumber,
     {},
     [](Owner& o, const Args& a) { return o.CurrentLocationDurationAtLeast(oVector4(a.number, 0.0f, 0.0f, 0.0f)); }},
    {"PlayerFlightAssistState", kLive, kNone, {}, [](Owner& o, const Args&) { return o.FlightAssistState(); }},
    {"PlayerRotationalCorrectionState",
     kLive,
     kNone,
     {},
     [](Owner& o, const Args&) { return o.RotationalCorrectionState(); }},
    {"PlayerLandingGearDeployed", kLive, kNone, {}, [](Owner& o, const Args&) { return o.IsLandingGearDeployed(); }},
    {"PlayerLandingGearDeploying", kLive, kNone, {}, [](Owner& o, const Args&) { return o.IsLandingGearDeploying(); }},
    // A deceleration of the same size passes as well.
    {"PlayerAccelAtLeast",
     kCached,
     AudioConditionArgument::kWholeNumber,
     {"ShipData"},
     [](Owner& o, const Args& a) { return std::fabs(o.GetPlayerAcceleration().x()) >= a.number; }},
    {"CaptialShipObjectivesAllDestroyed",
     AudioConditionForm::kObjectivesAllDestroyed,
     kNone,
     {"CapitalShipObjectiveControl", "CaptialShipObjectiveCount"},
     nullptr},
};

#undef MENUS

// Also the index in the joined factory list at which the music classes begin, so Make and NameOf
// depend on it.
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

// The music's own playback: every evaluation asks the music engine.
struct MusicArguments {
  // Filled once by MusicCondition::Bind and then passed unchanged to the row's question at every
  // evaluation.
  oStringA first;   // a track or a track pool
  oStringA second;  // a section
  uint32_t count = 0;
  float number = 0.0f;
  bool clearCallback = false;
};

// Says how the one word after the leading names is read. Each row has at most one such word, and
// further words are ignored.
enum class MusicTail : uint8_t { kNothing, kNumber, kCount, kClearCallback };

// One row describes how to split the argument text and which question to put to the engine. The
// two must agree: a question that reads the second name needs a row with two names.
struct MusicConditionClass {
  const char* name;
  // Doubles as the word index of the tail: with 1 the tail is word 1, with 2 it is word 2, counted
  // from 0.
  int names;  // 1 or 2 leading name words
  MusicTail tail;
  // A plain function pointer, so the lambdas in the table cannot capture anything and have to take
  // all they need from the arguments.
  bool (*ask)(IMusicEngine& engine, const MusicArguments& arguments);
};

// Compares without regard to case, so "Intro" matches "INTRO". Two empty strings match as well,
// which is why callers test for emptiness themselves.
bool SameName(const oStringA& a, const oStringA& b) { return strcasecmp(a.Text(), b.Text()) == 0; }

using Music = IMusicEngine;
using MusicArgs = MusicArguments;

// Times and play counts are lower bounds. SectionCurrentTime with "Combat Intro 12.5" asks about
// section Intro of track Combat and is true once the engine reports 12.5 or more. These rows
// follow the described classes in the factory list, in this order.
constexpr MusicConditionClass kMusicClasses[] = {
    {"SectionCurrentTime", 2, MusicTail::kNumber,
     [](Music& m, const MusicArgs& a) { return m.SectionCurrentTime(a.first, a.second).x() >= a.number; }},
    {"SectionPlayCount", 2, MusicTail::kCount,
     [](Music& m, const MusicArgs& a) { return m.SectionPlayCount(a.first, a.second) >= a.count; }},
    {"SectionTotalTime", 2, MusicTail::kNumber,
     [](Music& m, const MusicArgs& a) { return m.SectionTotalTime(a.first, a.second).x() >= a.number; }},
    {"TrackCurrentTime", 1, MusicTail::kNumber,
     [](Music& m, const MusicArgs& a) { return m.TrackCurrentTime(a.first).x() >= a.number; }},
    {"TrackPlayCount", 1, MusicTail::kCount,
     [](Music& m, const MusicArgs& a) { return m.TrackPlayCount(a.first) >= a.count; }},
    {"TrackTotalTime", 1, MusicTail::kNumber,
     [](Music& m, const MusicArgs& a) { return m.TrackTotalTime(a.first).x() >= a.number; }},
    {"TrackPoolCurrentTime", 1, MusicTail::kNumber,
     [](Music& m, const MusicArgs& a) { return m.TrackPoolCurrentTime(a.first).x() >= a.number; }},
    {"TrackPoolPlayCount", 1, MusicTail::kCount,
     [](Music& m, const MusicArgs& a) { return m.TrackPoolPlayCount(a.first) >= a.count; }},
    {"TrackPoolTotalTime", 1, MusicTail::kNumber,
     [](Music& m, const MusicArgs& a) { return m.TrackPoolTotalTime(a.first).x() >= a.number; }},
    // No previous section is no section, whatever name is asked for.
    {"TrackPreviousSection", 2, MusicTail::kNothing,
     [](Music& m, const MusicArgs& a) {
       const oStringA previous = m.TrackPreviousSection(a.first);
       // Without the emptiness test, a condition given only a track name would hold an empty
       // section name, and that would match a track with no previous section.
       return !previous.IsEmpty() && SameName(previous, a.second);
     }},
    {"TrackHasPreviousSection", 1, MusicTail::kNothing,
     [](Music& m, const MusicArgs& a) { return !m.TrackPreviousSection(a.first).IsEmpty(); }},
    // With "ClearCallback" a raised callback is answered once and consumed.
    {"TrackHasEntryCallback", 1, MusicTail::kClearCallback,
     [](Music& m, const MusicArgs& a) {
       // The state is read before it is cleared, because the answer must be the one from before
       // the clearing.
       const bool raised = m.TrackHasEntryCallback(a.first);
       // The callback belongs to the track, not to this condition. Another condition on the same
       // track that is evaluated later finds it already consumed, so the order of evaluation
       // matters once clearing is asked for.
       if (raised && a.clearCallback) m.ClearTrackEntryCallback(a.first);
       return raised;
     }},
    {"TrackHasExitCallback", 1, MusicTail::kClearCallback,
     [](Music& m, const MusicArgs& a) {
       // Same order as for the entry callback: read, clear if wanted, then return the value read.
       const bool raised = m.TrackHasExitCallback(a.first);
       if (raised && a.clearCallback) m.ClearTrackExitCallback(a.first);
       return raised;
     }},
    {"TrackHasUserCallback", 1, MusicTail::kClearCallback,
     [](Music& m, const MusicArgs& a) {
       const bool raised = m.TrackHasUserCallback(a.first);
       if (raised && a.clearCallback) m.ClearTrackUserCallback(a.first);
       return raised;
     }},
};

constexpr size_t kMusicClassCount = sizeof(kMusicClasses) / sizeof(kMusicClasses[0]);

// Overrides Evaluate itself and binds no items, so there is no staleness to track: playback moves
// on by itself and the engine is asked afresh each time.
class MusicCondition final : public AudioCondition {
 public:
  // Stores a reference, not a copy, so the row must outlive the condition. Rows of the static
  // table do.
  explicit MusicCondition(const MusicConditionClass& kind) : kind_(kind) {}

  void Bind(const oStringA& arguments) override {
    // The engine is fetched only here, so setting an owner after Bind has no effect until Bind
    // runs again. The arguments below are parsed even without an owner.
    if (Owner() != nullptr) engine_ = Owner()->GetMusicEngine();
    const oArrayStringA words = SplitString(arguments, ' ');
    // Gives an empty string for a word that is not there, so short argument text never indexes
    // past the end of the array.
    const auto word = [&](int i) { return i < static_cast<int>(words.Count()) ? words[i] : oStringA(); };
    arguments_.first = word(0);
    // Rows with one name leave the second name empty, since word 1 is their tail.
    if (kind_.names == 2) arguments_.second = word(1);
    const oStringA tail = word(kind_.names);
    switch (kind_.tail) {
      case MusicTail::kNothing:
        break;
      case MusicTail::kNumber:
        arguments_.number = static_cast<float>(ParseDouble(tail.Text()));
        break;
      case MusicTail::kCount:
        arguments_.count = ParseDecimalU32(tail.Text());
        break;
      case MusicTail::kClearCallback:
        // Case does not matter, so "clearcallback" works too. Any other word, or none, leaves the
        // callback raised after it is answered.
        arguments_.clearCallback = !tail.IsEmpty() && SameName(tail, oStringA("ClearCallback"));
        break;
    }
  }
  // Without a music engine the condition keeps its last answer, false.
  bool Evaluate() override {
    if (engine_ == nullptr) return lastResult_;
    lastResult_ = kind_.ask(*engine_, arguments_);
    return lastResult_;
  }

 private:
  const MusicConditionClass& kind_;
  // Borrowed from the owner and never released here, so the engine has to stay alive for as long
  // as the condition is evaluated.
  IMusicEngine* engine_ = nullptr;
  MusicArguments arguments_;
};

// A factory entry holds a function without a parameter for the class, so each class gets its own
// instance of this template. The discarded branch is not instantiated, so the subtraction never
// wraps for indices below kClassCount. Each call creates a new object and keeps no pointer to it.
template <size_t I>
AudioCondition* Make() {
  if constexpr (I < kClassCount) {
    return new DescribedCondition(kClasses[I]);
  } else {
    return new MusicCondition(kMusicClasses[I - kClassCount]);
  }
}

// Must split the index range exactly as Make does, or a name would be paired with the factory of
// another class.
template <size_t I>
constexpr const char* NameOf() {
  if constexpr (I < kClassCount) {
    return kClasses[I].name;
  } else {
    return kMusicClasses[I - kClassCount].name;
  }
}

// Expands the indices into one name and factory pair each, in order. Index 0 is AlwaysFalse, and
// index kClassCount is the first music row, SectionCurrentTime. A new table row is picked up
// without any change here.
template <size_t... I>
constexpr auto Factories(std::index_sequence<I...>) {
  return std::array<AudioConditionFactoryEntry, sizeof...(I)>{{{NameOf<I>(), &Make<I>}...}};
}

// Has static storage, so the pointer that AudioConditionFactories returns stays valid while the
// program runs.
const auto kFactories = Factories(std::make_index_sequence<kClassCount + kMusicClassCount>());

}  // namespace

// What an unlisted name yields is decided by the table's ValueOf; nothing is checked here or in
// Bind.
int32_t AudioFactionValue(const char* name) { return kFactions.ValueOf(name); }
int32_t AudioTransitionStateValue(const char* name) { return kTransitions.ValueOf(name); }

// Writes the count unconditionally, so the pointer must not be null. The entries are the described
// classes first, then the music classes.
const AudioConditionFactoryEntry* AudioConditionFactories(size_t* count) {
  *count = kFactories.size();
  return kFactories.data();
}

// Parses the text first and binds second, so the arguments are set even when there is no owner,
// but then no item is watched.
void DescribedCondition::Bind(const oStringA& arguments) {
  // The "whole" kinds hand the full text to the parser, while the "first word" kinds cut it at the
  // first space beforehand. A row's question must read the field its kind fills: count, number or
  // value.
  switch (kind_.argument) {
    case AudioConditionArgument::kNone:
      break;
    case AudioConditionArgument::kWholeCount:
      // For AtLeastNRadarContacts the text "3" gives a count of 3, and the condition holds at 3
      // contacts or more.
      arguments_.count = ParseDecimalU32(arguments.Text());
      break;
    case AudioConditionArgument::kFirstWordCount:
      arguments_.count = ParseDecimalU32(FirstWord(arguments).Text());
      break;
    case AudioConditionArgument::kWholeNumber:
      arguments_.number = static_cast<float>(ParseDouble(arguments.Text()));
      break;
    case AudioConditionArgument::kFirstWordNumber:
      arguments_.number = static_cast<float>(ParseDouble(FirstWord(arguments).Text()));
      break;
    case AudioConditionArgument::kFaction:
      // The name is resolved once here, so later evaluations compare only integers.
      arguments_.value = AudioFactionValue(arguments.Text());
      break;
    case AudioConditionArgument::kTransitionState:
      arguments_.value = AudioTransitionStateValue(arguments.Text());
      break;
  }
  if (Owner() == nullptr) return;
  // Other forms keep the field as it was, so a row that draws random numbers has to be live.
  if (kind_.form == AudioConditionForm::kLive) arguments_.random = Owner()->GetRandomSource();
  // Unused slots are null and are skipped. The order of the names matters: Ask() relies on the
  // objectives row listing its control first and its count second, and swapping them would swap
  // the two bindings.
  for (const char* item : kind_.items) {
    if (item != nullptr) BindItem(item);
  }
}

// Constant rows answer even without an owner. The other forms return the last result unchanged in
// that case and leave the stale marks alone.
bool DescribedCondition::Ask() {
  IAudioConditionManager* owner = Owner();
  switch (kind_.form) {
    case AudioConditionForm::kConstant:
      return kind_.constant;
    case AudioConditionForm::kLive:
      if (owner == nullptr) return lastResult_;
      lastResult_ = kind_.ask(*owner, arguments_);
      return lastResult_;
    case AudioConditionForm::kCached:
      if (owner == nullptr) return lastResult_;
      // Cleared before the question, not after, so that a mark set while the owner is answering is
      // not wiped out.
      stale_ = 0;
      lastResult_ = kind_.ask(*owner, arguments_);
      return lastResult_;
    // True while the objectives are switched off. The active flag is kept between calls, so a
    // notification for the count alone does not read the control again.
    case AudioConditionForm::kObjectivesAllDestroyed: {
      if (owner == nullptr) return lastResult_;
      // Binding 0 watches the control, binding 1 the count; each is read
      // again only after its own item notified.
      constexpr uint8_t kControl = BindingBit(0);
      constexpr uint8_t kCount = BindingBit(1);
      if ((stale_ & kControl) != 0) {
        objectivesActive_ = owner->AreCapitalShipObjectivesActive();
        // The complement is computed as an int, and the cast brings the mask back to eight bits.
        // Only the control's bit is dropped, and the count's mark stays as it was.
        stale_ &= static_cast<uint8_t>(~kControl);
      }
      // Returns before the count is looked at, so a count notification that arrives while the
      // objectives are off stays marked until they are active.
      if (!objectivesActive_) {
        lastResult_ = true;
        return true;
      }
      if ((stale_ & kCount) != 0) {
        // With the objectives active and the count marked, a count of 2 gives false. When the
        // count item next notifies and the count is 0, this turns true.
        lastResult_ = owner->CapitalShipObjectiveCount() == 0;
        stale_ &= static_cast<uint8_t>(~kCount);
      }
      return lastResult_;
    }
  }
  // Reached only by a form value outside the four cases, as each of those returns.
  return lastResult_;
}

// Gives back the references taken in Add, one for each entry. Null entries cannot occur because
// Add rejects them.
AudioConditionSet::~AudioConditionSet() {
  for (AudioCondition* condition : conditions_) condition->Release();
}

// The set takes its own reference and leaves the caller's untouched. A condition added twice is
// stored, evaluated and later released twice, so the count stays balanced.
void AudioConditionSet::Add(AudioCondition* condition) {
  if (condition == nullptr) return;
  condition->AddRef();
  conditions_.push_back(condition);
}

// Stops at the first condition that settles the result, in the order they were added. This matters
// for conditions with side effects: those after that point draw no random number and consume no
// callback.
bool AudioConditionSet::Evaluate() const {
  if (mode_ == kLogicalAnd) {
    for (AudioCondition* condition : conditions_) {
      if (!condition->Evaluate()) return false;
    }
    // An empty AND set is true, since no condition failed.
    return true;
  }
  if (mode_ == kLogicalOr) {
    for (AudioCondition* condition : conditions_) {
      if (condition->Evaluate()) return true;
    }
  }
  // Reached by an OR set in which nothing passed, which includes an empty one, and by any mode
  // other than the two above.
  return false;
}
