#include "menus/main_menu_mine.h"

#include "ads/ads_controller.h"
#include "core/utils.h"
#include "engine/scene/assets.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/world.h"
#include "level/tutorial.h"

IC_REGISTER(MainMenuMine, t) {
    t.Instance(&MainMenuMine::Instance);
    t.Field("mainMenuPanel", &MainMenuMine::mainMenuPanel);
    t.Field("missionSelectionPanel", &MainMenuMine::missionSelectionPanel);
    t.Field("multiplayerMapSelectionPanel", &MainMenuMine::multiplayerMapSelectionPanel);
    t.Field("gunSelectionPanel", &MainMenuMine::gunSelectionPanel);
    t.Field("privacyPolicyPanel", &MainMenuMine::privacyPolicyPanel);
    t.Field("gotCoinsPanel", &MainMenuMine::gotCoinsPanel);
    t.Field("dailyRewardGotCoinsPanel", &MainMenuMine::dailyRewardGotCoinsPanel);
    t.Field("BGM_AS", &MainMenuMine::BGM_AS);
    t.Field("sceneNames", &MainMenuMine::sceneNames);
    t.Field("arenaSceneNames", &MainMenuMine::arenaSceneNames);
    t.Field("modeSelectionTipsText", &MainMenuMine::modeSelectionTipsText);
    t.Field("loadingTipsText", &MainMenuMine::loadingTipsText);
    t.Field("tips", &MainMenuMine::tips);
    t.Field("mainMenuCoinsAmountText", &MainMenuMine::mainMenuCoinsAmountText);
    t.Field("gunSelectionCoinsAmountText", &MainMenuMine::gunSelectionCoinsAmountText);
    t.Field("characterSelectionCoinsAmountText", &MainMenuMine::characterSelectionCoinsAmountText);
    t.Field("gotCoinsText", &MainMenuMine::gotCoinsText);
    t.Field("dailyRewardGotCoinsText", &MainMenuMine::dailyRewardGotCoinsText);
    t.Field("MusicToggle", &MainMenuMine::MusicToggle);
    t.Field("SFXToggle", &MainMenuMine::SFXToggle);
    t.Field("dailyRewardText", &MainMenuMine::dailyRewardText);
    t.Field("tutorial", &MainMenuMine::tutorial);
    t.State("randomArray", &MainMenuMine::randomArray);
    t.State("currentTipIndex", &MainMenuMine::currentTipIndex);
    t.Op("LoadScene", &MainMenuMine::LoadScene);
    t.Op("ShowInterstitialAd", &MainMenuMine::ShowInterstitialAd);
    t.Op("SelectMode", &MainMenuMine::SelectMode);
    t.Op("RandomizeMode", &MainMenuMine::RandomizeMode);
    t.Op("SelectMultiplayerMap", &MainMenuMine::SelectMultiplayerMap);
    t.Op("SelectMultiplayerRandomMap", &MainMenuMine::SelectMultiplayerRandomMap);
    t.Op("IsMultiplayer", &MainMenuMine::IsMultiplayer);
    t.Op("GunSelectionBackBtn", &MainMenuMine::GunSelectionBackBtn);
    t.Op("GetTip", &MainMenuMine::GetTip);
    t.Op("DisplayTip", &MainMenuMine::DisplayTip);
    t.Op("AdDisplayRandomizer", &MainMenuMine::AdDisplayRandomizer);
    t.Op("UpdateCoins", &MainMenuMine::UpdateCoins);
    t.Op("AdCoins", &MainMenuMine::AdCoins);
    t.Op("GotCoins", &MainMenuMine::GotCoins);
    t.Op("DailyRewardGotCoins", &MainMenuMine::DailyRewardGotCoins);
    t.Op("DailyRewardText", &MainMenuMine::DailyRewardText);
    t.Op("DailyRewardOpened", &MainMenuMine::DailyRewardOpened);
    t.Op("DailyRewardClaimed", &MainMenuMine::DailyRewardClaimed);
    t.Op("ShopOpened", &MainMenuMine::ShopOpened);
    t.Op("CharacterSelectionAnalytics", &MainMenuMine::CharacterSelectionAnalytics);
    t.Op("WeaponSelectionAnalytics", &MainMenuMine::WeaponSelectionAnalytics);
    t.Op("AcceptPrivacyPolicy", &MainMenuMine::AcceptPrivacyPolicy);
    t.Op("PrivacyAcceptedAnalytics", &MainMenuMine::PrivacyAcceptedAnalytics);
    t.Op("privacyPolicy", &MainMenuMine::privacyPolicy);
    t.Op("RateUs", &MainMenuMine::RateUs);
    t.Op("MoreGames", &MainMenuMine::MoreGames);
    t.Op("InHouseAd", &MainMenuMine::InHouseAd);
    t.Op("ShowBanner", &MainMenuMine::ShowBanner);
    t.Op("HideBanner", &MainMenuMine::HideBanner);
    t.Op("Ads", &MainMenuMine::Ads);
    t.Op("ToggleMusic", &MainMenuMine::ToggleMusic);
    t.Op("ToggleSFX", &MainMenuMine::ToggleSFX);
    t.Op("AddMusicAndSFXListener", &MainMenuMine::AddMusicAndSFXListener);
    t.Op("CheckAudioSettings", &MainMenuMine::CheckAudioSettings);
    t.Op("ButtonSound", &MainMenuMine::ButtonSound);
    t.Op("Exit", &MainMenuMine::Exit);
}

