/*
 * Fills the generator tables from loaded resource data and tells the readiness checks what is
 * still missing. Components built on GeneratorDataComponent share one path: Prerequisites, open,
 * wait for the load, BeforeVisit, a Visit per loaded resource, then Finish, which marks the table
 * ready. The metadata and planet colours look up named records instead, and the atmosphere colours
 * are read in the constructor. The tables get views that start at the arena's base, so offsets
 * stored in the data index them directly. Compounds need the element table ready first, and the
 * station tables need the factions.
 */
#include "galaxy/service/generator_data_components.h"

#include <strings.h>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_visitor.h"

namespace {

// Tags match whatever their case; a null tag matches nothing and never reaches strcasecmp, which
// needs two valid strings.
bool TagIs(const char* tag, const char* wanted) { return tag != nullptr && strcasecmp(tag, wanted) == 0; }

// Hands every loaded resource of a node to a callback with its place in the
// arena and the bytes of its block.
template <class Callback>
class DataVisitor final : public ResourceVisitor {
 public:
  explicit DataVisitor(Callback callback) : callback_(callback) {}
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo*) override {
    BoundResource bound;
    // Data that FindLoadedData cannot place is passed over, and the visitor still returns true.
    if (FindLoadedData(data, &bound)) callback_(name, tag, bound);
    return true;
  }

 private:
  Callback callback_;
};

// Takes the callback as a template argument so that a lambda's unnamed type can be deduced. A null
// node gives no callbacks, which a caller cannot tell from a node without resources.
template <class Callback>
void VisitNode(ResourceOverlayNode* node, Callback callback) {
  if (node == nullptr) return;
  DataVisitor<Callback> visitor(callback);
  node->Visit(&visitor);
}

template <class I>
void ResolveOnOwner(ComponentBase& component, InterfaceRef<I>& ref) {
  // A resolved reference is left alone, so the readiness checks can call this each time. Without
  // an owner it stays unresolved, which is why callers test Get() for null.
  if (ref.ref.IsResolved()) return;
  if (GameObject* owner = component.GetOwner()) owner->ResolveInHierarchy(ref.ref);
}

}  // namespace

RecordView BlockContents(const BoundResource& resource) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || resource.data == nullptr) return RecordView();
  // The sum is made in 64 bits and then clamped: offset 0xFFFFFFF0 with size 0x20 ends at
  // 0x100000010, which becomes 0xFFFFFFFF, where a 32-bit sum would wrap to 0x10 and cut off the
  // whole block.
  const uint64_t end = uint64_t{resource.offset} + resource.size;
  return RecordView(reinterpret_cast<const uint8_t*>(arena->Base()),
                    static_cast<uint32_t>(end > 0xFFFFFFFFu ? 0xFFFFFFFFu : end), resource.blockStart);
}

RecordView ArenaContents() {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return RecordView();
  // Clamped for the same reason: a capacity of 0x100000000 would turn into 0 if it were simply
  // cast to 32 bits.
  const size_t capacity = arena->CapacityBytes();
  return RecordView(reinterpret_cast<const uint8_t*>(arena->Base()),
                    static_cast<uint32_t>(capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : capacity));
}

// --- The common shape -------------------------------------------------------------

void GeneratorDataComponent::OnAttached() {
  if (openAtStart_) OpenFile();
}

void GeneratorDataComponent::OpenFile() {
  // Does nothing on an open file, so both OnAttached and every pass of phase 1 may call it.
  if (!file_.IsOpen()) file_.Open(oStringA(path_));
}

// Each early return leaves loaded_ false, so the next check starts again from the top. Nothing is
// visited until all the waits have passed, so an unfinished wait cannot leave a half-filled table.
bool GeneratorDataComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (loaded_) return true;
  if (!Prerequisites(reporter)) return false;
  OpenFile();
  if (!file_.IsLoaded()) return file_.AppendWait(reporter);
  // Runs only with the file loaded; a component that waits here has its file ready by the time the
  // wait ends.
  if (!BeforeVisit(reporter)) return false;
  VisitNode(file_.Node(), [&](const char* name, const char* tag, const BoundResource& bound) {
    Visit(name, tag, BlockContents(bound), bound.offset,
          static_cast<uint32_t>(bound.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : bound.size));
  });
  // Finish comes after the last Visit because it marks the table ready, and readers may rely on it
  // from then on.
  Finish();
  loaded_ = true;
  return true;
}

