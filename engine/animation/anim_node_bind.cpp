// Bind and CaptureMapping of every node kind: a mapping document applied to
// a graph from the node it is called on, and a graph's state written back
// into a document. Both walk every child and combine the children's
// answers with AND, so one failing node does not stop the others.
#include <cstring>
#include <string>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_ref_set.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"

// --- The common parts ---------------------------------------------------------------

void omAnimNode::BindName(const omAnimMapping& document) {
  const omAnimMapping::Binding* binding = document.FindBinding(name.Handle());
  bindingName = binding != nullptr ? binding->bindingName : document.name;
}

bool omAnimNode::RegisterCapture(omAnimMapping& document) {
  bool inserted = false;
  omAnimMapping::Binding& binding = document.BindingEntry(name, &inserted);
  // Meeting the same node again is no clash: a child shared by two parents, or sitting in both
  // slots of a SwitchNode, is reached twice. Only a different node under the same name answers
  // false.
  if (!inserted) return binding.node == this;
  binding.node = this;
  binding.bindingName = bindingName.IsEmpty() ? oSymbol(oStringA("NULL")) : bindingName;
  return true;
}

bool omAnimNode::Bind(const omAnimMapping& /*document*/, oStringA* /*errors*/) { return true; }

bool omAnimNode::CaptureMapping(omAnimMapping& document) { return RegisterCapture(document); }

// --- Single-child kinds ------------------------------------------------------------

bool omAnimSingleChildNode::Bind(const omAnimMapping& document, oStringA* errors) {
  // A missing child counts as success here, whereas IKEmitterNode answers false without one.
  return child == nullptr || child->Bind(document, errors);
}

bool omAnimSingleChildNode::CaptureMapping(omAnimMapping& document) {
  // Both answers are taken before they are combined, so a name clash does not keep the child from
  // being captured.
  const bool registered = RegisterCapture(document);
  const bool captured = child != nullptr && child->CaptureMapping(document);
  return registered && captured;
}

bool PhysicsNode::Bind(const omAnimMapping& document, oStringA* errors) {
  BindName(document);
  return omAnimSingleChildNode::Bind(document, errors);
}

bool IKEmitterNode::Bind(const omAnimMapping& document, oStringA* errors) {
  if (const omAnimMapping::IKEntry* entry = document.FindIK(name.Handle())) {
    for (const IKChainDef& def : entry->chains) {
      const auto result = chains.Insert(def.Key(), def);
      // A chain whose key is already present is overwritten with the document's version; chains
      // the document does not name stay as they are.
      if (result.node != nullptr && !result.inserted) result.node->value = def;
    }
  }
  return child != nullptr && child->Bind(document, errors);
}

bool IKEmitterNode::CaptureMapping(omAnimMapping& document) {
  bool ok = RegisterCapture(document);
  if (ok) {
    omAnimMapping::IKEntry& entry = document.IKEntryFor(name);
    // Cleared first, so that a second capture into the same document replaces the chains instead
    // of adding to them.
    entry.chains.clear();
    for (oTreeLink* at = chains.Begin(); at != chains.End(); at = chains.Next(at)) {
      entry.chains.push_back(chains.AsNode(at)->value);
    }
  }
  const bool captured = child != nullptr && child->CaptureMapping(document);
  return ok && captured;
}

void IKEmitterNode::Unbind(bool deep) {
  // The chains go whatever deep says; the base then decides whether the child is unbound too.
  chains.DeleteAll();
  omAnimSingleChildNode::Unbind(deep);
}

// --- SwitchNode ---------------------------------------------------------------------

bool SwitchNode::Bind(const omAnimMapping& document, oStringA* errors) {
  BindName(document);
  if (const omAnimMapping::SwitchEntry* entry = document.FindSwitch(name.Handle())) {
    BoneMask bound;
    BoneMask::FromWords(BoneCount(), entry->mask.words, BoneMask::kWords, &bound);
    // Goes through SetMask so that the derived maskAll and maskEmpty follow the new mask. The
    // channel blend is fixed at 1, which makes ComputeOwnMasks take the float channels from the
    // inside child alone.
    SetMask(bound, entry->blend, 1.0f);
  }
  bool ok = true;
  // The call stands to the left of && so that it runs even when ok is already false; the other way
  // round, a failing inside child would leave the outside one unbound.
  if (insideChild != nullptr) ok = insideChild->Bind(document, errors) && ok;
  if (outsideChild != nullptr) ok = outsideChild->Bind(document, errors) && ok;
  return ok;
}

bool SwitchNode::CaptureMapping(omAnimMapping& document) {
  bool ok = RegisterCapture(document);
  if (ok) {
    omAnimMapping::SwitchEntry& entry = document.SwitchEntryFor(name);
    entry.mask = mask;
    entry.blend = blend;
  }
  if (insideChild != nullptr) ok = insideChild->CaptureMapping(document) && ok;
  if (outsideChild != nullptr) ok = outsideChild->CaptureMapping(document) && ok;
  return ok;
}

// --- LeafNode -----------------------------------------------------------------------

bool LeafNode::Bind(const omAnimMapping& document, oStringA* /*errors*/) {
  BindName(document);
  const LeafParams* entry = document.FindLeaf(name.Handle());
  // A leaf the document does not list keeps its present binding and counts as success. A listed
  // one fails without a reference or loaded data, and then also keeps its binding; if Setup
  // refuses, the old binding is already gone.
  if (entry == nullptr) return true;
  if (entry->animRef == nullptr) return false;
  // The animation may have been loaded since the document was built.
  const auto* animation = reinterpret_cast<const omAnimation*>(entry->animRef->DataAddress());
  if (animation == nullptr) return false;
  return Setup(animation, *entry, entry->animName) != 0;
}

