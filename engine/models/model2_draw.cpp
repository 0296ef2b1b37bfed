/*
 * Turns a view's submitted model instances into draw entries and issues them through a draw
 * target. Collect gives each entry a mixed-radix key, sorts by it and splits off the depth-sorted
 * entries; Draw walks the remaining list group by group from a position kept in the view, and
 * DrawDepthSorted walks the split-off list. Both hand runs to DrawRun, which sends each entry to
 * DrawStream or DrawPiece. Collect must run first for each pass, since it refills both lists and
 * resets the position. The context target maps the target calls to the render context and its
 * device context.
 */
#include "engine/models/model2_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/models/model2_instance.h"
#include "engine/models/model2_matrix.h"
#include "engine/models/model2_renderer.h"
#include "engine/models/model2_simulation.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_sort_key.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_global_binder.h"
#include "src/core/maths/matrix.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kTriangleStrip = 5;

oMatrix44 ToMatrix(const float* m) {
  oMatrix44 r;
  std::memcpy(static_cast<void*>(&r), m, sizeof(float) * 16);
  return r;
}

// The bytes of visibility an instance draws with: its own, else its
// binding's.
const uint8_t* VisibilityOf(const omModel2Instance* i) {
  if (i->visibility != nullptr) return i->visibility;
  return i->binding != nullptr ? i->binding->visibility : nullptr;
}

// A negative visibility index means the group is not controlled and counts as 1; otherwise the
// pointer must not be null. The clamp lets Collect keep the values as bits of one 32-bit mask: a
// byte of 200 counts as 31.
uint32_t GroupValue(const omModel2DrawGroup& g, const uint8_t* visibility) {
  if (g.visibility < 0) return 1;
  const uint32_t v = visibility[g.visibility];
  return v > 31 ? 31 : v;
}

const omModel2DrawGroup* DrawGroups(const omModel2Stream& s) {
  const omModel2Part* part = s.Part();
  if (part == nullptr || s.drawGroupCount == 0) return nullptr;
  return reinterpret_cast<const omModel2DrawGroup*>(part->cpu.Get() + s.drawGroupOffset);
}

// The material slot drawn for variant k of a slot: the slot itself for 0,
// else the slot named by the variant byte k before the slot's position
// (the slot itself when that falls outside the variant bytes).
uint32_t VariantSlot(const omModel2Model* model, uint32_t slot, uint32_t k) {
  if (k == 0 || slot >= model->materialSlotCount) return slot;
  const uint32_t position = model->materialSlots.Get()[slot].variant & 0x7Fu;
  // k > position is tested first because the unsigned subtraction would otherwise wrap. With
  // position 5 and k 2, the byte at index 3 names the slot.
  if (k > position || position - k >= model->VariantByteCount()) return slot;
  const uint32_t named = model->variantBytes.Get()[position - k];
  return named < model->materialSlotCount ? named : slot;
}

}  // namespace

// Projects the view direction on the three rows of the world matrix and picks the largest
// magnitude; ties go to the lower axis. Answers 0 to 2 for a positive projection and 3 to 5 for a
// negative one: an identity world and forward (0.6, 0, -0.8) give 5.
uint32_t Model2SortAxis(const float world[16], const float forward[3]) {
  float c[3];
  for (int a = 0; a < 3; ++a) {
    c[a] = forward[0] * world[4 * a] + forward[1] * world[4 * a + 1] + forward[2] * world[4 * a + 2];
  }
  const float x = std::fabs(c[0]), y = std::fabs(c[1]), z = std::fabs(c[2]);
  uint32_t axis;
  if (x >= y && x >= z) {
    axis = 0;
  } else {
    axis = y >= z ? 1 : 2;
  }
  return c[axis] < 0.0f ? axis + 3 : axis;
}

// The declaration itself marks the work as done, so repeated calls return at once and a failed
// call can be tried again.
bool omModel2Renderer::CreateResources() {
  if (simulationDeclaration_ != nullptr) return true;
  const o3dVertexElement elements[4] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                        {o3dFormat_R32f_In32, "tension", 0},
                                        {o3dFormat_B8G8R8A8un_In32, "normal", 0},
                                        {o3dFormat_B8G8R8A8un_In32, "tangent", 0}};
  simulationDeclaration_ = device_ != nullptr ? device_->GetVertexDeclaration(elements, 4, 1, -1) : nullptr;
  return simulationDeclaration_ != nullptr;
}