bool GeneratorDataComponent::ReadinessPhase3(ReadinessReporter&) {
  file_.Close();
  Teardown();
  // Lets a later phase 1 walk the file again instead of returning at its first line.
  loaded_ = false;
  return true;
}

// --- Elements, compounds, reactions ---------------------------------------------------

void PeriodicTableComponent::Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                                   uint32_t size) {
  if (TagIs(tag, PeriodicTable::kTag)) table_->VisitElement(name, contents, offset, size, &notes_);
}

bool CompoundTableComponent::BeforeVisit(ReadinessReporter& reporter) {
  ResolveOnOwner(*this, elements_);
  IPeriodicTable* elements = elements_.Get();
  // Being registered is not enough: a compound is read against the elements, so the element table
  // must be ready as well.
  if (elements != nullptr && elements->IsReady()) return true;
  return AppendInterfaceWait(reporter, *this, elements_);
}

void CompoundTableComponent::Visit(const char*, const char* tag, const RecordView& contents, uint32_t offset,
                                   uint32_t size) {
  // VisitCompound takes the concrete PeriodicTable, while the reference yields only the interface.
  // If another class implements it, the cast gives null and the compounds are skipped.
  const auto* elements = dynamic_cast<const PeriodicTable*>(elements_.Get());
  if (elements != nullptr && TagIs(tag, CompoundTable::kTag)) {
    table_->VisitCompound(contents, offset, size, *elements, &notes_);
  }
}

void CompoundTableComponent::Finish() {
  // Sorting must precede the inherited Finish, which sets the table ready; after that a reader
  // could meet the unsorted list.
  table_->SortList();
  GeneratorTableComponent::Finish();
}

void ReactionTableComponent::Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                                   uint32_t size) {
  if (TagIs(tag, ReactionTable::kTag)) table_->VisitReaction(name, contents, offset, size, &notes_);
}

// --- Stations ---------------------------------------------------------------------------

bool StationQuantityComponent::Prerequisites(ReadinessReporter&) {
  // Unlike the compound table's wait, this one adds nothing to the reporter, and it stops phase 1
  // before the file is looked at.
  ResolveOnOwner(*this, factions_);
  FactionLookup* factions = factions_.Get();
  return factions != nullptr && factions->IsReady();  // a silent wait
}

void StationQuantityComponent::Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                                     uint32_t size) {
  // The faction service is dereferenced without a test because Prerequisites found it non-null
  // earlier in the same phase 1 call.
  if (TagIs(tag, StationQuantTable::kTag)) table_->VisitTable(name, contents, offset, size, *factions_.Get(), &notes_);
}

bool StationNamesComponent::Prerequisites(ReadinessReporter&) {
  ResolveOnOwner(*this, factions_);
  FactionLookup* factions = factions_.Get();
  return factions != nullptr && factions->IsReady();  // a silent wait
}

void StationNamesComponent::Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                                  uint32_t size) {
  // Runs for each resource visited, whatever its tag: a file with one "station" and one "snames"
  // resource calls BeginResource twice and VisitNames once.
  table_->BeginResource(*factions_.Get());
  if (TagIs(tag, StationNames::kTag)) table_->VisitNames(name, contents, offset, size, &notes_);
}

// --- Nebulae --------------------------------------------------------------------------------

void NebulaDatabaseComponent::Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                                    uint32_t size) {
  if (TagIs(tag, NebulaDatabase::kTag)) table_->VisitDatabase(name, contents, offset, size, &notes_);
}

// --- Metadata ---------------------------------------------------------------------------------

SystemMetaDataComponent::SystemMetaDataComponent(GameObject* owner, const void* data) : TableComponent(owner, data) {}

void SystemMetaDataComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  // The inherited call registers the table itself; the two lines after it add the component's
  // marker base and its nebula names member.
  TableComponent::RegisterInterfaces(registry, clearing);
  RegisterInterface<ISystemMetaDataMarker>(registry, static_cast<ISystemMetaDataMarker*>(this), clearing);
  RegisterInterface<INebulaNames>(registry, static_cast<INebulaNames*>(&nebulaNames_), clearing);
}

