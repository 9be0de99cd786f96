// PuxRenderNode: the base of everything a scene draws, with its 2-D transform, colour, bounds,
// render group, shader, drawable and children, the drawing walk through the foundation's matrix
// stack, the program-wide render-group counters, and the filled rectangle PuxRenderRect.
#pragma once

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>

class PuxGraphicsDrawable;
class PuxMotor;
class PuxShader;

// The float the engine stores in both coordinates of a point to mean "no point" (bits 0xce932c06).
constexpr float PuxNoPointMarker = -1234567936.0f;

// Render flags: the low 16 bits name the group, bit 0x10000 draws the node in every group.
constexpr uint32_t PuxRenderGroupMask = 0xffff;
constexpr uint32_t PuxRenderFlagsMask = 0xffff0000;
constexpr uint32_t PuxRenderInEveryGroup = 0x10000;

// Directions of slideTarget and the slide shortcuts.
enum : int32_t {
    PuxSlideLeft = 1,
    PuxSlideRight = 2,
    PuxSlideTop = 4,
    PuxSlideBottom = 5,
};

// Where a node's fields share a name with one of its operations, the field carries a trailing
// underscore; the operation is what callers use.
class PuxRenderNode : public PuxObject {
public:
    PuxRenderNode();
    ~PuxRenderNode() override;
    const char* className() override;

    virtual void spareHook1();
    virtual void spareHook2();
    virtual void releaseRenderData();
    virtual void update(float dt);
    virtual bool intersectsRect(PuxRect rect, const float* matrix);
    virtual bool isOnScreen(const float* matrix);
    virtual void render();
    virtual void renderAt(PuxPoint point);
    virtual bool prepareToDraw();
    virtual void draw();
    virtual void renderChildren();
    virtual PuxRenderNode* parent();
    virtual void setParent(PuxRenderNode* node);
    virtual PuxPoint position();
    virtual void setPosition(PuxPoint point);
    virtual float rotation();
    virtual void setRotation(float degrees);
    virtual float scale();
    virtual void setScaleValue(float value);
    virtual void setScaleXY(float sx, float sy);
    virtual void setScale(float value);
    virtual PuxColor color();
    virtual void setColor(PuxColor colour);
    virtual PuxRect bounds();
    virtual void setBounds(PuxRect rect);
    virtual bool isHidden();
    virtual void setHidden(bool hide);
    virtual void setCenteredXY(bool x, bool y);
    virtual void setCentered(bool centred);
    virtual float alpha();
    virtual void setAlpha(float value);
    virtual void setColorWithChildren(PuxColor colour);
    virtual PuxShader* defaultShader();
    virtual void setShaderId(int32_t id);
    // A shader, a number, a name or a dictionary, resolved by the shared shader library.
    virtual void setShader(PuxObject* descriptor);
    virtual PuxShader* shader();
    virtual void setRenderFlags(uint32_t flags);
    virtual void setRenderGroup(uint32_t group);
    virtual void addRenderFlags(uint32_t flags);
    virtual void removeRenderFlags(uint32_t flags);
    virtual PuxPoint worldPosition();
    virtual float worldRotation();
    virtual float scaleX();
    virtual float scaleY();
    virtual PuxPoint scaleXY();
    virtual PuxPoint worldScale();
    virtual bool isCentered();
    virtual void setLinearFilter(bool linear);
    // Bit 31 bottom, 0x40000000 right, 0x20000000 centre.
    virtual void setAlignment(uint32_t flags);
    virtual void setPremultipliedAlpha(bool premultiplied);
    virtual bool premultipliedAlpha();
    virtual void setFlipY(bool flip);
    virtual bool flipY();
    virtual void setFlipX(bool flip);
    virtual bool flipX();
    virtual PuxRect boundingBox();
    virtual PuxPoint contentSize();
    virtual PuxPoint imageSize();

    // A new autoreleased node, registered with the live-object tracker.
    static PuxRenderNode* create();
    // Removes and releases every child; the empty list stays.
    void removeAllChildren();
    // The position mirrored beyond the design area's edge in the direction, or the marker in both
    // coordinates for a direction without an edge.
    PuxPoint slideTarget(int32_t direction);

    // Tween shortcuts; each motor is registered with the event manager and returned autoreleased.
    PuxMotor* moveTo(PuxPoint target, float duration, float delay);
    void slideOut(int32_t direction, float duration, float delay);
    void slideIn(int32_t direction, float duration, float delay);
    PuxMotor* pulse(float duration, float amount);
    PuxMotor* punch(float amount, float duration);
    PuxMotor* fadeOut(float duration);
    PuxMotor* fadeIn(float duration);
    void wobble(float angle, float duration);
    PuxMotor* wiggle(float amount, float duration);
    void stopMotors();

    PuxList<PuxRenderNode*>* children = nullptr; // owned; made by whoever adds the first child
    PuxRenderNode* parent_ = nullptr;            // not retained
    PuxGraphicsDrawable* drawable = nullptr;     // retained
    PuxShader* shader_ = nullptr;                // retained
    PuxPoint position_{0, 0};
    PuxColor color_{1, 1, 1, 1};
    // Empty: the largest finite float as min corner, the smallest positive normal float as max.
    PuxRect bounds_{{3.4028235e38f, 3.4028235e38f}, {1.1754944e-38f, 1.1754944e-38f}};
    uint32_t renderFlags = 0;
    float scaleX_ = 1;
    float scaleY_ = 1;
    float rotation_ = 0; // degrees, drawn as a rotation by minus this angle
    bool hidden = false;
    bool premultipliedAlpha_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
    uint64_t userValue = 0;
    uint64_t userValue2 = 0;

private:
    // The motor removal step of removeAllChildren, defined with the motor shortcuts.
    static void removeMotorsOfChild(PuxRenderNode* child);
};

// A filled rectangle in the node's colour, drawn in the current top matrix without the walk.
class PuxRenderRect : public PuxRenderNode {
public:
    void render() override;
    PuxRect boundingBox() override;
    PuxPoint contentSize() override;

    PuxRect rect{{0, 0}, {0, 0}};
};

// Enable counters of render groups 0 to 7, starting at (1, 0, 0, 0, 0, 0, 0, 0).
extern int32_t PuxRenderGroupCounters[8];
// For groups 1 to 7: the group's counter up (down) and group 0's down (up); others are ignored.
void PuxRenderGroupEnable(uint32_t group);
void PuxRenderGroupDisable(uint32_t group);
// True with bit 0x10000, else while the group's counter is above 0. Groups 8 and above have no
// counter and are drawn only with bit 0x10000.
bool PuxRenderGroupIsVisible(uint32_t flags);
