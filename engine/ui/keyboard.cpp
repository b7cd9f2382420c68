/*
 * Stamps each ASCII key, per world, with the frame it goes down in, so a press lapses by itself as
 * frames advance.
 */
#include "engine/ui/keyboard.h"

#include <array>
#include <cstdint>

#include "engine/scene/world.h"

namespace engine::Keyboard {

namespace {
// The frame in which each key last went down (0: never).
struct KeyState {
    explicit KeyState(World&) {}
    std::array<uint64_t, 128> downFrame{};
};

uint64_t* Slot(char key) {
    // A negative char becomes 128 or more here, so the range check refuses it.
    const auto k = static_cast<unsigned char>(key);
    if (k >= 128) return nullptr;
    return &World::Current().Service<KeyState>().downFrame[k];
}
}  // namespace

bool GetKeyDown(char key) {
    const uint64_t* s = Slot(key);
    return s && *s != 0 && *s == World::Current().time().FrameCount();
}

void PressKey(char key) {
    // Pressed in frame 7, a key stores 8 and reads as down only during frame 8.
    if (uint64_t* s = Slot(key)) *s = World::Current().time().FrameCount() + 1;
}

}  // namespace engine::Keyboard
