/*
 * Tests the armory's pistol, secondary weapon and character screens through their tiles and
 * buttons. Clicking a tile only previews an item and shows the controls that fit its state; buying
 * changes coins and ownership, and the select button stores the choice. Ownership and selection
 * are separate stored values, and a try gives access without ownership. Several tests switch a
 * screen off and on to see which state survives a new opening.
 */
#include "menus/character_selection.h"
#include "menus/pistol_selection.h"
#include "menus/weapon_selection.h"
#include "tests/menus/menu_fixture.h"

namespace menus_test {
namespace {

class ShopTest : public MenuTest {
protected:
    void SetUp() override { Load(); }
    std::string Screen(const std::string& name) {
        return std::string(kGun) + "/" + name + "Screen";
    }
    std::string Tile(const std::string& screen, int i) {
        return Screen(screen) + "/List/Item" + std::to_string(i);
    }
    void OpenGun() { Obj(kGun).SetActive(true); }
    // The tab buttons of the armory, as the player switches screens.
    void Tab(const std::string& screen) { Click(std::string(kGun) + "/" + screen + "Tab"); }
    struct Shown {
        bool select, buy, price, tryControl;
    };
    Shown Controls(const std::string& screen) {
        const std::string s = Screen(screen);
        // The secondary screen is left out of the try lookup, since Active throws for a path that
        // does not exist. The && below skips the lookup when this is false.
        const bool hasTry = screen != "Weapon";
        return {Active(s + "/SelectButton"), Active(s + "/BuyButton"), Active(s + "/PriceText"),
                hasTry && Active(s + "/TryButton")};
    }
};

TEST_F(ShopTest, AFreshPistolScreenOwnsAndSelectsTheFirstPistolAndPricesTheOthers) {
    OpenGun();
    // Opening the armory is enough to bring up the pistol screen and make the first pistol owned
    // and selected, with no click.
    EXPECT_EQ(Store("WEAPON_PRIMARY_STATUS0"), 1);
    EXPECT_EQ(Store("SELECTED_PRIMARY_WEAPON"), 0);
    Shown c = Controls("Pistol");
    EXPECT_TRUE(c.select);
    EXPECT_FALSE(c.buy || c.price || c.tryControl);
    EXPECT_TRUE(Active(Tile("Pistol", 0) + "/SelectedMark"));
    EXPECT_TRUE(Active(Screen("Pistol") + "/Selector0"));

    auto& shop = Get<PistolSelection>(Screen("Pistol"));
    // Starts at 1 because pistol 0 is already owned. Prices and names come from the screen's own
    // data, so changing them there does not break the test.
    for (int i = 1; i < static_cast<int>(shop.pistols.size()); ++i) {
        Click(Tile("Pistol", i));
        c = Controls("Pistol");
        EXPECT_FALSE(c.select) << i;
        EXPECT_TRUE(c.buy && c.price && c.tryControl) << i;
        EXPECT_EQ(TextOf(Screen("Pistol") + "/PriceText"), std::to_string(shop.pistols[i].price));
        EXPECT_TRUE(Active(Tile("Pistol", i) + "/ClickHighlight"));
        EXPECT_FALSE(Active(Tile("Pistol", 0) + "/ClickHighlight"));
        EXPECT_TRUE(Active(Screen("Pistol") + "/Showcase/Models/Model" + std::to_string(i)));
        EXPECT_FALSE(Active(Screen("Pistol") + "/Showcase/Models/Model0"));
        EXPECT_EQ(TextOf(Screen("Pistol") + "/Name"), shop.pistols[i].weaponName);
    }
    // Clicking through every other pistol was only a preview and left the stored selection alone.
    EXPECT_EQ(Store("SELECTED_PRIMARY_WEAPON"), 0);
}

TEST_F(ShopTest, AFreshSecondaryScreenClicksAndSelectsNothing) {
    OpenGun();
    // Opening the armory writes to the store, so those writes are dropped before the secondary
    // screen is opened on its own.
    capture.storeWrites.clear();
    Obj(Screen("Weapon")).SetActive(true);
    EXPECT_TRUE(capture.storeWrites.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Active(Tile("Weapon", i) + "/ClickHighlight")) << i;
        EXPECT_FALSE(Active(Tile("Weapon", i) + "/SelectedMark")) << i;
    }
    EXPECT_FALSE(Active(Screen("Weapon") + "/List"));
    EXPECT_FALSE(Active(Screen("Weapon") + "/Selector0"));
    const Shown c = Controls("Weapon");
    EXPECT_FALSE(c.select || c.buy || c.price);
}

TEST_F(ShopTest,
       BuyingASecondaryWithExactlyItsPriceOwnsItMakesSecondariesAvailableAndSelectsNothing) {
    OpenGun();
    Tab("Weapon");
    auto& shop = Get<WeaponSelection>(Screen("Weapon"));
    // Exactly the price is the lowest balance that may buy, so a strict comparison in the purchase
    // would fail here. The balance must end at price - price = 0.
    Utils::Coins(world, shop.weaponStats[1].price);
    Click(Tile("Weapon", 1));
    Click(Screen("Weapon") + "/BuyButton");
    EXPECT_EQ(Store("COINS"), 0);
    EXPECT_EQ(Store("WEAPON_SECONDARY_STATUS1"), 1);
    EXPECT_EQ(Store("SECONDARY_AVAILABLE"), 1);
    EXPECT_FALSE(Stored("SELECTED_SECONDARY_WEAPON"));
    const Shown c = Controls("Weapon");
    EXPECT_TRUE(c.select);
    EXPECT_FALSE(c.buy || c.price);
    EXPECT_EQ(TextOf(std::string(kGun) + "/Coins/Amount"), "0");
    EXPECT_EQ(TextOf("Canvas/MainMenuPanel/Coins/Amount"), "0");
    // Now available, the next opening clicks and selects the stored one.
    Obj(Screen("Weapon")).SetActive(false);
    // The item bought was 1, yet the selection reads 0 after reopening: owning an item does not
    // choose it.
    Obj(Screen("Weapon")).SetActive(true);
    EXPECT_EQ(Store("SELECTED_SECONDARY_WEAPON"), 0);
}

TEST_F(ShopTest, OneCoinShortShowsThePopUpAndChangesNothing) {
    struct Case {
        const char* screen;
        int item;
        const char* statusKey;
        bool logs;  // the pistol screen has no log line
    } cases[] = {{"Pistol", 2, "WEAPON_PRIMARY_STATUS2", false},
                 {"Weapon", 0, "WEAPON_SECONDARY_STATUS0", true},
                 {"Character", 1, "CHARACTER_STATUS1", true}};
    OpenGun();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Tab(c.screen);
        Click(Tile(c.screen, c.item));
        // Read from the label rather than from item data, so the same code serves all three
        // screens although their data types differ.
        const int price = std::stoi(TextOf(Screen(c.screen) + "/PriceText"));
        Utils::Coins(world, price - 1);
        // Setting the balance is itself a store write, so the records are cleared after it and
        // just before the purchase is attempted.
        capture.log.clear();
        capture.storeWrites.clear();
        Click(Screen(c.screen) + "/BuyButton");
        EXPECT_TRUE(Active(std::string(kGun) + "/NoCoinsPanel"));
        EXPECT_TRUE(capture.storeWrites.empty());
        EXPECT_EQ(Store("COINS"), price - 1);
        EXPECT_EQ(Store(c.statusKey), 0);
        EXPECT_EQ(capture.HasLog("You do not have enough coins"), c.logs);
        EXPECT_TRUE(Controls(c.screen).buy);
        // Closes the pop-up so that the next case has to bring it up again by itself.
        Click(std::string(kGun) + "/NoCoinsPanel/OkButton");
    }
}

