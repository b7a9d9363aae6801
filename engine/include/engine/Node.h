#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Action;
class Canvas;
class Context;

// A node of the scene graph. Its position is where its anchor point sits in the parent's space;
// scale and rotation (degrees clockwise) turn around the anchor. Children are placed in the
// parent's content box (origin at its bottom-left corner). A parent retains its children.
//
// Actions and scheduled callbacks of a node advance only while the node is running, that is,
// while it belongs to the running scene; those started before (during a scene's init) wait.
class Node : public Ref {
 public:
  static Node* create();
  virtual bool init();

  // --- tree -------------------------------------------------------------------------------
  // Children with equal z keep the order in which they were added; larger z is drawn in front.
  virtual void addChild(Node* child, int localZOrder = 0);
  void removeChild(Node* child);
  void removeAllChildren();
  void removeFromParent();
  Node* getParent() const { return parent_; }
  const std::vector<Node*>& getChildren() const { return children_; }
  // The children sorted as they are drawn: by z, then by the order they were added.
  const std::vector<Node*>& getChildrenInDrawOrder();

  // --- placement and look -----------------------------------------------------------------
  void setPosition(float x, float y);
  void setPosition(Vec2 p) { setPosition(p.x, p.y); }
  Vec2 getPosition() const { return position_; }
  void setAnchorPoint(Vec2 anchor);
  Vec2 getAnchorPoint() const { return anchor_; }
  void setScale(float s) { setScale(s, s); }
  void setScale(float sx, float sy);
  void setScaleX(float sx) { setScale(sx, scaleY_); }
  void setScaleY(float sy) { setScale(scaleX_, sy); }
  float getScale() const { return scaleX_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  void setRotation(float degreesClockwise);
  float getRotation() const { return rotation_; }
  // A hidden node hides its whole subtree and takes no taps.
  void setVisible(bool visible);
  bool isVisible() const { return visible_; }
  // Opacity and colour belong to this node alone; they do not cascade to children unless the
  // parent asks for it: then a child is drawn faded by the parent's opacity as well as its own
  // (and by its grandparent's, while the chain of parents asks for it).
  void setOpacity(uint8_t opacity);
  uint8_t getOpacity() const { return opacity_; }
  void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }
  bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
  // The opacity the node is drawn with.
  uint8_t getDisplayedOpacity() const;
  void setColor(Color3B color);
  Color3B getColor() const { return color_; }
  void setLocalZOrder(int z);
  int getLocalZOrder() const { return z_; }
  void setContentSize(Size size);
  Size getContentSize() const { return contentSize_; }

  // The content box mapped into the parent's space, as an axis-aligned rectangle.
  Rect getBoundingBox() const;
  // The content box mapped through every ancestor's transform onto the screen, as an
  // axis-aligned rectangle in pixels.
  Rect getWorldBoundingBox() const;
  Affine getNodeToParentTransform() const;
  Affine getNodeToWorldTransform() const;
  Vec2 convertToWorldSpace(Vec2 local) const { return getNodeToWorldTransform().apply(local); }
  // True when this node and every ancestor is visible.
  bool isVisibleInTree() const;

  // --- actions ----------------------------------------------------------------------------
  // Starts the action on this node and returns it. The action is stepped once per frame with
  // the frame's dt, in the order actions were started.
  Action* runAction(Action* action);
  // Drops every action of this node, including the callbacks they still had to make.
  void stopAllActions();
  void stopAction(Action* action);
  int getNumberOfRunningActions() const;

  // --- scheduling -------------------------------------------------------------------------
  // update(dt) once per frame.
  void scheduleUpdate();
  void unscheduleUpdate();
  // A repeating timer: callback(elapsed) every interval seconds (at most once per frame; time
  // beyond the interval carries over). A key names the timer for unschedule; scheduling an
  // existing key replaces it. Keys are at most 31 characters.
  void schedule(std::function<void(float)> callback, float interval, std::string_view key);
  void unschedule(std::string_view key);
  // Removes the per-frame update and every timer of this node.
  void unscheduleAllCallbacks();
  virtual void update(float dt);

  // --- lifecycle --------------------------------------------------------------------------
  // The context the node was made in: its scheduler, actions and touches are the node's.
  Context& getContext() const { return context_; }
  bool isRunning() const { return running_; }
  // The back key (Escape on the desktop) was pressed: true when this node acted on it. The
  // director asks the running scene's nodes, front-most first, until one does.
  virtual bool onBackKey() { return false; }
  virtual void onEnter();
  virtual void onExit();

  // --- drawing ----------------------------------------------------------------------------
  // Draws this node and its subtree: children with negative z first, then the node, then the
  // rest, each with its own transform.
  void visit(Canvas& canvas, const Affine& parentToWorld);
  virtual void draw(Canvas& canvas, const Affine& nodeToWorld);

 protected:
  Node();
  ~Node() override;
  // Tells the director that the next frame looks different: a subclass calls it when a value
  // its draw() uses really changed.
  void noteVisibleChange();

 private:
  Context& context_;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  Vec2 position_;
  Vec2 anchor_;
  float scaleX_ = 1;
  float scaleY_ = 1;
  float rotation_ = 0;
  bool visible_ = true;
  bool running_ = false;
  bool childrenDirty_ = false;
  bool cascadeOpacity_ = false;
  uint8_t opacity_ = 255;
  Color3B color_;
  int z_ = 0;
  unsigned arrival_ = 0;  // order of insertion among siblings, for stable z sorting
  Size contentSize_;
};

}  // namespace engine
