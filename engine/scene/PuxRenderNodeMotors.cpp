// The render node's tween shortcuts and the motor step of removeAllChildren: each shortcut
// starts a motor on the node through the shared event manager, which holds it while it runs.
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxRenderNode.h"

namespace {

// A point counts unless both coordinates hold the marker, so a point with only one marker
// coordinate is still a point.
bool isPoint(PuxPoint point) {
    return point.x != PuxNoPointMarker || point.y != PuxNoPointMarker;
}

// Only position motors are removed, so a fade, scale or rotation already running on the node
// continues.
void removePositionMotors(PuxRenderNode* node) {
    if (PuxEventManager* manager = PuxSharedEventManager()) {
        manager->removeMotorsOfNodeProperty(node, PuxMotorPropertyPosition);
    }
}

// A delay of zero or less leaves the delay the motor was made with.
void setDelay(PuxMotor* motor, float delay) {
    if (delay > 0) motor->delay = delay;
}

} // namespace

void PuxRenderNode::removeMotorsOfChild(PuxRenderNode* child) {
    if (PuxEventManager* manager = PuxSharedEventManager()) manager->removeMotorsOfNode(child);
}

// Earlier position motors are removed first so that only this one drives the position, starting
// from where the node is now.
PuxMotor* PuxRenderNode::moveTo(PuxPoint target, float duration, float delay) {
    removePositionMotors(this);
    PuxMotor* motor = PuxMotor::positionMotor(PuxEaseOutQuad, duration, this, position(), target);
    setDelay(motor, delay);
    return motor;
}

void PuxRenderNode::slideOut(int32_t direction, float duration, float delay) {
    removePositionMotors(this);
    const PuxPoint target = slideTarget(direction);
    // For a direction without an edge, the existing position motors are still removed, but no new
    // motor starts.
    if (!isPoint(target)) return;
    setDelay(PuxMotor::positionMotor(PuxEaseOutQuad, duration, this, position(), target), delay);
}

void PuxRenderNode::slideIn(int32_t direction, float duration, float delay) {
    removePositionMotors(this);
    const PuxPoint origin = slideTarget(direction);
    if (!isPoint(origin)) return;
    // The motor runs from the mirrored point back to the current position, so the node appears to
    // enter from beyond that edge.
    setDelay(PuxMotor::positionMotor(PuxEaseOutQuad, duration, this, origin, position()), delay);
}

PuxMotor* PuxRenderNode::pulse(float duration, float amount) {
    // Scale runs between amount and 1 on a sine curve and loops until removed.
    PuxMotor* motor = PuxMotor::scaleMotor(PuxEaseSineWave, duration, this, amount, 1.0f);
    motor->setLoop(true);
    return motor;
}

PuxMotor* PuxRenderNode::punch(float amount, float duration) {
    return PuxMotor::scaleMotor(PuxEasePunch, duration, this, 1.0f, amount);
}

PuxMotor* PuxRenderNode::fadeOut(float duration) {
    return PuxMotor::alphaMotor(PuxEaseLinear, duration, this, 1, 0);
}

PuxMotor* PuxRenderNode::fadeIn(float duration) {
    return PuxMotor::alphaMotor(PuxEaseLinear, duration, this, 0, 1);
}

void PuxRenderNode::wobble(float angle, float duration) {
    // Rotation swings from -angle to +angle, ping-ponging; the motor is not returned.
    PuxMotor::rotationMotor(PuxEaseLinear, duration, this, -angle, angle)->setPingPong(1);
}

PuxMotor* PuxRenderNode::wiggle(float amount, float duration) {
    // The second point carries amount in both coordinates rather than a destination.
    return PuxMotor::positionMotor(PuxEaseWiggle, duration, this, position(), PuxPoint(amount, amount));
}

// Removes the motors of this node only; the children's motors keep running.
void PuxRenderNode::stopMotors() {
    if (PuxEventManager* manager = PuxSharedEventManager()) manager->removeMotorsOfNode(this);
}