uint32_t omModel2Renderer::Collect(Model2ViewContext* view, const Model2PassDescription& pass) {
  // Cleared before the early returns, so a pass that collects nothing leaves no entries of the
  // previous pass to be drawn.
  view->entries.clear();
  view->depthSorted.clear();
  view->drawPosition = 0;
  if (!updated_ || pass.pass >= Model2Material::kPasses) return 0;
  const uint64_t n = model2_formats::VertexFormatCount();
  const uint64_t L = pass.passRecordCount, M = pass.materialCount;
  if (4 * n * pass.groupCount * L * M == 0) return 0;
  uint32_t techniqueFlags = 0;
  std::vector<Model2DrawEntry> made;
  for (const Model2Submission& sub : view->submissions) {
    if ((sub.passMask & (1u << pass.pass)) == 0) continue;
    omModel2Instance* inst = sub.instance;
    const omModel2Model* model = inst->model;
    const Model2MaterialBlock* block = inst->materials;
    if (block == nullptr) continue;
    const uint8_t* visibility = VisibilityOf(inst);
    const bool animated = inst->HasAnimatedPose();
    const omModel2Level& level = *sub.level;
    const omModel2Link* links = model->links.Get();
    // The material instance for the pass of a table index, or null.
    auto materialOf = [&](uint32_t index) -> const Model2MaterialPass* {
      if (index >= block->table.size() || block->table[index] == nullptr) return nullptr;
      return block->table[index]->passes[pass.pass];
    };
    // materialIndex picks the material from the block's table, while linkSlot stays the slot for
    // draw vectors, layering and depth bias; the two differ for overlays. A link whose material
    // has nothing for this pass makes no entry.
    auto add = [&](uint32_t linkIndex, bool isStream, uint32_t materialIndex, uint32_t linkSlot, uint32_t value) {
      const Model2MaterialPass* material = materialOf(materialIndex);
      if (material == nullptr) return;
      const omModel2Link& link = links[linkIndex];
      Model2DrawEntry e{};
      e.instance = inst;
      e.material = material;
      e.passRecord = inst->passRecord;
      e.materialSlot = static_cast<uint16_t>(linkSlot);
      e.value = static_cast<uint8_t>(value);
      uint64_t format;
      if (isStream) {
        e.stream = model->streams.Get() + link.index;
        // Streams take the even digit of their group and simulated pieces the odd one, so a
        // group's streams sort before its pieces.
        e.groupDigit = 2 * material->group;
        const omModel2_VertexFormat* f = e.stream->Format();
        // Palette-skinned streams of an animated instance are moved up by n, so they sort apart
        // from the same format drawn without a pose.
        format = (f != nullptr ? f->formatId : 0) + (e.stream->SkinMode() == 1 && animated ? n : 0);
        if ((e.stream->flags & kModel2SixOrders) != 0) {
          e.sortAxis = static_cast<uint8_t>(Model2SortAxis(inst->liveWorld, pass.cameraForward));
        }
      } else {
        e.piece = model->simPieces.Get() + link.index;
        e.pieceIndex = link.index;
        e.groupDigit = 2 * material->group + 1;
        const omModel2SimDeclaration* d = e.piece->Declaration();
        format = d != nullptr ? d->id : 0;
      }
      const bool layered = linkSlot < model->materialSlotCount &&
                           (model->materialSlots.Get()[linkSlot].variant & omModel2MaterialSlot::kLayered);
      e.layerCount = static_cast<uint8_t>(layered ? std::min<uint32_t>(sub.layerCount, 255) : 0);
      // From the most significant digit: group, pass record, material index, format. With n 10, L
      // 4 and M 8, the digits 3, 2, 5 and 7 give 3 * 640 + 2 * 160 + 5 * 20 + 7 = 2347.
      e.key = static_cast<uint32_t>(e.groupDigit * 2 * n * L * M + e.passRecord * 2 * n * M +
                                    uint64_t{materialIndex} * 2 * n + format);
      techniqueFlags |= material->techniqueFlags;
      made.push_back(e);
    };
    const uint32_t ranges[2][2] = {{level.firstStreamLink, level.endStreamLink},
                                   {level.firstSimLink, level.endSimLink}};
    for (uint32_t r = 0; r < 2; ++r) {
      const bool isStream = r == 0;
      for (uint32_t li = ranges[r][0]; li < ranges[r][1]; ++li) {
        const uint32_t linkSlot = links[li].materialSlot;
        const omModel2Stream* stream = isStream ? model->streams.Get() + links[li].index : nullptr;
        const omModel2DrawGroup* groups = stream != nullptr ? DrawGroups(*stream) : nullptr;
        if (visibility != nullptr && groups != nullptr) {
          uint32_t values = 0;
          // One bit per value present, so groups that share a value make one entry, which later
          // draws them all.
          for (uint32_t g = 0; g < stream->drawGroupCount; ++g) values |= 1u << GroupValue(groups[g], visibility);
          // Starts at 1, so groups with value 0 stay hidden. Value v draws variant v - 1 of the
          // link's slot: a stream with values 0, 1 and 3 makes two entries, one with the slot
          // itself and one with variant 2.
          for (uint32_t v = 1; v < 32; ++v) {
            if ((values & (1u << v)) == 0) continue;
            const uint32_t s = VariantSlot(model, linkSlot, v - 1);
            add(li, isStream, s, s, v);
          }
        } else {
          add(li, isStream, linkSlot, linkSlot, 1);
        }
        if ((block->flags & Model2MaterialBlock::kOverlay) != 0) {
          // The overlay's material comes from the table part that begins at OverlayStart. With a
          // start of 12 and link slot 3, a single overlay takes index 12, the other kind index 15.
          const uint32_t index =
              ((block->flags & Model2MaterialBlock::kOverlaySingle) != 0 ? 0 : linkSlot) + block->OverlayStart();
          add(li, isStream, index, linkSlot, 1);
        }
      }
    }
  }
  // Ascending keys, equal keys in the order they were made.
  std::stable_sort(made.begin(), made.end(),
                   [](const Model2DrawEntry& a, const Model2DrawEntry& b) { return a.key < b.key; });
  for (Model2DrawEntry& e : made) {
    // Tests group < depthSortedBoundary for streams and pieces alike: a boundary of 2 takes the
    // digits 0 to 3.
    if (e.groupDigit < 2 * pass.depthSortedBoundary) {
      if (pass.camera != nullptr) {
        const float* s = e.instance->model->sphere;
        const float* w = e.instance->liveWorld;
        const int32_t bias = e.materialSlot < e.instance->model->materialSlotCount
                                 ? e.instance->model->materialSlots.Get()[e.materialSlot].depthBias
                                 : 0;
        Fragment f{};
        // keyPointer is aimed at the local fragment's own sortKey, which is read back below as the
        // depth.
        f.keyPointer = &f.sortKey;
        FragmentSortKey::FromDepth(&f, oVector4(s[0] + w[12], s[1] + w[13], s[2] + w[14], 1.0f), s[3], pass.camera,
                                   bias);
        e.depth = static_cast<float>(f.sortKey);
      }
      view->depthSorted.push_back(e);
    } else {
      view->entries.push_back(e);
    }
  }
  // Without a camera the depths are all the same, and the stable sort leaves the entries in key
  // order.
  std::stable_sort(view->depthSorted.begin(), view->depthSorted.end(),
                   [](const Model2DrawEntry& a, const Model2DrawEntry& b) { return a.depth < b.depth; });
  return techniqueFlags;
}

