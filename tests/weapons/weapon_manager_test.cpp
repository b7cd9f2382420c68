#include "weapons/weapon_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/motion/ik.h"
#include "engine/scene/assets.h"
#include "engine/ui/ui.h"
#include "weapons/weapon.h"
#include "weapons_fixture.h"

namespace {

using engine::SceneObject;

// Three pistols and two secondary guns under the character, the loadout on it, and the HUD's
// weapon buttons as its first frame leaves them: both groups hidden.
class LoadoutTest : public weapons_test::ArmedStageTest {
protected:
    LoadoutTest() {
        for (const char* name : {"p0", "p1", "p2", "s0", "s1"})
            engine::Assets::AddPicture({name, "", {1, 1, 1, 1}});
        primaryGroup = ButtonGroup("Primary", hud->primaryWeaponBtn, hud->primaryButtonImage);
        secondaryGroup =
            ButtonGroup("Secondary", hud->secondaryWeaponBtn, hud->secondaryButtonImage);
        hud->primaryWeaponsSprite = {Picture("p0"), Picture("p1"), Picture("p2")};
        hud->secondaryWeaponsSprite = {Picture("s0"), Picture("s1")};
        hud->reloadingOverlayImage = world.CreateObject("Reload")->AddBehaviour<engine::Image>();
        hud->reloadingOverlayImage->object().SetActive(false);
        hud->reloadingImage = world.CreateObject("Fill", &hud->reloadingOverlayImage->object())
                                  ->AddBehaviour<engine::Image>();

        for (int i = 0; i < 3; ++i)
            pistols.push_back(MakeGun("Pistol" + std::to_string(i), true, 30, 4));
        rifle0 = MakeGun("Rifle0", false, 10, 4);
        rifle1 = MakeGun("Rifle1", false, 3, 4);
        rifle1->coolDownTime = 5;
    }

    // The loadout put on the character (it comes on at once), after the store says what was
    // bought; its set-up waits for the next frame, by when its fields are filled.
    void StartLoadout(int primary, int secondary, bool secondaryBought) {
        Utils::SelectedPrimaryWeaponIndex(world, primary);
        Utils::SelectedSecondaryWeaponIndex(world, secondary);
        Utils::IsSecondaryAvailable(world, secondaryBought);
        loadout = player->object().AddBehaviour<WeaponManager>();
        loadout->playerController = player;
        for (Weapon* p : pistols) loadout->primaryWeapons.push_back(&p->object());
        loadout->secondaryWeapons = {&rifle0->object(), &rifle1->object()};
    }

    SceneObject* ButtonGroup(const std::string& name, engine::Ref<engine::Button>& button,
                             engine::Ref<engine::Image>& picture) {
        SceneObject* group = world.CreateObject(name + "Group");
        button = world.CreateObject("Button", group)->AddBehaviour<engine::Button>();
        picture = world.CreateObject("Picture", group)->AddBehaviour<engine::Image>();
        world.CreateObject("Frame", group);
        world.CreateObject("Label", group);
        world.CreateObject("Highlight", group)->SetActive(false);
        group->SetActive(false);
        return group;
    }
    static engine::AssetRef<engine::Picture> Picture(const char* name) {
        return {engine::Assets::FindPicture(name)};
    }
    static bool Highlighted(SceneObject* group) { return group->Child(4).ActiveSelf(); }
    static const std::string& PictureOn(const engine::Ref<engine::Image>& image) {
        return image->sprite->name;
    }
    // The guns that are on, pistols first.
    std::vector<std::string> ActiveGuns() const {
        std::vector<std::string> out;
        for (Weapon* gun : {pistols[0], pistols[1], pistols[2], rifle0, rifle1})
            if (gun->object().ActiveSelf()) out.push_back(gun->object().Name());
        return out;
    }
    using Guns = std::vector<std::string>;

