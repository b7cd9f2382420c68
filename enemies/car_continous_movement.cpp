/*
 * Derives a sway angle from the game clock and sets it as the object's rotation. Nothing
 * accumulates between frames, so after a pause through canIdleRotate the angle picks up where the
 * clock has got to, not where it stopped.
 */
#include "enemies/car_continous_movement.h"

#include <cmath>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace {
// `t` bounced between 0 and `length`: up from 0, back down, and so on.
double PingPong(double t, double length) {
    const double period = 2 * length;
    // The remainder lies within one period: for t 1.5 and length 1 it is 1.5, and the result is 1
    // - 0.5 = 0.5, on the way down.
    const double r = t - std::floor(t / period) * period;
    return length - std::abs(r - length);
}
}  // namespace

IC_REGISTER(CarContinousMovement, t) {
    t.Field("car", &CarContinousMovement::car);
    t.Field("boat", &CarContinousMovement::boat);
    t.Field("helicopter", &CarContinousMovement::helicopter);
    t.Field("speed", &CarContinousMovement::speed);
    t.Field("minRotAngleY", &CarContinousMovement::minRotAngleY);
    t.Field("maxRotAngleY", &CarContinousMovement::maxRotAngleY);
    t.Field("canIdleRotate", &CarContinousMovement::canIdleRotate);
    t.State("angle", [](const CarContinousMovement& c) { return c.SwayAngle(); });
}

float CarContinousMovement::SwayAngle() const {
    const double p = PingPong(world().time().Now() * speed, 1);
    // Smoothstep: flat at 0 and 1, so the sway eases at both ends; p = 0.25 gives about 0.156.
    const double s = p * p * (3 - 2 * p);
    return static_cast<float>(minRotAngleY + (maxRotAngleY - minRotAngleY) * s);
}

void CarContinousMovement::Update() {
    if (!canIdleRotate) return;
    const float angle = SwayAngle();
    engine::Transform& t = transform();
    // Each call replaces the whole rotation, zeroing the other two axes.
    if (car) t.SetRotation(engine::Transform::FromEuler({0, angle, 0}));
    if (boat) t.SetRotation(engine::Transform::FromEuler({angle, 0, 0}));
    if (helicopter) t.SetRotation(engine::Transform::FromEuler({0, 0, angle}));
}