// Goes on from where the last call stopped, so groups must be asked for in ascending order after a
// Collect. Entries of groups passed over are skipped for good.
void omModel2Renderer::Draw(Model2ViewContext* view, uint32_t group, Model2DrawTarget* target) {
  std::vector<Model2DrawEntry>& list = view->entries;
  size_t i = view->drawPosition;
  while (i < list.size() && list[i].groupDigit < 2 * group) ++i;
  while (i < list.size() && (list[i].groupDigit == 2 * group || list[i].groupDigit == 2 * group + 1)) {
    size_t end = i + 1;
    while (end < list.size() && list[end].groupDigit == list[i].groupDigit) ++end;
    DrawRun(list.data() + i, end - i, target);
    i = end;
  }
  view->drawPosition = i;
}

// Depth order comes first, so only neighbours with the same group digit share a run: the digits 0,
// 0, 1, 0 make three runs. The view's drawPosition is not touched.
void omModel2Renderer::DrawDepthSorted(Model2ViewContext* view, Model2DrawTarget* target) {
  std::vector<Model2DrawEntry>& list = view->depthSorted;
  for (size_t i = 0; i < list.size();) {
    size_t end = i + 1;
    while (end < list.size() && list[end].groupDigit == list[i].groupDigit) ++end;
    DrawRun(list.data() + i, end - i, target);
    i = end;
  }
}

