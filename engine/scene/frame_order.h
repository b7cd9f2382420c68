#pragma once
// The order of one frame. World::Frame runs these phases in this order, every frame:
//
//  0. Posted         Actions posted from any thread (World::Post) since the last frame run, in
//                    the order they were posted.
//  1. SceneLoads     Scene loads and unloads asked for in an earlier frame complete; the new
//                    objects' Awake and OnEnable run; the load operations report done.
//  2. Input          Pointer presses, drags and releases queued since the last frame are handed
//                    to the pointer handlers (the user interface).
//  3. Physics        Zero or more fixed steps of FixedDeltaTime game seconds: FixedUpdate of every
//                    started behaviour, then the physics step with its trigger and collision
//                    hooks. Those reach every active and enabled behaviour, started or not: one
//                    that arrived since the last frame hears its first contacts before its Start.
//  4. Start          Start of every behaviour that is active and enabled and has not started;
//                    behaviours created by a Start start in this phase too.
//  5. Update         Update of every started behaviour that is active and enabled; then the frame
//                    callbacks (World::AddFrameCallback) in the order they were added, with the
//                    scaled frame time, a callback added during this frame's Update included.
//  6. Sequences      Timed sequences whose frame, seconds or condition wait is over resume.
//  7. LateUpdate     LateUpdate of every started behaviour that is active and enabled.
//  8. EndOfFrame     Timed sequences waiting for the end of the frame resume.
//  9. Destruction    Objects whose destruction was asked for (and whose delay is over) run
//                    OnDisable and OnDestroy and are freed; ended sequences are freed.
// 10. Persistence    The settings store writes to its file when its schedule is due.
//     (Idle)         Last, with the phase back to Idle, the observers' OnFrameEnd: everything the
//                    frame destroyed is gone by then.
//
// Walks over behaviours see the behaviours that existed when the walk began: a behaviour created
// during a walk first runs in the next phase that starts after it; one destroyed during a walk
// stays valid (its object reads PendingDestroy) until phase 9. Activation and deactivation run
// their hooks at once, on the objects whose effective state changes. A Single scene load made
// now (LoadSceneNow) from inside a walk, a hook or a sequence brings the new scene at once and
// takes the old scenes out of the loaded list; their objects are destroyed in phase 9.
namespace engine {

enum class FramePhase {
    Idle,
    Posted,
    SceneLoads,
    Input,
    Physics,
    Start,
    Update,
    Sequences,
    LateUpdate,
    EndOfFrame,
    Destruction,
    Persistence,
};

const char* FramePhaseName(FramePhase phase);

}  // namespace engine
