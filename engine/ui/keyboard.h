#pragma once
// Keyboard keys, for development aids only: touch devices never press one.
namespace engine::Keyboard {

// True during the frame in which `key` (an upper-case letter or a digit) went down.
bool GetKeyDown(char key);
// Presses `key`; it counts as going down in the next frame (the window front end, tests).
void PressKey(char key);

}  // namespace engine::Keyboard