void omModel2Renderer::DrawRun(const Model2DrawEntry* first, size_t count, Model2DrawTarget* target) {
  if (count == 0) return;
  pass_.Flush();
  // Maps normals stored as unsigned bytes to signed values: byte 0 decodes to -1, byte 127 to 0
  // and byte 254 to 1. The identity is put back after the run, so later draws do not inherit this.
  target->SetNormalDecode(255.0f / 127.0f, -1.0f);
  for (size_t k = 0; k < count; ++k) {
    if (first[k].stream != nullptr) {
      DrawStream(first[k], target);
    } else {
      DrawPiece(first[k], target);
    }
  }
  target->SetNormalDecode(1.0f, 0.0f);
}

void omModel2Renderer::DrawStream(const Model2DrawEntry& e, Model2DrawTarget* target) {
  const omModel2Instance* inst = e.instance;
  const omModel2Model* model = inst->model;
  const omModel2Stream& s = *e.stream;
  const omModel2Part* part = s.Part();
  const omModel2_VertexFormat* format = s.Format();
  if (part == nullptr || format == nullptr) return;
  const Model2PoseBinding* binding = inst->binding;
  // An animated pose alone is not enough: without a current palette, streams of modes 0 and 1 are
  // drawn with the instance's matrix only.
  const bool posed = inst->HasAnimatedPose() && binding != nullptr && binding->currentPalette != nullptr;
  const uint32_t mode = s.SkinMode();
  target->SetPaletteSkinning(mode == 1 && posed ? 1 : 0);

  // The offset is in bytes and an index takes two.
  uint32_t indexBase = s.firstIndexOffset / 2;
  // Each order is a sixth of the indices: with indexCount 600, sortAxis 5 begins 500 indices
  // further on.
  if ((s.flags & kModel2SixOrders) != 0) indexBase += e.sortAxis * (s.indexCount / 6);
  target->SetIndexBuffer(part->IndexBuffer(), indexBase);
  target->SetDrawVectors(inst->Parameters(0, e.materialSlot), inst->Parameters(1, e.materialSlot));

  const float* world = inst->frameWorld;
  float boneWorld[16];
  if (mode == 2 || mode == 3) {
    // The stream's number is recovered from its address, which works because Collect points
    // entries into this model's own stream array. The binding's outputs are indexed by the same
    // number.
    const uint32_t index = static_cast<uint32_t>(&s - model->streams.Get());
    if (mode == 2) {
      const Model2StreamOutput out = binding != nullptr && index < binding->outputs.size()
                                         ? binding->outputs[index]
                                         : Model2StreamOutput{nullptr, 0};
      target->SetStream(0, out.buffer, out.offset, pass_.motion ? format->skinnedOutputMotion : format->skinnedOutput);
    } else {
      target->SetStream(0, part->VertexBuffer(), s.packedOffset, format->skinnedSource);
    }
    target->SetStream(1, part->VertexBuffer(), s.vertexOffset, format->mainDeclaration);
  } else {
    target->SetStream(0, part->VertexBuffer(), s.vertexOffset, format->mainDeclaration);
    // Clears the second stream, which an earlier skinned or simulated draw may have left bound.
    target->SetStream(1, nullptr, 0, nullptr);
    if (mode == 0 && posed && s.bone < binding->PaletteBones()) {
      // A mode 0 stream follows a single bone, so its palette matrix is folded into the world
      // matrix and no shader skinning is needed.
      Model2Multiply(binding->currentPalette + 16ull * s.bone, inst->frameWorld, boneWorld);
      world = boneWorld;
    }
  }
  target->SetWorld(world);

  // The runs of draw groups: [start, end) in primitives (lists) or indices
  // (strips), with the palette window of each.
  struct Run {
    uint32_t start, end, firstBone, bones;
  };
  // Kept between draws: the runs of one stream at a time.
  static thread_local std::vector<Run> runs;
  runs.clear();
  const omModel2DrawGroup* groups = DrawGroups(s);
  const uint8_t* visibility = VisibilityOf(inst);
  const bool strip = (s.flags & kModel2Strip) != 0;
  const bool windows = mode == 1 && posed;
  const uint32_t capacity = target->PaletteCapacity();
  if (groups == nullptr) {
    runs.push_back({0, strip ? s.indexCount : s.indexCount / 3, 0, 0});
  } else {
    const bool filter = (s.flags & kModel2Visibility) != 0 && visibility != nullptr;
    uint32_t previousEnd = 0;
    bool open = false;
    for (uint32_t g = 0; g < s.drawGroupCount; ++g) {
      const omModel2DrawGroup& group = groups[g];
      const bool drawn = !filter || GroupValue(group, visibility) == e.value;
      if (!drawn) {
        open = false;
      } else if (open &&
                 (!windows || std::max(runs.back().firstBone + runs.back().bones - 1, uint32_t{group.firstBone}) -
                                      std::min(runs.back().firstBone, uint32_t{group.firstBone}) <
                                  capacity)) {
        // The window grows to take in the group's first bone. With a capacity of 17 and bones 4 to
        // 13 open, a group at bone 20 joins, as 20 - 4 = 16, and makes the window 17 bones; one at
        // bone 21 starts a new run.
        Run& r = runs.back();
        const uint32_t lo = std::min(r.firstBone, uint32_t{group.firstBone});
        const uint32_t hi = std::max(r.firstBone + r.bones - 1, uint32_t{group.firstBone});
        r.end = group.end;
        r.firstBone = lo;
        r.bones = hi - lo + 1;
      } else {
        runs.push_back({previousEnd, group.end, group.firstBone, 1});
        open = true;
      }
      // Groups store only their end, so this advances past hidden groups too. Ends of 10, 25 and
      // 40 with the middle group hidden give the runs [0, 10) and [25, 40).
      previousEnd = group.end;
    }
  }

  const uint32_t* remap =
      s.remapOffset >= 0 ? reinterpret_cast<const uint32_t*>(part->cpu.Get() + s.remapOffset) : nullptr;
  const uint32_t layers = e.layerCount;
  for (const Run& r : runs) {
    if (r.end <= r.start) continue;
    const uint32_t span = r.end - r.start;
    if (strip && span < 3) continue;
    if (windows) {
      // Set for each run, as each has its own window. Without a previous palette the current one
      // stands in, so the bones add no motion of their own.
      target->SetSkinWindow(inst->frameWorld, inst->previousWorld, binding->currentPalette,
                            binding->previousPalette != nullptr ? binding->previousPalette : binding->currentPalette,
                            remap, r.bones, r.firstBone);
    }
    // Run bounds are triangles for lists and indices for strips: [10, 25) is 15 triangles from
    // index 30 in a list, but 13 triangles from index 10 in a strip.
    const uint32_t firstIndex = strip ? r.start : 3 * r.start;
    const uint32_t primitives = strip ? span - 2 : span;
    if (layers == 0) {
      target->ApplyEffect(e.material);
      target->Draw(strip, firstIndex, primitives);
      continue;
    }
    // Draws the same triangles once per layer, f rising to 1 at the last: four layers give 0.25,
    // 0.5, 0.75 and 1. The values are written before the effect is applied, so that each apply
    // picks up its own layer's.
    for (uint32_t i = 1; i <= layers; ++i) {
      const float f = static_cast<float>(i) / static_cast<float>(layers);
      const float value[4] = {f, f, 1.0f - f, i < kDefaultLayerCount ? 1.0f : 0.5f};
      target->SetLayerParameters(value);
      target->ApplyEffect(e.material);
      target->Draw(strip, firstIndex, primitives);
    }
  }
}

