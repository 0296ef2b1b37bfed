/*
 * Binds ship modules to named spheres of two layouts and answers hit queries with weighted random
 * picks. Registration claims an entry's bit in the used set, copies its sphere together with the
 * module handle and records the entry indices in a binding; unregistration undoes all three. The
 * point and segment picks read the copied spheres, gather candidates in the layout's scratch array
 * and pass them to one shared draw. A layout needs its record set before a registration can find
 * an entry in it.
 */
#include "game/ship_modules/module_hit_layout.h"

#include "src/core/serialisation/random.h"

void ModuleHitLayout::SetLayout(Layout layout, const ModuleHitLayoutRecord* record) {
  LayoutState& state = layouts_[layout];
  state.record = record;
  const uint32_t count = record != nullptr && record->entries ? record->count : 0;
  // Rounds up to whole 32-bit words: 33 entries give (33 + 31) / 32 = 2 words, no entries give
  // none.
  state.used.assign((count + 31) / 32, 0u);
  state.spheres.Clear();
  state.scratch.Clear();
  // Bindings outlive the change with index -1, so a later unregistration cannot clear a bit that
  // another module has claimed in the new record. They are not matched against that record; a
  // module must register again to get a sphere.
  for (Binding& binding : bindings_) binding.entries[layout] = -1;
}

