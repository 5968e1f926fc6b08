#pragma once

#include <cstddef>
#include <vector>

#include "gui/basiccontainer.h"
#include "gui/listeners.h"

namespace gui {

// Shows one content widget through a viewport scrolled by touch: drags move the content, a quick flick
// keeps it moving along a decelerating path, scripts start timed scroll animations, and the bars'
// markers can be dragged or the bars tapped for a page step. Reports reaching an end to its widget
// listeners (kinds 1 top, 2 bottom, 3 left, 4 right) and can stay pinned to the bottom while the content
// grows. Game thread only.
class ScrollArea : public BasicContainer, public MouseListener, public WidgetListener {
public:
    enum ScrollPolicy { SHOW_ALWAYS = 0, SHOW_NEVER = 1, SHOW_AUTO = 2 };
    // Target of the content-or-self accessors.
    enum Target { SELF = 0, CONTENT = 1 };
    enum LimitKind { LIMIT_TOP = 1, LIMIT_BOTTOM = 2, LIMIT_LEFT = 3, LIMIT_RIGHT = 4 };

    // A fling lasts at most this many frames; a scroll animation at most kMaxAnimationSteps + 1.
    static constexpr int kMaxFlingPoints = 51;
    static constexpr int kMaxAnimationSteps = 3600;

    struct PathPoint {
        int x;
        int y;
    };

    ScrollArea();
    ScrollArea(Widget* content, bool owned);
    ~ScrollArea() override;

    // The old content stops being listened to and is detached (an owned one stays owned until the
    // scroll area dies); a new one is added at (0, 0).
    void setContent(Widget* widget, bool owned);
    Widget* getContent() const;
    // Content taken out by remove or clear is no longer listened to, so that it never calls back into a
    // scroll area that died before it.
    void remove(Widget* widget, bool deleteIt = false) override;
    void clear(bool deleteOwned = true) override;

    // Policies outside 0..2 raise "... scroll policy invalid." and leave the stored one.
    void setHorizontalScrollPolicy(int policy);
    int getHorizontalScrollPolicy() const { return horizontalPolicy_; }
    void setVerticalScrollPolicy(int policy);
    int getVerticalScrollPolicy() const { return verticalPolicy_; }

    // Clamped to 0..maximum; reaching an end from elsewhere sends the limit event.
    void setVerticalScrollAmount(int amount);
    int getVerticalScrollAmount() const { return verticalScroll_; }
    void setHorizontalScrollAmount(int amount);
    int getHorizontalScrollAmount() const { return horizontalScroll_; }
    int getVerticalMaxScroll();
    int getHorizontalMaxScroll();

    void setScrollbarWidth(int width);
    int getScrollbarWidth() const { return scrollbarWidth_; }
    // Keep the view at the bottom while the content grows, unless scrolled more than 5 pixels up.
    void setScrollFromBack(bool flag);
    bool isScrollFromBack() const { return scrollFromBack_; }
    bool isAwayFromBottom() const { return awayFromBottom_; }
    bool isVerticalBarVisible() const { return verticalBarVisible_; }
    bool isHorizontalBarVisible() const { return horizontalBarVisible_; }
    bool isAnimating() const { return animating_; }
    // Points still to be replayed, one per logic step.
    size_t getPathLength() const { return path_.size() - pathPosition_; }

    // Which 0: the widget's own nine-grid; 1: the background layer's nine-grid.
    void setNineGridRect(const Rectangle& rectangle, int which);
    const Rectangle& getClientNineGrid() const { return clientNineGrid_; }
    const Rectangle& getBackgroundImageRect() const { return backgroundImageRect_; }
    bool isBackgroundNineGridDrawn() const { return backgroundNineGridDrawn_; }
    virtual void setCornerRadiusWithContent(int radius);

    // Content-or-self accessors: target 0 is the scroll area, 1 its content ("There's no content here!"
    // without one).
    int getTargetWidth(int target);
    int getTargetHeight(int target);
    unsigned getTargetFrameSize(int target);
    int getTargetX(int target);
    int getTargetY(int target);
    void setTargetPosition(int target, int x, int y);
    void setTargetWidth(int target, int width);
    void setTargetHeight(int target, int height);
    void setTargetBaseColor(int target, const Color& color);
    void setTargetForegroundColor(int target, const Color& color);
    void setTargetBackgroundColor(int target, const Color& color);

    // Bar and marker rectangles in the scroll area's coordinates; empty for a hidden bar.
    Rectangle getVerticalBarDimension() const;
    Rectangle getHorizontalBarDimension() const;
    Rectangle getVerticalMarkerDimension();
    Rectangle getHorizontalMarkerDimension();

    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override;
    void mouseWheelMovedUp(MouseEvent& event) override;
    void mouseWheelMovedDown(MouseEvent& event) override;
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;
    void mouseEntered(MouseEvent& event) override;
    void mouseExited(MouseEvent& event) override;

    // Scrolls by -dx, -dy over about max(30, (steps < 30 ? 50 : steps) * factor) logic steps; input is
    // ignored until it ends. Values that are not finite start nothing.
    virtual void setScrollAnimation(int dx, int dy, int steps, float factor);
    virtual void dragTo(int x, int y);
    void widgetResized(const WidgetEvent& event) override;
    void death(const Event& event) override;

    virtual void drawBackground(Graphics* graphics);
    virtual void drawVBar(Graphics* graphics);
    virtual void drawHBar(Graphics* graphics);
    virtual void drawVMarker(Graphics* graphics);
    virtual void drawHMarker(Graphics* graphics);
    virtual void checkPolicies();

    void draw(Graphics* graphics) override;
    void logic() override;
    Widget* getWidgetAt(int x, int y) override;
    Rectangle getChildrenArea() override;
    void showWidgetPart(Widget* widget, Rectangle area) override;
    void setOpaque(bool opaque) override { opaque_ = opaque; }
    bool isOpaque() const override { return opaque_; }

private:
    // Input is ignored (and consumed) while disabled, hidden or animating.
    bool ignoresInput() const { return !isEnabled() || animating_; }
    Widget& contentOrThrow();
    Widget& target(int which);
    void buildFling(const MouseEvent& press, const MouseEvent& release);
    // Layer index's image while the image layers are shown, else null.
    Image* layerImage(size_t index) const;
    void drawSliced(Graphics* graphics, const Rectangle& area, Image* image);
    void drawClassicMarker(Graphics* graphics, const Rectangle& marker);
    void drawClassicBar(Graphics* graphics, const Rectangle& bar, bool vertical);

    int verticalScroll_ = 0;
    int horizontalScroll_ = 0;
    int scrollbarWidth_ = 12;
    int horizontalPolicy_ = SHOW_AUTO;
    int verticalPolicy_ = SHOW_AUTO;
    bool verticalBarVisible_ = false;
    bool horizontalBarVisible_ = false;
    bool verticalMarkerDragged_ = false;
    bool horizontalMarkerDragged_ = false;
    int horizontalMarkerDragOffset_ = 0;
    int verticalMarkerDragOffset_ = 0;
    bool opaque_ = true;
    Rectangle clientNineGrid_;
    Rectangle backgroundImageRect_;
    bool backgroundNineGridDrawn_ = false;
    bool scrollFromBack_ = false;
    bool awayFromBottom_ = false;
    int lastDragX_ = 0;
    int lastDragY_ = 0;
    // Replayed from pathPosition_ on; the storage is kept, so replaying allocates nothing.
    std::vector<PathPoint> path_;
    size_t pathPosition_ = 0;
    bool animating_ = false;
};

}  // namespace gui