void omModel2Renderer::DrawPiece(const Model2DrawEntry& e, Model2DrawTarget* target) {
  const omModel2Instance* inst = e.instance;
  const omModel2SimPiece& piece = *e.piece;
  const omModel2Part* part = piece.Part();
  const omModel2_Simulation* state = inst->simulation;
  // A piece has no vertices of its own to fall back on: the simulation, the shared output buffer
  // and this piece's state must all exist.
  if (part == nullptr || state == nullptr || simulationBuffer_ == nullptr || e.pieceIndex >= state->pieces.size()) {
    return;
  }
  target->SetPaletteSkinning(0);
  target->SetIndexBuffer(part->IndexBuffer(), piece.firstIndexOffset / 2);
  target->SetDrawVectors(inst->Parameters(0, e.materialSlot), inst->Parameters(1, e.materialSlot));
  // Base and piece offset both count output vertices, so the stride multiplies their sum: base 100
  // and offset 20 begin 120 strides into the buffer.
  target->SetStream(0, simulationBuffer_,
                    (simulationBase_ + state->pieces[e.pieceIndex].outputOffset) * omModel2_Simulation::kOutputStride,
                    simulationDeclaration_);
  const omModel2SimDeclaration* d = piece.Declaration();
  target->SetStream(1, part->VertexBuffer(), piece.extraOffset, d != nullptr ? d->declaration : nullptr);
  // With an owner, the simulated positions are drawn as they stand in the buffer; otherwise the
  // instance's live matrix places them.
  target->SetWorld(state->owner == nullptr ? inst->liveWorld : kIdentity);
  target->ApplyEffect(e.material);
  target->Draw(false, 0, piece.indexCount / 3);
}

