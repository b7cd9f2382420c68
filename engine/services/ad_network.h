#pragma once
// The ad network: banners, interstitials and rewarded ads, their events and a main-thread
// executor. The events come from the network's own thread; whatever the game does with them on
// the engine goes through RunOnMainThread, which runs it at the start of the next frame.
//
// The one implementation here is a simulated network (see SimulatedAdOptions for its behaviour).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class World;

// Where a banner sits; the values are the ones scene data writes.
enum class AdPosition : int32_t {
    Top = 0,
    Bottom = 1,
    TopLeft = 2,
    TopRight = 3,
    BottomLeft = 4,
    BottomRight = 5,
    Center = 6,
};

// The banner formats: the standard strip and the medium rectangle.
enum class AdSize : int32_t { Banner = 0, MediumRectangle = 1 };

// A load asks for any ad; the game passes no targeting.
struct AdRequest {};

struct AdError {
    std::string message;
};

// What an ad earned: a currency code and a value in millionths of that currency.
struct AdValue {
    std::string currencyCode;
    int64_t value = 0;
};

// Handlers run on the network's thread.
struct BannerEvents {
    std::function<void()> loaded;
    std::function<void(const AdError&)> failedToLoad;
    std::function<void()> opening;
    std::function<void()> closed;
    std::function<void(const AdValue&)> paid;
};

struct InterstitialEvents {
    std::function<void()> loaded;
    std::function<void(const AdError&)> failedToLoad;
    std::function<void()> opening;
    std::function<void()> closed;
    std::function<void(const AdValue&)> paid;
};

struct RewardedEvents {
    std::function<void()> loaded;
    std::function<void(const AdError&)> failedToLoad;
    std::function<void()> opening;
    std::function<void(const AdError&)> failedToShow;
    std::function<void()> closed;
    std::function<void(double amount)> rewardEarned;
    std::function<void(const AdValue&)> paid;
};

class BannerView {
public:
    virtual ~BannerView() = default;
    // Replaces the handlers; safe while events are on their way.
    virtual void Subscribe(BannerEvents events) = 0;
    virtual void Load(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetPosition(AdPosition position) = 0;
    // Takes the banner off the screen for good; no event follows.
    virtual void Destroy() = 0;
    // The banner's size on the screen, pixels.
    virtual float HeightInPixels() const = 0;
    virtual float WidthInPixels() const = 0;
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void Subscribe(InterstitialEvents events) = 0;
    virtual void Load(const AdRequest& request) = 0;
    // Loaded and not shown yet: an ad shows once.
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    // No event follows.
    virtual void Destroy() = 0;
};

class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    virtual void Subscribe(RewardedEvents events) = 0;
    virtual void Load(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
};

// The network's sample units, which always serve test ads.
struct AdTestUnits {
    std::string banner, interstitial, rewarded;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    // Starts the network; `onComplete` runs on the network's thread once it is ready.
    virtual void Initialize(std::function<void()> onComplete) = 0;
    virtual std::unique_ptr<BannerView> CreateBanner(const std::string& unit, AdSize size,
                                                     AdPosition position) = 0;
    virtual std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& unit) = 0;
    virtual std::unique_ptr<RewardedAd> CreateRewarded(const std::string& unit) = 0;
    // Runs `action` on the main thread at the start of the next frame. Safe from any thread.
    virtual void RunOnMainThread(std::function<void()> action) = 0;
    // The network's plain product name, as scene data names it.
    virtual std::string Name() const = 0;
    virtual AdTestUnits TestUnits() const = 0;
};

// How the simulated network answers a load.
enum class AdFill { Fill, NoFill, Fail };

// The simulated network. Its clock is the world's real (unscaled) time, so that a paused game's
// ads still run and a run replays identically; its events come from its own thread at the frame
// that clock says. A banner is shown once it has loaded unless it was hidden before; its pixel
// size is its size in density-independent units (320x50 standard, 300x250 medium rectangle)
// times the screen width over 360, as on a phone whose screen is 360 units wide.
struct SimulatedAdOptions {
    AdFill fill = AdFill::Fill;
    std::string failureText = "Network error: the ad server could not be reached.";
    std::string noFillText = "No fill: no ad is available for this unit.";
    double initSeconds = 0.5;  // from Initialize to its completion
    double loadSeconds = 0.4;  // from a load to its answer
    double interstitialSeconds = 3;
    double rewardedSeconds = 5;
    double rewardAmount = 1;
    // The player closes every rewarded ad this many seconds into it, before its end, so it
    // earns nothing; empty: rewarded ads are watched to their end.
    std::optional<double> rewardedClosedAfter;
    std::string currencyCode = "USD";
};

// The simulated network's product name, and the other network's that scene data may name.
inline constexpr std::string_view kSimulatedAdNetworkName = "Simnet";
inline constexpr std::string_view kOtherAdNetworkName = "Sidenet";

// The network of `world`: the simulated one, made on first use with SimulatedAdOptionsOf(world).
AdNetwork& AdNetworkOf(World& world);
// The options the simulated network of `world` is made with; set them before its first use.
SimulatedAdOptions& SimulatedAdOptionsOf(World& world);
// Replaces the network of `world` (tests).
void InstallAdNetwork(World& world, std::unique_ptr<AdNetwork> network);
// The simulated network of `world` when that is the one in use, else nullptr (tests, tools).
class SimulatedAdNetwork;
SimulatedAdNetwork* SimulatedAdNetworkOf(World& world);

class SimulatedAdNetwork : public AdNetwork {
public:
    SimulatedAdNetwork(World& world, SimulatedAdOptions options);
    ~SimulatedAdNetwork() override;

    void Initialize(std::function<void()> onComplete) override;
    std::unique_ptr<BannerView> CreateBanner(const std::string& unit, AdSize size,
                                             AdPosition position) override;
    std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& unit) override;
    std::unique_ptr<RewardedAd> CreateRewarded(const std::string& unit) override;
    void RunOnMainThread(std::function<void()> action) override;
    std::string Name() const override { return std::string(kSimulatedAdNetworkName); }
    AdTestUnits TestUnits() const override;

    // Changes how later loads are answered.
    void SetFill(AdFill fill);
    // The player closes the full-screen ad now (at the next tick): a rewarded ad closed before
    // its end earns nothing. False when none is showing.
    bool CloseShowingAd();
    // A full-screen ad is on the screen.
    bool Showing() const;
    // The banner views not destroyed, and of those the ones on the screen.
    int LiveBanners() const;
    int VisibleBanners() const;
    // True on the network's thread.
    bool OnNetworkThread() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace engine