namespace {

// Lets ToggleMusic and ToggleSFX read the state without a null test of their own.
engine::Toggle& NeedToggle(engine::Toggle* toggle) {
    if (!toggle) throw engine::MissingReference("the main menu has no toggle here");
    return *toggle;
}

void OpenLink(engine::World& world, const std::string& url) {
    world.platform().OpenURL(url);
}

// Prefixes for the Android store's link scheme. The caller's id or publisher name is appended as
// it stands, so it must already be fit for a URL.
constexpr const char* kStoreDetails = "market://details?id=";
constexpr const char* kStorePublisher = "market://search?q=pub:";

}  // namespace

void MainMenuMine::Start() {
    // No banner over the menu. The property creates the controller on the first visit of the run.
    AdsController::Get(world()).HideBannerNative();
    // A mission left paused runs again from the menu on.
    world().SetTimeScale(1);
    // The menu's own source plays the button sounds.
    _audioSource = object().Get<engine::AudioSource>();
    // The coin label shows the stored balance.
    UpdateCoins();
    // Published for the panels that call back into the menu.
    if (!Instance) Instance = this;
    // Until the player accepts the privacy policy, its panel opens over the menu.
    if (Utils::PrivacyPolicyAccepted(world()) == 0) privacyPolicyPanel->SetActive(true);
    // The tutorial flags stay set for the run, so every later visit opens the shop.
    if (Utils::isFirstTutorialActive) {
        mainMenuPanel->SetActive(false);
        gunSelectionPanel->SetActive(true);
        tutorial->StartTutorial1();
    }
    if (Utils::isSecondTutorialActive) {
        mainMenuPanel->SetActive(false);
        gunSelectionPanel->SetActive(true);
        tutorial->StartTutorial2();
    }
    // The offers of the tips panel come in a fresh order on every visit, from the first one.
    AdDisplayRandomizer();
    currentTipIndex = 0;
    // A visit starts on the missions; the arena button sets it again.
    Utils::isMultiplayer = false;
    // The toggles' states become the settings. A setting the player has stored shows on its
    // toggle first: taking the states as the scene was loaded would switch the music back on at
    // every return to the menu. A fresh store keeps the scene's states.
    if (MusicToggle && Utils::HasMusicSetting(world()))
        MusicToggle->SetIsOnWithoutNotify(Utils::IsMusic(world()));
    if (SFXToggle && Utils::HasSFXSetting(world()))
        SFXToggle->SetIsOnWithoutNotify(Utils::IsSFX(world()));
    AddMusicAndSFXListener();
    ToggleMusic(MusicToggle.get());
    ToggleSFX(SFXToggle.get());
    CheckAudioSettings();
    // One analytics event per visit of the menu.
    engine::Analytics::CustomEvent("Main Menu");
}

void MainMenuMine::LoadScene() {
    if (Utils::isMultiplayer)
        StartSequence(SceneLoading(arenaSceneNames, Utils::GetSelectedMultiplayerMapIndex(world()),
                                   "arenaSceneNames"));
    else
        StartSequence(SceneLoading(sceneNames, Utils::SelectedLevelIndex(world()), "sceneNames"));
    engine::Analytics::CustomEvent("PlayButton");
}