// The render context's target.

void Model2ContextDrawTarget::SetPaletteSkinning(uint32_t selector) { context_->SetHardSkinning(selector != 0); }

void Model2ContextDrawTarget::ApplyEffect(const Model2MaterialPass* material) {
  if (material == nullptr || material->effect == nullptr) return;
  // The technique is the effect system's, left as the last draw of the
  // frame chose it (a multi-pass item, a screen pass): the material's own
  // is chosen before every apply, else a stale one fails the apply and the
  // draw goes out with the shaders the earlier draw left bound.
  material->effect->SetTechnique(static_cast<int32_t>(material->effectPass));
  material->effect->Apply();
}

// The buffer is bound from its start and firstIndex only remembered; Draw and DrawInstanced add it
// to their own, so base 500 and a run from 30 begin at index 530.
void Model2ContextDrawTarget::SetIndexBuffer(o3dIndexBuffer* buffer, uint32_t firstIndex) {
  firstIndex_ = firstIndex;
  if (context_->deviceContext != nullptr) context_->deviceContext->SetIndexBuffer(buffer, 0, 0);
}

void Model2ContextDrawTarget::SetDrawVectors(const float a[4], const float b[4]) {
  std::memcpy(drawVectors[0], a, sizeof drawVectors[0]);
  std::memcpy(drawVectors[1], b, sizeof drawVectors[1]);
}

void Model2ContextDrawTarget::SetNormalDecode(float scale, float bias) {
  decode[0] = scale;
  decode[1] = bias;
}

void Model2ContextDrawTarget::SetStream(uint32_t slot, o3dVertexBuffer* buffer, uint32_t offset,
                                        o3dVertexDeclaration* declaration) {
  if (context_->deviceContext == nullptr) return;
  // The device context takes a first vertex: the byte offset in strides.
  const uint32_t stride = declaration != nullptr && declaration->Stride() > 0 ? declaration->Stride() : 1;
  // The division drops a remainder, so offsets must be whole multiples of the stride: byte 480
  // with stride 24 is vertex 20.
  context_->deviceContext->SetStreamSource(slot, buffer, offset / stride, declaration);
}