bool SystemMetaDataComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // The table's own ready flag serves as the "done" mark here, as this component has no file or
  // loaded flag.
  if (table_->IsReady()) return true;
  ResolveOnOwner(*this, galaxy_);
  IGalaxy* galaxy = galaxy_.Get();
  if (galaxy == nullptr || !galaxy->IsGalaxyFileLoaded()) return AppendInterfaceWait(reporter, *this, galaxy_);
  ResourceOverlayNode* node = galaxy->GetGalaxyFileNode();
  BoundResource bound;
  ResourceRef table(
      oStringA(SystemMetaDataTable::kTableName) + oStringA(":") + oStringA(SystemMetaDataTable::kTableTag), node);
  // Both records are optional: one that is not found is skipped without a reason.
  if (FindBoundResource(table, &bound)) {
    table_->ReadTable(BlockContents(bound), bound.offset, static_cast<uint32_t>(bound.size), &notes_);
  }
  ResourceRef names(oStringA(SystemMetaDataTable::kDescriptionsName) + oStringA(":") +
                        oStringA(SystemMetaDataTable::kDescriptionsTag),
                    node);
  if (FindBoundResource(names, &bound)) {
    table_->ReadDescriptions(BlockContents(bound), bound.offset, static_cast<uint32_t>(bound.size), &notes_);
  }
  // Set even when neither record was found, so a galaxy file without metadata gives an empty,
  // ready table and does not hold up readiness.
  table_->SetReady();
  return true;
}

// --- Colours ------------------------------------------------------------------------------------

void PlanetColoursComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  TableComponent::RegisterInterfaces(registry, clearing);
  registry.Register(InterfaceIdOf<RingColourPalettes>(), clearing ? nullptr : &rings_);
}

void PlanetColoursComponent::OnAttached() {
  // Phase 1 of this component does not open the file, so it has to happen here.
  if (!file_.IsOpen()) file_.Open(oStringA(kPath));
}

bool PlanetColoursComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (bound_) return true;
  if (!file_.IsLoaded()) return file_.AppendWait(reporter);
  ResourceRef ref(oStringA("Colours:") + oStringA(ColourSwatchCollection::kTag), file_.Node());
  BoundResource bound;
  // Here a missing or refused record is a readiness reason, unlike in the metadata component, and
  // bound_ stays false so that the next check reads both records again.
  if (!FindBoundResource(ref, &bound)) {
    return reporter.AddReason(oStringA::FromFormat("%s holds no \"Colours\"", file_.Path().Text()));
  }
  oStringA error;
  if (!swatches_.Read(BlockContents(bound), bound.offset, static_cast<uint32_t>(bound.size), &error)) {
    return reporter.AddReason(oStringA::FromFormat("\"Colours\" refused: %s", error.Text()));
  }
  ResourceRef ringRef(oStringA("RingPalettes:") + oStringA(RingColourPalettes::kTag), file_.Node());
  if (!FindBoundResource(ringRef, &bound)) {
    return reporter.AddReason(oStringA::FromFormat("%s holds no \"RingPalettes\"", file_.Path().Text()));
  }
  if (!rings_.Read(BlockContents(bound), bound.offset, static_cast<uint32_t>(bound.size), &error)) {
    return reporter.AddReason(oStringA::FromFormat("\"RingPalettes\" refused: %s", error.Text()));
  }
  // Bound only after both records were accepted; a bad "RingPalettes" therefore also keeps the
  // swatches out of the table.
  table_->Bind(&swatches_);
  bound_ = true;
  return true;
}

bool PlanetColoursComponent::ReadinessPhase3(ReadinessReporter&) {
  // The table drops its pointer to the swatches before the file they were read from is closed.
  table_->Bind(nullptr);
  // Assigned in place, so the address given to the registry in RegisterInterfaces still points at
  // a valid, now empty, object.
  rings_ = RingColourPalettes();
  file_.Close();
  bound_ = false;
  return true;
}

// Everything is read at construction, with no readiness wait. Null data, data outside the arena or
// a refused list still gives a component, and only the refusal is logged.
AtmosphereColoursComponent::AtmosphereColoursComponent(GameObject* owner, const void* data)
    : TableComponent(owner, data) {
  const auto* list = static_cast<const AtmosphereColourList*>(data);
  if (list == nullptr) return;
  oStringA error;
  ResourceArena* arena = ResourceArena::Get();
  // Must come before OffsetOf below, which has a meaning only for an address inside the arena. All
  // 16 bytes of the list have to lie in it.
  if (arena == nullptr || !arena->Contains(list, sizeof(*list))) return;
  // A list inside a loaded file is read within its block; one placed on its
  // own (built in memory) within the arena.
  BoundResource bound;
  const RecordView contents = FindLoadedData(list, &bound) ? BlockContents(bound) : ArenaContents();
  if (!table_->Read(contents, arena->OffsetOf(list), sizeof(*list), &error)) {
    ObjectLogFormat(1, "AtmosphereColoursComponent: the colour list is refused: %s", error.Text());
  }
}