engine::Task MainMenuMine::SceneLoading(const std::vector<std::string>& names, int index,
                                        const char* listName) {
    co_await engine::WaitSeconds(2);
    const std::string& name = engine::ElementAt(names, index, listName);
    const auto op = world().LoadScene(name, engine::LoadSceneMode::Single);
    // The load replaces this scene, which ends the sequence with it.
    while (!op->isDone) co_await engine::NextFrame();
}

void MainMenuMine::ShowInterstitialAd() {
    StartSequence(MissionLaunch());
}

engine::Task MainMenuMine::MissionLaunch() {
    // With the network up, the first interstitial behind the ad controller's cover: 2 s of
    // cover, the ad, 2 s more. The controller raises and lowers the cover itself, so that it
    // comes down even if this menu is gone by then; the launch waits out the same two waits.
    if (AdsController::Get(world()).IsInternetAvailable()) {
        AdsController::Get(world()).ShowInterstitialBehindCover(1);
        co_await engine::WaitRealSeconds(2);
        co_await engine::WaitRealSeconds(2);
    }
    // Then the mission loads, ad or no ad, and the launch is reported.
    LoadScene();
    engine::Analytics::CustomEvent("AdShow");
}

void MainMenuMine::SelectMode(int index) {
    if (index >= 0) Utils::SelectedModeIndex(world(), index);
}

void MainMenuMine::RandomizeMode() {
    Utils::SelectedModeIndex(world(), Utils::SelectedModeIndex(world()) == 0 ? 1 : 0);
}

void MainMenuMine::SelectMultiplayerMap(int index) {
    if (index >= 0) Utils::SetSelectedMultiplayerMapIndex(world(), index);
}

void MainMenuMine::SelectMultiplayerRandomMap() {
    Utils::SetSelectedMultiplayerMapIndex(world(), world().random().Range(0, 2));
}

void MainMenuMine::IsMultiplayer(bool flag) {
    Utils::isMultiplayer = flag;
}

void MainMenuMine::GunSelectionBackBtn() {
    // Start clears this flag on every visit to the menu, so Back leads to the missions unless
    // IsMultiplayer(true) was called during this visit.
    if (Utils::isMultiplayer)
        multiplayerMapSelectionPanel->SetActive(true);
    else
        missionSelectionPanel->SetActive(true);
    gunSelectionPanel->SetActive(false);
}

// Looks up a tip in two steps: currentTipIndex picks a place in randomArray, and the number there
// picks the tip. randomArray therefore needs at least as many entries as `tips`, each a valid
// position in it. With 5 tips, the call at index 4 returns the last of the order, then resets the
// index to 0 and reshuffles.
std::string MainMenuMine::GetTip() {
    const int at = engine::ElementAt(randomArray, currentTipIndex, "randomArray");
    std::string tip = engine::ElementAt(tips, at, "tips");
    ++currentTipIndex;
    if (currentTipIndex >= static_cast<int>(tips.size())) {
        currentTipIndex = 0;
        AdDisplayRandomizer();
    }
    return tip;
}

void MainMenuMine::DisplayTip() {
    // Each text takes a tip of its own, so one display uses up two. With 5 tips the third display
    // crosses the end: the first text gets the last tip of the old order, the second the first tip
    // of the new one.
    modeSelectionTipsText->text = GetTip();
    loadingTipsText->text = GetTip();
}

// A fresh generator with the default seed each time, as the order's design asks: every
// reshuffle of a run gives the same order, which keeps headless runs repeatable.
void MainMenuMine::AdDisplayRandomizer() {
    engine::Random fresh;
    Utils::Shuffler(fresh, randomArray);
}

void MainMenuMine::UpdateCoins() {
    const std::string coins = std::to_string(Utils::Coins(world()));
    mainMenuCoinsAmountText->text = coins;
    gunSelectionCoinsAmountText->text = coins;
    characterSelectionCoinsAmountText->text = coins;
}

void MainMenuMine::AdCoins(int amount) {
    engine::Log::Info("Coin Reward Added");
    Utils::AddCoins(world(), amount);
    UpdateCoins();
}

// Only announces an amount and adds nothing. The coins must already be in the balance when this is
// called, or the refreshed texts will not include them.
void MainMenuMine::GotCoins(int amount) {
    gotCoinsPanel->SetActive(true);
    gotCoinsText->text = std::to_string(amount);
    UpdateCoins();
}

void MainMenuMine::DailyRewardGotCoins(int amount) {
    // Like GotCoins, this shows an amount that has to be credited elsewhere.
    dailyRewardGotCoinsPanel->SetActive(true);
    dailyRewardGotCoinsText->text = std::to_string(amount);
    UpdateCoins();
}