int32_t ModuleHitLayout::FindFreeEntry(const LayoutState& layout, const oStringA& slotName) const {
  // An empty slot name matches nothing, not even an entry whose own name is empty.
  if (slotName.Length() == 0 || layout.record == nullptr || !layout.record->entries) return -1;
  const ModuleHitLayoutEntry* entries = layout.record->entries.Get();
  for (uint32_t i = 0; i < layout.record->count; ++i) {
    // Passing over claimed entries lets modules share a slot name: of two entries with one name,
    // the first module gets the lower index and the second module the other.
    if ((layout.used[i / 32] >> (i % 32)) & 1u) continue;
    const char* name = entries[i].name.Get();
    if (name != nullptr && slotName.CompareNoCaseCString(name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

ModuleHitLayout::Binding* ModuleHitLayout::FindBinding(const GameObjectHandle& module) {
  for (Binding& binding : bindings_) {
    if (binding.module == module) return &binding;
  }
  return nullptr;
}

int32_t ModuleHitLayout::EntryOf(const GameObjectHandle& module, Layout layout) const {
  for (const Binding& binding : bindings_) {
    if (binding.module == module) return binding.entries[layout];
  }
  return -1;
}

oVector4 ModuleHitLayout::RegisterModule(const GameObjectHandle& module, const oStringA& slotName) {
  if (FindBinding(module) != nullptr) UnregisterModule(module);
  Binding binding{module, {-1, -1}};
  oVector4 centre = oVector4::Zero();
  for (uint32_t which : {kExternal, kInternal}) {
    LayoutState& layout = layouts_[which];
    const int32_t index = FindFreeEntry(layout, slotName);
    // The index is kept even when it is -1, so a module can be bound in one layout, in both or in
    // neither.
    binding.entries[which] = index;
    if (index < 0) continue;
    layout.used[static_cast<uint32_t>(index) / 32] |= 1u << (static_cast<uint32_t>(index) % 32);
    const ModuleHitLayoutEntry& entry = layout.record->entries.Get()[index];
    layout.spheres.Append(Sphere{entry.centre[0], entry.centre[1], entry.centre[2], entry.radius, module});
    centre = oVector4(entry.centre[0], entry.centre[1], entry.centre[2], 0.0f);  // the internal one wins
  }
  bindings_.push_back(binding);
  return centre;
}

void ModuleHitLayout::UnregisterModule(const GameObjectHandle& given) {
  const GameObjectHandle module = given;  // the caller's handle may live in a list below
  Binding* binding = FindBinding(module);
  if (binding != nullptr) {
    for (uint32_t which : {kExternal, kInternal}) {
      const int32_t index = binding->entries[which];
      if (index >= 0 && static_cast<uint32_t>(index) / 32 < layouts_[which].used.size()) {
        layouts_[which].used[static_cast<uint32_t>(index) / 32] &= ~(1u << (static_cast<uint32_t>(index) % 32));
      }
    }
    // The pointer's distance from the start of the vector gives the position to erase; binding
    // must not be used after this.
    bindings_.erase(bindings_.begin() + (binding - bindings_.data()));
  }
  for (LayoutState& layout : layouts_) {
    // Spheres carry no entry index, so they are matched by handle; this runs even when the module
    // has no binding.
    layout.spheres.RemoveIf(layout.spheres.begin(), layout.spheres.end(),
                            [&](const Sphere& sphere) { return sphere.module == module; });
  }
}

GameObjectHandle ModuleHitLayout::PickWeighted(const oArray<Candidate>& candidates) {
  float sum = 0.0f;
  for (const Candidate& c : candidates) sum += c.weight;
  // Leaving before the draw means that a miss uses up no random number.
  if (candidates.IsEmpty()) return GameObjectHandle();
  float u = RandomFloat(sum);
  // Takes the first candidate whose weight brings the draw below zero. With weights 1, 0.5 and 0.5
  // and a draw of 1.2, u falls to 0.2 and then to -0.3, so the second is picked.
  for (const Candidate& c : candidates) {
    u -= c.weight;
    if (u < 0.0f) return c.module;
  }
  return GameObjectHandle();
}

GameObjectHandle ModuleHitLayout::PickModuleAtPoint(const oVector4& point) {
  LayoutState& layout = layouts_[kExternal];
  layout.scratch.Clear();
  for (const Sphere& sphere : layout.spheres) {
    const float dx = point.x() - sphere.x, dy = point.y() - sphere.y, dz = point.z() - sphere.z;
    if (dx * dx + dy * dy + dz * dz <= sphere.radius * sphere.radius)
      layout.scratch.Append(Candidate{sphere.module, 1.0f});
  }
  return PickWeighted(layout.scratch);
}

GameObjectHandle ModuleHitLayout::PickModuleAlongSegment(const oVector4& start, const oVector4& end) {
  LayoutState& layout = layouts_[kInternal];
  layout.scratch.Clear();
  const float ex = end.x() - start.x(), ey = end.y() - start.y(), ez = end.z() - start.z();
  const float lengthSq = ex * ex + ey * ey + ez * ez;
  for (const Sphere& sphere : layout.spheres) {
    const float cx = sphere.x - start.x(), cy = sphere.y - start.y(), cz = sphere.z - start.z();
    // t is where the sphere's centre projects onto the segment, as a fraction of its length. A
    // segment of no length takes t = 0, which avoids the division and tests the start point.
    float t = lengthSq > 0.0f ? (cx * ex + cy * ey + cz * ez) / lengthSq : 0.0f;
    // Clamping keeps the closest point on the segment: from x = 0 to x = 10 with a centre at x =
    // 12, t = 1.2 becomes 1 and the distance is 2.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = cx - t * ex, dy = cy - t * ey, dz = cz - t * ez;
    const float dSq = dx * dx + dy * dy + dz * dz;
    const float rSq = sphere.radius * sphere.radius;
    // The strict test also rules out a zero radius before the division. A radius of 2 passed at
    // distance 1 weighs 1 - 1/4 = 0.75.
    if (dSq < rSq) layout.scratch.Append(Candidate{sphere.module, 1.0f - dSq / rSq});
  }
  return PickWeighted(layout.scratch);
}

GameObjectHandle ModuleHitLayout::PickRandomModule() const {
  const oArray<Sphere>& spheres = layouts_[kExternal].spheres;
  // Count() - 1 below needs at least one sphere.
  if (spheres.IsEmpty()) return GameObjectHandle();
  return spheres[RandomUpTo(spheres.Count() - 1)].module;
}