void Model2ContextDrawTarget::SetWorld(const float world[16]) { context_->SetWorldMatrix(ToMatrix(world)); }

uint32_t Model2ContextDrawTarget::PaletteCapacity() const { return context_->MaxSkinBones(); }

void Model2ContextDrawTarget::SetSkinWindow(const float world[16], const float previousWorld[16], const float* palette,
                                            const float* previousPalette, const uint32_t* remap, uint32_t count,
                                            uint32_t first) {
  // Numbered as the palette, so that the shader's bone base stays `first`;
  // the scratch arrays keep their room between draws (only [first,
  // first + n) is read).
  const uint32_t n = std::min<uint32_t>(count, 17);
  static thread_local std::vector<oMatrix44> bones, previous;
  if (bones.size() < first + n) bones.resize(first + n);
  if (previous.size() < first + n) previous.resize(first + n);
  for (uint32_t i = first; i < first + n; ++i) {
    // i is the place in the scratch arrays, h the matrix in the palette. With first 4 and count 3,
    // places 4 to 6 are filled from the matrices remap[4] to remap[6] name, or from 4 to 6 without
    // a remap.
    const uint32_t h = remap != nullptr ? remap[i] : i;
    bones[i] = ToMatrix(palette + 16ull * h);
    previous[i] = ToMatrix(previousPalette + 16ull * h);
  }
  context_->SetSkinMatrices(ToMatrix(world), ToMatrix(previousWorld), bones.data(), previous.data(), nullptr, n, first);
}

void Model2ContextDrawTarget::SetLayerParameters(const float value[4]) {
  ShaderGlobalBinder* binder = context_->binder;
  // Without the binder, the global effect or the parameter this does nothing, and the layers are
  // still drawn.
  if (binder == nullptr || context_->globalEffect == nullptr || !binder->Has(ShaderGlobalBinder::kFurShellData)) {
    return;
  }
  effect_values::WriteVector(context_->globalEffect, binder->Get(ShaderGlobalBinder::kFurShellData), value[0], value[1],
                             value[2], value[3]);
}

void Model2ContextDrawTarget::Draw(bool strip, uint32_t firstIndex, uint32_t primitives) {
  if (context_->deviceContext == nullptr) return;
  // Pending register values must be uploaded before the draw, else it would go out with those of
  // an earlier one.
  if (context_->drawRegistersDirty != 0) context_->UploadDrawRegisters();
  context_->deviceContext->DrawIndexedPrimitive(strip ? kTriangleStrip : kTriangleList, primitives, 0, 0,
                                                firstIndex_ + firstIndex, 0);
}

// The mode goes to the context; vertexPower has no effect on this target.
void Model2ContextDrawTarget::SetInstancing(uint32_t mode, uint32_t vertexPower) {
  context_->SetInstancingMode(mode);
  (void)vertexPower;
}

void Model2ContextDrawTarget::DrawInstanced(bool strip, uint32_t firstIndex, uint32_t primitives, uint32_t instances,
                                            uint32_t vertices) {
  if (context_->deviceContext == nullptr) return;
  if (context_->drawRegistersDirty != 0) context_->UploadDrawRegisters();
  context_->deviceContext->DrawIndexedInstanced(strip ? kTriangleStrip : kTriangleList, primitives, instances, 0,
                                                vertices, firstIndex_ + firstIndex, 0);
}

// Answers null without a device context, so the caller must test the pointer before writing. A
// successful lock is ended by UnlockTransientVertices with the same slot.
void* Model2ContextDrawTarget::LockTransientVertices(uint32_t streamSlot, o3dVertexDeclaration* declaration,
                                                     uint32_t count) {
  if (context_->deviceContext == nullptr) return nullptr;
  return context_->deviceContext->LockTransientVertices(streamSlot, declaration, count);
}

void Model2ContextDrawTarget::UnlockTransientVertices(uint32_t streamSlot) {
  if (context_->deviceContext != nullptr) context_->deviceContext->UnlockTransientVertices(streamSlot);
}