bool LeafNode::CaptureMapping(omAnimMapping& document) {
  if (!RegisterCapture(document)) return false;
  const omAnimPhaseChannel* channel = Channel();
  // An unbound leaf is listed by name but gets no leaf entry.
  if (channel == nullptr) return true;

  const char* bound = boundName.Text();
  // The part before the first colon is taken as the animation's name: "walk:left" gives "walk",
  // and a name without a colon is used whole.
  const char* colon = std::strchr(bound, ':');
  const oSymbol animName =
      colon == nullptr ? boundName : oSymbol(oStringA(std::string(bound, static_cast<size_t>(colon - bound)).c_str()));

  LeafParams& entry = document.LeafEntry(name);
  if (document.animSet != nullptr && (entry.animRef == nullptr || entry.animName != animName)) {
    // The document holds its own use of the animation it names, as one
    // built from a resource does.
    ResourceRef* reference = animName.IsEmpty() ? nullptr : document.animSet->Acquire(animName.Text());
    // Released only after the new use was acquired: if both lead to the same resource, it is not
    // left without this document's use in between.
    document.animSet->Release(entry.animRef);
    entry.animRef = reference;
  }
  entry.animName = animName;
  entry.anim = entry.animRef != nullptr ? reinterpret_cast<const omAnimation*>(entry.animRef->DataAddress()) : nullptr;

  // Mirrors what Setup reads: it clamps when kLoop is missing and reverses when kForwards is
  // missing, so a captured leaf binds back with the same looping and direction.
  uint32_t flags = (channel->phaseFlags & omAnimPhaseChannel::kClamp) != 0 ? LeafParams::kClampCopy : LeafParams::kLoop;
  if ((playback.playFlags & omAnimPlayback::kMirrored) != 0) flags |= LeafParams::kMirrored;
  if ((playback.playFlags & omAnimPlayback::kReversed) == 0) flags |= LeafParams::kForwards;
  if ((channel->phaseFlags & omAnimPhaseChannel::kPaused) != 0) flags |= LeafParams::kPaused;
  entry.flags = flags;
  entry.phase = channel->phase;
  entry.rate = channel->rate;
  return true;
}

// --- Weighted blend kinds -----------------------------------------------------------

bool omAnimBlendNode::Bind(const omAnimMapping& document, oStringA* errors) {
  BindName(document);
  const bool takesPriority = Kind() == kAnimPriorityBlendNode || Kind() == kAnimLeftoverBlendNode;
  if (const omAnimMapping::BlendEntry* entry = document.FindBlend(name.Handle())) {
    for (const BlendInputEntry& input : entry->inputs) {
      BlendInputLink* link = nullptr;
      for (uint32_t i = 0; i < inputs.Count() && link == nullptr; ++i) {
        // Inputs are found by their child's name, and the first match wins. Document entries
        // without such a child are skipped, and inputs the document does not name keep their
        // weights.
        if (inputs[i]->node->name == input.childName) link = inputs[i];
      }
      if (link == nullptr) continue;
      link->w0 = input.w0;
      link->w1 = input.w1;
      link->w2 = input.w2;
      // One weight above the epsilon of 0.001 is enough: 0, 0.2, 0 makes the input active, while
      // 0.0005, 0, 0 leaves it inactive.
      link->active =
          input.w0 > kAnimWeightEpsilon || input.w1 > kAnimWeightEpsilon || input.w2 > kAnimWeightEpsilon ? 1 : 0;
      if (takesPriority) link->priority = input.priority;
    }
  }
  bool ok = true;
  for (uint32_t i = 0; i < inputs.Count(); ++i) ok = inputs[i]->node->Bind(document, errors) && ok;
  return ok;
}

bool omAnimBlendNode::CaptureMapping(omAnimMapping& document) {
  bool ok = RegisterCapture(document);
  if (ok) {
    auto entryOf = [](const BlendInputLink& link) {
      BlendInputEntry entry;
      entry.childName = link.node->name;
      // An inactive input is written with a w0 of zero, whatever its link still holds; w1 and w2
      // go out as they stand.
      entry.w0 = link.active != 0 ? link.w0 : 0.0f;
      entry.w1 = link.w1;
      entry.w2 = link.w2;
      entry.priority = link.priority;
      return entry;
    };
    omAnimMapping::BlendEntry& entry = document.BlendEntryFor(name);
    // Emptied first, so that repeated captures do not pile up inputs.
    entry.inputs.clear();
    for (uint32_t i = 0; i < inputs.Count(); ++i) entry.inputs.push_back(entryOf(*inputs[i]));
    if (Kind() == kAnimAdditiveBlendNode) {
      if (const BlendInputLink* base = static_cast<const AdditiveBlendNode*>(this)->base) {
        // Appended last, so that the entries before it still match the inputs one to one.
        entry.inputs.push_back(entryOf(*base));
      }
    }
  }
  // Runs even after a name clash, so that the rest of the graph is still written.
  for (uint32_t i = 0; i < inputs.Count(); ++i) ok = inputs[i]->node->CaptureMapping(document) && ok;
  return ok;
}