void MainMenuMine::DailyRewardText(const std::string& text) {
    dailyRewardText->text = text;
}

void MainMenuMine::DailyRewardOpened() {
    engine::Analytics::CustomEvent("Daily Reward");
}

void MainMenuMine::DailyRewardClaimed() {
    engine::Analytics::CustomEvent("Daily Reward Claimed");
}

void MainMenuMine::ShopOpened() {
    engine::Analytics::CustomEvent("Shop");
}

void MainMenuMine::CharacterSelectionAnalytics() {
    engine::Analytics::CustomEvent("Character Selection");
}

void MainMenuMine::WeaponSelectionAnalytics(const std::string& t) {
    engine::Analytics::CustomEvent("Weapon Selection " + t);
}

void MainMenuMine::AcceptPrivacyPolicy() {
    Utils::PrivacyPolicyAccepted(world(), 1);
    engine::Analytics::CustomEvent("PrivacyPolicyAccepted");
}

// Sends the event alone. Nothing is stored, so this does not stand in for AcceptPrivacyPolicy.
void MainMenuMine::PrivacyAcceptedAnalytics() {
    engine::Analytics::CustomEvent("PrivacyPolicyAccepted");
}

void MainMenuMine::privacyPolicy(const std::string& address) {
    OpenLink(world(), address);
    engine::Analytics::CustomEvent("PrivacyPolicyLinkClicked");
}

void MainMenuMine::RateUs(const std::string& storeId) {
    OpenLink(world(), kStoreDetails + storeId);
    engine::Analytics::CustomEvent("RateUsButtonClicked");
}

void MainMenuMine::MoreGames(const std::string& publisherName) {
    OpenLink(world(), kStorePublisher + publisherName);
    engine::Analytics::CustomEvent("MoreGamesClicked");
}

void MainMenuMine::InHouseAd(const std::string& storeId) {
    OpenLink(world(), kStoreDetails + storeId);
}

void MainMenuMine::ShowBanner() {
    AdsController::Get(world()).ShowBanner();
}

void MainMenuMine::HideBanner() {
    AdsController::Get(world()).HideBanner();
}

void MainMenuMine::Ads(int v) {
    engine::Log::Error("ADSSSS" + std::to_string(v));
    // 1 shows the banner and 2 hides it; other values are only logged.
    if (v == 1) ShowBanner();
    if (v == 2) HideBanner();
}

void MainMenuMine::AddMusicAndSFXListener() {
    // The listeners hold a Ref and test it on each call, instead of capturing a bare `this` that
    // could outlive the menu. Call this once per menu object, as Start does: a second call would
    // register the handlers twice.
    engine::Ref<MainMenuMine> self(this);
    // The new state is read back from the toggle itself, not from the notification.
    MusicToggle->onValueChanged.AddListener([self] {
        if (MainMenuMine* menu = self.get()) menu->ToggleMusic(menu->MusicToggle.get());
    });
    SFXToggle->onValueChanged.AddListener([self] {
        if (MainMenuMine* menu = self.get()) menu->ToggleSFX(menu->SFXToggle.get());
    });
}

void MainMenuMine::ToggleMusic(engine::Toggle* option) {
    Utils::music = NeedToggle(option).isOn;
    Utils::IsMusic(world(), Utils::music);
    CheckAudioSettings();
}

void MainMenuMine::ToggleSFX(engine::Toggle* option) {
    Utils::sfx = NeedToggle(option).isOn;
    Utils::IsSFX(world(), Utils::sfx);
    CheckAudioSettings();
}

// The flags mean "on" and the sources take "mute", hence the negation. Both sources are written
// each time, so either toggle can call this.
void MainMenuMine::CheckAudioSettings() {
    BGM_AS->mute = !Utils::music;
    _audioSource->mute = !Utils::sfx;
}

void MainMenuMine::ButtonSound(const std::string& clipName) {
    const engine::AudioClip* clip = engine::Assets::FindClip(clipName);
    if (!clip) {
        engine::Log::Warn("ButtonSound: no audio clip named \"" + clipName + "\"");
        // An unknown name costs a warning and a silent button, nothing more.
        return;
    }
    // Played through the source that the SFX toggle mutes, so button sounds follow that setting.
    _audioSource->PlayOneShot(clip);
}

void MainMenuMine::Exit() {
    world().platform().Quit();
}