TEST_F(ShopTest, ATriedCharacterIsSelectedButStaysForSaleOnTheNextOpening) {
    OpenGun();
    Tab("Character");
    EXPECT_TRUE(Active(Screen("Character") + "/List"));
    auto& shop = Get<CharacterSelection>(Screen("Character"));
    Click(Tile("Character", 2));
    // The try is granted directly. It shows the select button and removes the price and buy
    // controls, as owning would, but only until the screen is opened again.
    shop.TryThisCharacter();
    Shown c = Controls("Character");
    EXPECT_TRUE(c.select);
    EXPECT_FALSE(c.buy || c.price || c.tryControl);
    EXPECT_FALSE(Active(Screen("Character") + "/PriceBG"));
    EXPECT_EQ(TextOf(Screen("Character") + "/SelectButton/Label"), "SELECT");

    Click(Screen("Character") + "/SelectButton");
    EXPECT_EQ(Store("SELECTED_CHARACTER"), 2);
    EXPECT_EQ(Store("CHARACTER_STATUS2"), 0);

    Obj(Screen("Character")).SetActive(false);
    Obj(Screen("Character")).SetActive(true);
    c = Controls("Character");
    // The selection survives reopening while the try does not: character 2 still carries the mark,
    // yet it is for sale again because its status was never set to 1.
    EXPECT_FALSE(c.select);
    EXPECT_TRUE(c.buy && c.price && c.tryControl);
    EXPECT_TRUE(Active(Tile("Character", 2) + "/SelectedMark"));
    EXPECT_FALSE(Active(Tile("Character", 0) + "/SelectedMark"));
}

