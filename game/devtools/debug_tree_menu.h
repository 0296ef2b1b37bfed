// DebugTreeMenu: an on-screen tree menu of text lines that the developer
// tools fill with their controls and findings, navigated one level at a
// time with five flags (1 up, 2 down, 4 expand, 8 collapse, 16 select).
//
// Every node draws one line: "0 " (no children) or "+ " (children), its
// text, then what its kind adds:
//   DebugMenuTextNode       nothing;
//   DebugMenuFloatNode      a bound float ("%f");
//   DebugMenuUIntNode       a bound u32 ("%u");
//   DebugMenuSeedNode       a bound u64 (decimal); selecting it stores a new
//                           random low word (high word 0) and sets its
//                           dirty flag;
//   DebugMenuToggleNode     " [ENABLED]" while its boolean is set; selecting
//                           it flips the boolean and sets its dirty flag
//                           when it has one;
//   DebugMenuBodyNode       a body's name, then " [v]" when bit 0 of its
//                           flags is set;
//   DebugMenuTimeLapseNode  "Set Timelapse to: " and its value; selecting
//                           it writes the value into the bound factor.
// A selected line is yellow (0xFFFFFF00), the others white.
//
// Nodes own their children and the menu its roots; bound values belong to
// the caller and must outlive the nodes. The thread that runs the tool.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/text/string.h"

class DebugDraw;
struct DebugVector;

class DebugMenuNode {
 public:
  static constexpr uint32_t kColour = 0xFFFFFFFFu;
  static constexpr uint32_t kSelectedColour = 0xFFFFFF00u;

  explicit DebugMenuNode(const oStringA& text) : text_(text) {}
  virtual ~DebugMenuNode() = default;
  DebugMenuNode(const DebugMenuNode&) = delete;
  DebugMenuNode& operator=(const DebugMenuNode&) = delete;

  // The line at the position and scale, yellow when selected.
  virtual void Draw(const DebugVector& position, DebugDraw& batch, float scale) const;
  virtual void Activate() {}

  // The marker, the text and the kind's suffix.
  oStringA Line() const;
  // Appends the child (owned) and makes this node its parent; answers it.
  static DebugMenuNode* AddChild(DebugMenuNode* parent, std::unique_ptr<DebugMenuNode> child);

  const oStringA& Text() const { return text_; }
  DebugMenuNode* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<DebugMenuNode>>& Children() const { return children_; }
  bool Selected() const { return selected_; }
  void SetSelected(bool selected) { selected_ = selected; }

 protected:
  // What the kind writes after the marker (its text, then its value).
  virtual void AppendBody(oStringA& line) const;

 private:
  oStringA text_;
  DebugMenuNode* parent_ = nullptr;
  std::vector<std::unique_ptr<DebugMenuNode>> children_;
  bool selected_ = false;
};

class DebugMenuTextNode final : public DebugMenuNode {
 public:
  explicit DebugMenuTextNode(const oStringA& text) : DebugMenuNode(text) {}
};

class DebugMenuFloatNode final : public DebugMenuNode {
 public:
  DebugMenuFloatNode(const oStringA& text, const float* value) : DebugMenuNode(text), value_(value) {}

 protected:
  void AppendBody(oStringA& line) const override;

 private:
  const float* value_;
};

class DebugMenuUIntNode final : public DebugMenuNode {
 public:
  DebugMenuUIntNode(const oStringA& text, const uint32_t* value) : DebugMenuNode(text), value_(value) {}

 protected:
  void AppendBody(oStringA& line) const override;

 private:
  const uint32_t* value_;
};

class DebugMenuSeedNode final : public DebugMenuNode {
 public:
  DebugMenuSeedNode(const oStringA& text, uint64_t* seed, bool* dirty)
      : DebugMenuNode(text), seed_(seed), dirty_(dirty) {}
  void Activate() override;

 protected:
  void AppendBody(oStringA& line) const override;

 private:
  uint64_t* seed_;
  bool* dirty_;
};

class DebugMenuToggleNode final : public DebugMenuNode {
 public:
  // dirty may be null.
  DebugMenuToggleNode(const oStringA& text, bool* value, bool* dirty)
      : DebugMenuNode(text), value_(value), dirty_(dirty) {}
  void Activate() override;

 protected:
  void AppendBody(oStringA& line) const override;

 private:
  bool* value_;
  bool* dirty_;
};

class DebugMenuBodyNode final : public DebugMenuNode {
 public:
  DebugMenuBodyNode(const oStringA& name, uint32_t flags) : DebugMenuNode(name), flags_(flags) {}

 protected:
  void AppendBody(oStringA& line) const override;

 private:
  uint32_t flags_;
};

class DebugMenuTimeLapseNode final : public DebugMenuNode {
 public:
  DebugMenuTimeLapseNode(float value, float* factor)
      : DebugMenuNode(oStringA("Set Timelapse to: ")), value_(value), factor_(factor) {}
  void Activate() override { *factor_ = value_; }

 protected:
  void AppendBody(oStringA& line) const override;

 private:
  float value_;
  float* factor_;
};

class DebugTreeMenu {
 public:
  enum Navigation : uint8_t { kUp = 1, kDown = 2, kExpand = 4, kCollapse = 8, kSelect = 16 };

  DebugTreeMenu() = default;
  DebugTreeMenu(const DebugTreeMenu&) = delete;
  DebugTreeMenu& operator=(const DebugTreeMenu&) = delete;

  // Appends the root (owned); the first root of an empty selection is
  // selected. Answers it.
  DebugMenuNode* AddRoot(std::unique_ptr<DebugMenuNode> node);
  // Adds navigation flags for the next update.
  void Press(uint8_t flags) { pending_ |= flags; }
  // Applies the pending flags (up and down together cancel, as do expand
  // and collapse), then clears them.
  void Update();
  // Every root destroyed; no open node, selection or flags.
  void Clear();
  // The open level's lines from the position down, one every lineStep.
  void DrawLevel(DebugDraw& batch, const DebugVector& position, float scale, float lineStep) const;

  const std::vector<std::unique_ptr<DebugMenuNode>>& Roots() const { return roots_; }
  DebugMenuNode* Open() const { return open_; }
  DebugMenuNode* Selected() const { return selected_; }
  uint8_t Pending() const { return pending_; }

 private:
  const std::vector<std::unique_ptr<DebugMenuNode>>& Level() const;
  void Select(DebugMenuNode* node);

  std::vector<std::unique_ptr<DebugMenuNode>> roots_;
  DebugMenuNode* open_ = nullptr;
  DebugMenuNode* selected_ = nullptr;
  uint8_t pending_ = 0;
};