    std::vector<Weapon*> pistols;
    Weapon* rifle0 = nullptr;
    Weapon* rifle1 = nullptr;
    WeaponManager* loadout = nullptr;
    SceneObject* primaryGroup = nullptr;
    SceneObject* secondaryGroup = nullptr;
};

TEST_F(LoadoutTest, AFreshStoreGivesPistolZeroAndNoSecondaryButton) {
    StartLoadout(0, 0, false);
    EXPECT_EQ(ActiveGuns(), Guns{});  // the guns come on a frame after the loadout
    Frames(1);
    EXPECT_EQ(ActiveGuns(), Guns{"Pistol0"});
    EXPECT_EQ(loadout->currentWeapon.get(), pistols[0]);
    EXPECT_EQ(aim->aimTransform.get(), pistols[0]->aimTransform.get());
    EXPECT_TRUE(primaryGroup->ActiveSelf());
    EXPECT_TRUE(Highlighted(primaryGroup));
    EXPECT_EQ(PictureOn(hud->primaryButtonImage), "p0");
    EXPECT_FALSE(secondaryGroup->ActiveSelf());
    EXPECT_EQ(CountExact("0"), 1);

    loadout->SelectSecondaryWeapon();
    EXPECT_EQ(ActiveGuns(), Guns{"Pistol0"});
    EXPECT_EQ(loadout->currentWeapon.get(), pistols[0]);
    EXPECT_TRUE(Highlighted(primaryGroup));
    EXPECT_FALSE(Highlighted(secondaryGroup));
}

TEST_F(LoadoutTest, TheStoredChoicesAreWornAndTheButtonsSwapThem) {
    StartLoadout(2, 1, true);
    Frames(1);
    EXPECT_EQ(ActiveGuns(), Guns{"Pistol2"});
    EXPECT_EQ(loadout->currentWeapon.get(), pistols[2]);
    EXPECT_TRUE(Highlighted(primaryGroup));
    EXPECT_EQ(PictureOn(hud->primaryButtonImage), "p2");
    EXPECT_TRUE(secondaryGroup->ActiveSelf());
    EXPECT_FALSE(Highlighted(secondaryGroup));
    EXPECT_EQ(PictureOn(hud->secondaryButtonImage), "s1");
    EXPECT_EQ(CountExact("2"), 1);

    // The secondary comes with a full magazine, whatever it had left.
    rifle1->currentAmmo = 1;
    loadout->SelectSecondaryWeapon();
    EXPECT_EQ(ActiveGuns(), Guns{"Rifle1"});
    EXPECT_EQ(loadout->currentWeapon.get(), rifle1);
    EXPECT_EQ(rifle1->currentAmmo, 3);
    EXPECT_EQ(ammoLabel->text, "3");
    EXPECT_EQ(aim->aimTransform.get(), rifle1->aimTransform.get());
    EXPECT_FALSE(Highlighted(primaryGroup));
    EXPECT_TRUE(Highlighted(secondaryGroup));

    loadout->SwitchToPrimary();
    EXPECT_EQ(ActiveGuns(), Guns{"Pistol2"});
    EXPECT_EQ(loadout->currentWeapon.get(), pistols[2]);
    EXPECT_EQ(aim->aimTransform.get(), pistols[2]->aimTransform.get());
    EXPECT_TRUE(Highlighted(primaryGroup));
    EXPECT_FALSE(Highlighted(secondaryGroup));
    EXPECT_EQ(CountExact("2"), 2);
}

TEST_F(LoadoutTest, AnEmptiedSecondaryHandsBackThePistolAndIsRefilledJustAfterItsCoolDown) {
    StartLoadout(1, 1, true);
    Frames(1);
    loadout->SelectSecondaryWeapon();
    StandUp(0.5f);
    // Four shots a second from three rounds: the last one goes within a second.
    double emptied = -1;
    for (int f = 0; f < 90 && emptied < 0; ++f) {
        Frames(1);
        if (loadout->currentWeapon.get() == pistols[1]) emptied = world.time().Now();
    }
    ASSERT_GT(emptied, 0);
    EXPECT_EQ(ActiveGuns(), Guns{"Pistol1"});
    EXPECT_EQ(rifle1->currentAmmo, 0);
    EXPECT_EQ(ammoLabel->text, "0");
    EXPECT_TRUE(Highlighted(primaryGroup));
    EXPECT_TRUE(hud->reloadingOverlayImage->object().ActiveSelf());
    EXPECT_TRUE(loadout->doCheck);

    // The pistol fires on meanwhile, its own count on the label; then the player takes cover.
    Frames(60);
    EXPECT_EQ(ammoLabel->text, "30");
    Release();
    // The overlay fills over the cool-down and goes.
    double refilled = -1, overlayGone = -1;
    for (int f = 0; f < 5 * 60 && refilled < 0; ++f) {
        Frames(1);
        if (overlayGone < 0 && !hud->reloadingOverlayImage->object().ActiveSelf())
            overlayGone = world.time().Now();
        if (rifle1->currentAmmo != 0) refilled = world.time().Now();
    }
    EXPECT_GT(overlayGone, emptied + 5 - 2 * kStep);
    EXPECT_LT(overlayGone, emptied + 5 + 2 * kStep);
    // The first frame past the end of the cool-down, not the one that meets it.
    EXPECT_GT(refilled, emptied + 5 + 1e-6);
    EXPECT_LE(refilled, emptied + 5 + kStep + 1e-6);
    EXPECT_EQ(ammoLabel->text, "3");
    EXPECT_EQ(rifle1->currentAmmo, 3);
    EXPECT_FALSE(loadout->doCheck);
    // The secondary is current, but the player holds the pistol until the button is tapped.
    EXPECT_EQ(loadout->currentWeapon.get(), rifle1);
    EXPECT_EQ(ActiveGuns(), Guns{"Pistol1"});
    EXPECT_TRUE(Highlighted(primaryGroup));
}

TEST_F(LoadoutTest, ASecondReloadDuringTheCoolDownPutsItsEndLater) {
    StartLoadout(0, 0, true);
    Frames(1);
    loadout->ReloadSecondaryWeapon(1);
    Frames(30);
    loadout->ReloadSecondaryWeapon(1);
    const double end = world.time().Now() + 1;
    EXPECT_DOUBLE_EQ(loadout->initT, end);
    Frames(45);  // past the first end, short of the second
    EXPECT_TRUE(loadout->doCheck);
    EXPECT_NE(loadout->currentWeapon.get(), rifle0);
    Frames(16);
    EXPECT_FALSE(loadout->doCheck);
    EXPECT_EQ(loadout->currentWeapon.get(), rifle0);
    EXPECT_EQ(ammoLabel->text, "10");
}

TEST_F(LoadoutTest, ShowingAllWeaponsSwitchesEveryGunOnUntilTheNextSelection) {
    StartLoadout(1, 0, true);
    Frames(1);
    loadout->ShowHideAllWeapons(true);
    EXPECT_EQ(ActiveGuns(), (Guns{"Pistol0", "Pistol1", "Pistol2", "Rifle0", "Rifle1"}));
    EXPECT_EQ(loadout->currentWeapon.get(), pistols[1]);
    loadout->SelectSecondaryWeapon();
    EXPECT_EQ(ActiveGuns(), Guns{"Rifle0"});
    loadout->ShowHideAllWeapons(false);
    EXPECT_EQ(ActiveGuns(), Guns{});
    EXPECT_EQ(loadout->currentWeapon.get(), rifle0);
}

TEST_F(LoadoutTest, AStoredIndexBeyondTheGunsStopsTheSelectionWithOneLine) {
    StartLoadout(5, 0, true);
    Frames(1);
    // The primary button is shown before the selection fails; nothing after it happens.
    EXPECT_TRUE(primaryGroup->ActiveSelf());
    EXPECT_EQ(ActiveGuns(), Guns{});
    EXPECT_EQ(CountLog("primaryWeapons has no element 5"), 1);
    EXPECT_FALSE(secondaryGroup->ActiveSelf());
    EXPECT_EQ(loadout->currentWeapon.get(), nullptr);
}

}  // namespace
