#pragma once
// The main menu scene's manager: which panel opens first, the coin texts, the loading tips, the
// music and effects switches, the mission launch with an interstitial in front, coin rewards,
// the privacy notice, store links and the menu's analytics. Nearly every operation is the
// target of a button, toggle or daily-reward action in the scene data.
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class Tutorial;

class MainMenuMine : public engine::Behaviour {
    IC_BEHAVIOUR(MainMenuMine)
public:
    static inline engine::Ref<MainMenuMine> Instance;

    engine::Ref<engine::SceneObject> mainMenuPanel;
    engine::Ref<engine::SceneObject> missionSelectionPanel;
    engine::Ref<engine::SceneObject> multiplayerMapSelectionPanel;
    engine::Ref<engine::SceneObject> gunSelectionPanel;
    engine::Ref<engine::SceneObject> privacyPolicyPanel;
    engine::Ref<engine::SceneObject> gotCoinsPanel;
    engine::Ref<engine::SceneObject> dailyRewardGotCoinsPanel;
    engine::Ref<engine::AudioSource> BGM_AS;
    // The play scene of each mission, by mission index.
    std::vector<std::string> sceneNames;
    // The survival arena of each map of the map panel, by map index.
    std::vector<std::string> arenaSceneNames;
    engine::Ref<engine::Text> modeSelectionTipsText;
    engine::Ref<engine::Text> loadingTipsText;
    // Exactly as many as randomArray: five.
    std::vector<std::string> tips;
    engine::Ref<engine::Text> mainMenuCoinsAmountText;
    engine::Ref<engine::Text> gunSelectionCoinsAmountText;
    engine::Ref<engine::Text> characterSelectionCoinsAmountText;
    engine::Ref<engine::Text> gotCoinsText;
    engine::Ref<engine::Text> dailyRewardGotCoinsText;
    engine::Ref<engine::Toggle> MusicToggle;
    engine::Ref<engine::Toggle> SFXToggle;
    engine::Ref<engine::Text> dailyRewardText;
    engine::Ref<Tutorial> tutorial;

    // Loads, 2 s later, the arena of "SELECTED_MULTIPLAYER" when the player came by the map
    // panel, else the mission in "SELECTED_LEVEL".
    void LoadScene();
    // The launch: an interstitial behind the loading cover when online, then LoadScene.
    void ShowInterstitialAd();
    void SelectMode(int index);
    void RandomizeMode();
    void SelectMultiplayerMap(int index);
    void SelectMultiplayerRandomMap();
    void IsMultiplayer(bool flag);
    void GunSelectionBackBtn();
    std::string GetTip();
    void DisplayTip();
    // Reshuffles the order of the tips.
    void AdDisplayRandomizer();
    void UpdateCoins();
    // Pays `amount` coins.
    void AdCoins(int amount);
    // Only announces `amount`; the balance is left alone.
    void GotCoins(int amount);
    void DailyRewardGotCoins(int amount);
    void DailyRewardText(const std::string& text);
    void DailyRewardOpened();
    void DailyRewardClaimed();
    void ShopOpened();
    void CharacterSelectionAnalytics();
    void WeaponSelectionAnalytics(const std::string& t);
    void AcceptPrivacyPolicy();
    void PrivacyAcceptedAnalytics();
    void privacyPolicy(const std::string& address);
    void RateUs(const std::string& storeId);
    void MoreGames(const std::string& publisherName);
    void InHouseAd(const std::string& storeId);
    void ShowBanner();
    void HideBanner();
    void Ads(int v);
    void ToggleMusic(engine::Toggle* option);
    void ToggleSFX(engine::Toggle* option);
    void AddMusicAndSFXListener();
    void CheckAudioSettings();
    // Scene data cannot hold a clip, so the clip travels by name (the audio table's).
    void ButtonSound(const std::string& clipName);
    void Exit();

    void Start() override;

    // The tip order and where the next tip is taken from.
    const std::vector<int>& RandomArray() const { return randomArray; }
    int CurrentTipIndex() const { return currentTipIndex; }

private:
    engine::Task MissionLaunch();
    engine::Task SceneLoading(const std::vector<std::string>& names, int index,
                              const char* listName);

    engine::Ref<engine::AudioSource> _audioSource;
    std::vector<int> randomArray{0, 1, 2, 3, 4};
    int currentTipIndex = 0;
};