TEST_F(ShopTest, ClickingAnOwnedItemKeepsTheStoredSelectionUntilSelectIsPressed) {
    OpenGun();
    auto& shop = Get<PistolSelection>(Screen("Pistol"));
    // Grants ownership without a purchase, so the coins play no part and only clicking and
    // selecting are compared.
    shop.UnlockWeapon(1);
    EXPECT_EQ(Store("WEAPON_PRIMARY_STATUS1"), 1);
    Click(Tile("Pistol", 1));
    EXPECT_TRUE(Controls("Pistol").select);
    EXPECT_EQ(Store("SELECTED_PRIMARY_WEAPON"), 0);
    EXPECT_TRUE(Active(Tile("Pistol", 0) + "/SelectedMark"));
    Click(Screen("Pistol") + "/SelectButton");
    EXPECT_EQ(Store("SELECTED_PRIMARY_WEAPON"), 1);
    EXPECT_EQ(shop.SelectedPrimaryWeaponIndex(), 1);
    EXPECT_TRUE(Active(Tile("Pistol", 1) + "/SelectedMark"));
    EXPECT_FALSE(Active(Tile("Pistol", 0) + "/SelectedMark"));
}

TEST_F(ShopTest, ASecondaryTryReadiesTheSelectButtonButLeavesItHidden) {
    OpenGun();
    Tab("Weapon");
    auto& shop = Get<WeaponSelection>(Screen("Weapon"));
    Click(Tile("Weapon", 2));
    shop.TryThisGun();
    // Asking for a try changes nothing yet. The buy button disappears only after UnlockTryWeapon
    // below.
    EXPECT_TRUE(Controls("Weapon").buy);
    shop.UnlockTryWeapon(12345);
    const Shown c = Controls("Weapon");
    EXPECT_FALSE(c.select || c.buy || c.price);
    EXPECT_EQ(TextOf(Screen("Weapon") + "/SelectButton/Label"), "SELECT");
    // The button is labelled and interactable even though it is inactive, which is why its state
    // is read directly and not through Controls.
    EXPECT_TRUE(Get<engine::Button>(Screen("Weapon") + "/SelectButton").interactable);
}

TEST_F(ShopTest, TheFirstCharacterCostsNothingSoBuyingItOwnsIt) {
    OpenGun();
    Tab("Character");
    // No tile has been clicked: opening the screen already offers the first character. Unlike the
    // first pistol it is not owned from the start, so a purchase at price 0 is needed, and an
    // empty balance is enough for it.
    EXPECT_TRUE(Controls("Character").buy);
    Click(Screen("Character") + "/BuyButton");
    EXPECT_EQ(Store("CHARACTER_STATUS0"), 1);
    EXPECT_TRUE(Controls("Character").select);
    EXPECT_EQ(capture.CountEvent("Character Selection"), 2);  // the tab, then the purchase hook
}

}  // namespace
}  // namespace menus_test
