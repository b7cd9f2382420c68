#include "weapons/simple_mouse_look.h"

#include <gtest/gtest.h>

#include "weapons_fixture.h"

namespace {

using engine::PointerEvent;

// A character on the armory's stand, pitched a little in the scene data, and a finger on the
// 1000 x 500 test screen.
class SimpleMouseLookTest : public weapons_test::WeaponsTest {
protected:
    SimpleMouseLookTest() {
        world.LoadSceneFromText("Armory", R"({"objects": [
            {"name": "Character", "rotation": [10, 30, 0], "behaviours": [
              {"type": "SimpleMouseLook", "mouseSensitivity": 60}]}]})");
        character = world.FindByPath("Armory:Character");
        look = character->Get<SimpleMouseLook>();
    }
    void Touch(PointerEvent::Kind kind, float x) { world.QueuePointer({kind, {x, 250}, 0}); }
    float Yaw() const { return engine::Transform::ToEuler(character->transform().Rotation()).y; }
    float Pitch() const { return engine::Transform::ToEuler(character->transform().Rotation()).x; }

    engine::SceneObject* character = nullptr;
    SimpleMouseLook* look = nullptr;
};

// The pointer axis reads a tenth of the pixels dragged in a frame; each unit turns the
// character by mouseSensitivity x frame time degrees, rightwards lowering the yaw.
TEST_F(SimpleMouseLookTest, DraggingTurnsTheCharacterLevelAboutTheVertical) {
    EXPECT_EQ(look->mouseSensitivity, 60);
    Frames(1);
    EXPECT_NEAR(look->rotY, 30, 1e-4f);
    EXPECT_NEAR(Pitch(), 10, 1e-3f) << "untouched until a finger is down";

    // Pressed and held still: levelled at its yaw.
    Touch(PointerEvent::Kind::Press, 500);
    Frames(1);
    EXPECT_NEAR(look->rotY, 30, 1e-4f);
    EXPECT_NEAR(Yaw(), 30, 1e-3f);
    EXPECT_NEAR(Pitch(), 0, 1e-3f);

    // Two drags of one frame add up: 100 pixels are 10 units, 10 degrees at 60 per unit-second.
    Touch(PointerEvent::Kind::Drag, 550);
    Touch(PointerEvent::Kind::Drag, 600);
    Frames(1);
    EXPECT_NEAR(look->rotY, 20, 1e-3f);
    EXPECT_NEAR(Yaw(), 20, 1e-3f);
    Frames(3);  // held without moving
    EXPECT_NEAR(look->rotY, 20, 1e-3f);
    Touch(PointerEvent::Kind::Drag, 300);
    Frames(1);
    EXPECT_NEAR(look->rotY, 50, 1e-3f);

    // Released: a move of the pointer turns nothing.
    Touch(PointerEvent::Kind::Release, 300);
    Frames(1);
    Touch(PointerEvent::Kind::Drag, 900);
    Frames(1);
    EXPECT_NEAR(look->rotY, 50, 1e-3f);
    EXPECT_NEAR(Yaw(), 50, 1e-3f);
    EXPECT_EQ(world.PointerAxisX(), 0);
}

}  // namespace
