#include "weapons/weapon_manager.h"

#include <memory>
#include <string>

#include "core/utils.h"
#include "engine/motion/ik.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/required.h"
#include "engine/scene/world.h"
#include "hud/ui_manager.h"
#include "player/player_controller.h"
#include "weapons/weapon.h"

// The strings are separate from the C++ identifiers, so renaming a member does not rename its
// registered entry.
IC_REGISTER(WeaponManager, t) {
    t.Instance(&WeaponManager::Instance);
    t.Field("playerController", &WeaponManager::playerController);
    t.Field("primaryWeapons", &WeaponManager::primaryWeapons);
    t.Field("secondaryWeapons", &WeaponManager::secondaryWeapons);
    t.State("currentWeapon", &WeaponManager::currentWeapon);
    t.State("doCheck", &WeaponManager::doCheck);
    t.State("initT", &WeaponManager::initT);
    t.Op("SelectPrimaryWeapon", &WeaponManager::SelectPrimaryWeapon);
    t.Op("SwitchToPrimary", &WeaponManager::SwitchToPrimary);
    t.Op("SelectSecondaryWeapon", &WeaponManager::SelectSecondaryWeapon);
    t.Op("ReloadSecondaryWeapon", &WeaponManager::ReloadSecondaryWeapon);
    t.Op("ShowHideAllWeapons", &WeaponManager::ShowHideAllWeapons);
    t.Op("LoadMainMenu", &WeaponManager::LoadMainMenu);
}

UIManager& WeaponManager::Hud() {
    return engine::Required(UIManager::Instance, "UIManager.Instance");
}

void WeaponManager::Awake() {
    // The first instance to wake keeps the handle; a later one leaves it alone.
    if (!Instance) Instance = this;
}

void WeaponManager::OnEnable() {
    // Runs on each enable, not just the first, so re-enabling the object puts the player back on
    // the pistol.
    StartSequence(ActivationSequence());
}

engine::Task WeaponManager::ActivationSequence() {
    // By then the HUD of "Gameplay", loaded with the mission, has hidden its weapon buttons on
    // its own first frame.
    co_await engine::WaitSeconds(0);
    // The primary button group always shows; the player starts each mission with the primary.
    Hud().ShowHidePrimaryWeaponImage(true);
    SelectPrimaryWeapon();
    // The secondary button only when a secondary is available; its gun stays off until picked.
    if (Utils::IsSecondaryAvailable(world())) {
        Hud().ShowHideSecondaryWeaponImage(true);
        for (const auto& gun : secondaryWeapons)
            engine::Required(gun, "secondaryWeapons").SetActive(false);
        Hud().UpdateSecondaryWeaponImage(Utils::SelectedSecondaryWeaponIndex(world()));
    }
}

void WeaponManager::SetAllActive(bool active) {
    for (const auto& gun : primaryWeapons)
        engine::Required(gun, "primaryWeapons").SetActive(active);
    for (const auto& gun : secondaryWeapons)
        engine::Required(gun, "secondaryWeapons").SetActive(active);
}

Weapon& WeaponManager::WeaponAt(const std::vector<engine::Ref<engine::SceneObject>>& set, int index,
                                const char* setName) {
    engine::SceneObject& gun = engine::Required(engine::ElementAt(set, index, setName), setName);
    Weapon* weapon = gun.Get<Weapon>();
    // The message names the set, the index and the scene path, for example: secondaryWeapons
    // element 1 ("path") has no Weapon.
    if (!weapon)
        throw engine::MissingReference(std::string(setName) + " element " + std::to_string(index) +
                                       " (\"" + gun.Path() + "\") has no Weapon");
    return *weapon;
}

void WeaponManager::MakeOnlyActive(const std::vector<engine::Ref<engine::SceneObject>>& set,
                                   int index, const char* setName) {
    // The gun already held goes off too, so reselecting it still makes it come on afresh. If the
    // lookup below throws, every gun is left off and currentWeapon keeps its old value.
    SetAllActive(false);
    Weapon& weapon = WeaponAt(set, index, setName);
    // The gun refills itself and finds its aim controller as it comes on.
    weapon.object().SetActive(true);
    currentWeapon = &weapon;
    // Must follow SetActive, because the gun finds its aimController only as it comes on. The
    // controller then aims with this gun's transform instead of the previous one's.
    engine::Required(weapon.aimController, "aimController of the current weapon").aimTransform =
        weapon.aimTransform;
}

void WeaponManager::SelectPrimaryWeapon() {
    // Every gun off, then the stored primary on, with the arms aiming along it.
    const int p = Utils::SelectedPrimaryWeaponIndex(world());
    MakeOnlyActive(primaryWeapons, p, "primaryWeapons");
    // The index goes to the log on every selection.
    engine::Log::Info(std::to_string(p));
    // The buttons: the primary's picture, and the highlight moves to it.
    UIManager& hud = Hud();
    hud.UpdatePrimaryWeaponImage(p);
    hud.ShowSecondarySelector(false);
    hud.ShowPrimarySelector(true);
}

void WeaponManager::SwitchToPrimary() {
    SelectPrimaryWeapon();
}

void WeaponManager::SelectSecondaryWeapon() {
    // Nothing to select while no secondary weapon is available.
    if (!Utils::IsSecondaryAvailable(world())) return;
    // No look at a running cool-down: the reload overlay over the button keeps the
    // player from tapping it meanwhile.
    const int s = Utils::SelectedSecondaryWeaponIndex(world());
    MakeOnlyActive(secondaryWeapons, s, "secondaryWeapons");
    // The buttons: the secondary's picture, and the highlight moves to it.
    UIManager& hud = Hud();
    hud.UpdateSecondaryWeaponImage(s);
    hud.ShowPrimarySelector(false);
    hud.ShowSecondarySelector(true);
}

void WeaponManager::ReloadSecondaryWeapon(float reloadTime) {
    // The emptied secondary goes off and the primary comes on.
    SelectPrimaryWeapon();
    // The overlay over the secondary button fills over the cool-down.
    Hud().IsReloading(reloadTime);
    // Update refills the secondary once the deadline has passed.
    doCheck = true;
    initT = world().time().Now() + reloadTime;
}

// The cool-down is a deadline looked at every frame, whatever gun the player holds.
void WeaponManager::Update() {
    if (doCheck && engine::TimeMoreThan(world().time().Now() - initT, 0)) {
        RefillSecondaryWeapon();
        doCheck = false;
    }
}

// The gun stays off: the player goes on with the pistol until the secondary button is tapped.
void WeaponManager::RefillSecondaryWeapon() {
    Weapon& weapon = WeaponAt(secondaryWeapons, Utils::SelectedSecondaryWeaponIndex(world()),
                              "secondaryWeapons");
    currentWeapon = &weapon;
    weapon.currentAmmo = weapon.maxAmmo;
    Hud().UpdateSecondaryWeaponAmount(weapon.currentAmmo);
}

void WeaponManager::ShowHideAllWeapons(bool show) {
    // Passing true turns on every model of both sets together; the next selection brings it back
    // to one.
    SetAllActive(show);
}

void WeaponManager::LoadMainMenu() {
    StartSequence(MainMenuLoad());
}

engine::Task WeaponManager::MainMenuLoad() {
    const std::shared_ptr<engine::AsyncOperation> load =
        world().LoadScene("MainMenu", engine::LoadSceneMode::Single);
    while (!load->isDone) co_await engine::NextFrame{};
}
