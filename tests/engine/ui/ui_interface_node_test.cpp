/*
 * Attaches listeners to a node, walks them with ForEachListener and compares the visiting order,
 * the listener count and the logged hook calls. HookedNode records its protected hooks in a
 * vector, and WalkNames turns a walk into a string, so one comparison checks both membership and
 * order. The cases cover plain attaching and detaching, changes made from inside a walk, and
 * detaching listeners that are not attached.
 */
#include "engine/ui/ui_interface_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HookedNode : public UIInterfaceNode {
 public:
  std::vector<std::string> hooks;

 protected:
  void OnFirstListenerAttached() override { hooks.push_back("first"); }
  void OnLastListenerDetached() override { hooks.push_back("last"); }
  void OnListenerAttached(UIInterfaceListener*) override { hooks.push_back("attached"); }
  void OnListenerDetached(UIInterfaceListener*) override { hooks.push_back("detached"); }
};

struct NamedListener : UIInterfaceListener {
  explicit NamedListener(char n) : name(n) {}
  char name;
};

std::string WalkNames(UIInterfaceNode& node) {
  std::string order;
  // The static_cast holds because these tests attach nothing but NamedListener objects.
  node.ForEachListener([&](UIInterfaceListener* l) { order += static_cast<NamedListener*>(l)->name; });
  return order;
}

TEST(UIInterfaceNodeTest, ListenersAreWalkedInAttachmentOrderAndHooksFireAtTheEdges) {
  HookedNode node;
  EXPECT_STREQ(node.NodeName(), "UNNAMED INTERFACE");
  NamedListener a('a'), b('b'), c('c');
  node.AttachListener(&a);
  node.AttachListener(&b);
  EXPECT_EQ(WalkNames(node), "ab");
  node.AttachListener(&c);
  EXPECT_EQ(WalkNames(node), "abc");
  node.DetachListener(&b);
  EXPECT_EQ(WalkNames(node), "ac");
  EXPECT_EQ(node.ListenerCount(), 2);
  node.DetachListener(&a);
  node.DetachListener(&c);
  EXPECT_EQ(WalkNames(node), "");
  // "first" precedes the "attached" of a, and "last" follows the final "detached"; b and c join a
  // node that already has a listener, so they log "attached" alone.
  EXPECT_EQ(node.hooks, (std::vector<std::string>{"first", "attached", "attached", "attached", "detached", "detached",
                                                  "detached", "last"}));
}

TEST(UIInterfaceNodeTest, ChangesDuringAWalkTakeEffectAsTheWalkGoes) {
  HookedNode node;
  NamedListener a('a'), b('b'), c('c'), d('d');
  node.AttachListener(&a);
  node.AttachListener(&b);
  node.AttachListener(&c);
  // a detaches c (skipped at once) and attaches d (reached by the next walk).
  std::string order;
  node.ForEachListener([&](UIInterfaceListener* l) {
    order += static_cast<NamedListener*>(l)->name;
    if (l == &a) {
      node.DetachListener(&c);
      node.AttachListener(&d);
    }
  });
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(WalkNames(node), "abd");
  // A listener detached before it joined the active list is gone as well.
  NamedListener e('e');
  node.AttachListener(&e);
  node.DetachListener(&e);
  EXPECT_EQ(WalkNames(node), "abd");
  // Five listeners were attached in all; c and e are gone, which leaves a, b and d.
  EXPECT_EQ(node.ListenerCount(), 3);
}

TEST(UIInterfaceNodeTest, DetachingAStrangerChangesNothing) {
  HookedNode node;
  NamedListener a('a'), stranger('s');
  node.AttachListener(&a);
  node.DetachListener(&stranger);
  // A null listener is accepted and leaves both the count and the hook log as they were.
  node.DetachListener(nullptr);
  EXPECT_EQ(node.ListenerCount(), 1);
  EXPECT_EQ(WalkNames(node), "a");
  // Detaching twice lowers the count once: the last-listener hook fires once.
  node.DetachListener(&a);
  node.DetachListener(&a);
  EXPECT_EQ(node.ListenerCount(), 0);
  EXPECT_EQ(node.hooks, (std::vector<std::string>{"first", "attached", "detached", "last"}));
}

}  // namespace
