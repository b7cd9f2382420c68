#include "engine/services/ad_network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/scene/assets.h"
#include "engine/scene/world.h"
#include "engine/services/sdk_worker.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui.h"

namespace engine {

// Not in an anonymous namespace: the network's core, declared in the header, holds these.
namespace ad_sim {

enum class Format { Banner, Native, Interstitial, Rewarded };

const char* FormatName(Format f) {
    switch (f) {
        case Format::Banner:
            return "banner";
        case Format::Native:
            return "native";
        case Format::Interstitial:
            return "interstitial";
        case Format::Rewarded:
            break;
    }
    return "rewarded";
}

// What one impression of each format earns, in millionths of the currency.
int64_t ImpressionValue(Format f) {
    switch (f) {
        case Format::Banner:
            return 1200;
        case Format::Native:
            return 2600;
        case Format::Interstitial:
            return 14000;
        case Format::Rewarded:
            break;
    }
    return 31000;
}

// The handlers of every format in one set; a format leaves the ones it lacks empty.
struct Handlers {
    std::function<void()> loaded;
    std::function<void(const AdError&)> failedToLoad;
    std::function<void()> opening;
    std::function<void(const AdError&)> failedToShow;
    std::function<void()> closed;
    std::function<void(double)> rewardEarned;
    std::function<void(const AdValue&)> paid;
};

// One ad, shared by the game's handle and the network's pending jobs: a handle the game drops
// leaves the jobs with something to read.
struct AdState {
    Format format;
    std::string unit;
    std::mutex mutex;
    Handlers handlers;
    bool loaded = false;
    bool destroyed = false;
    bool hidden = false;   // banners: the game asked for it to be off the screen
    bool visible = false;  // banners: on the screen
    uint64_t loads = 0;    // a newer load supersedes the answer of an older one
    AdPosition position = AdPosition::Bottom;
    float width = 0, height = 0;

    AdState(Format f, std::string u) : format(f), unit(std::move(u)) {}
};

// Runs one handler of `s` on the calling thread, unless the ad was destroyed. The handler is
// copied out first, so a Subscribe or Destroy meanwhile cannot pull it from under the call.
template <class Member, class... Args>
void Fire(AdState& s, Member member, Args&&... args) {
    auto handler = [&] {
        std::lock_guard lock(s.mutex);
        using H = std::remove_reference_t<decltype(s.handlers.*member)>;
        return s.destroyed ? H{} : s.handlers.*member;
    }();
    if (handler) handler(std::forward<Args>(args)...);
}

}  // namespace ad_sim

using namespace ad_sim;

struct SimulatedAdNetwork::Core {
    World* world;
    mutable std::mutex mutex;  // what follows, up to the worker
    SimulatedAdOptions options;
    std::shared_ptr<AdState> showing;  // the full-screen ad on the screen
    uint64_t shows = 0;                // a close of an older show is stale
    double showEnds = 0;               // when the full-screen ad on the screen ends, real time
    std::vector<std::weak_ptr<AdState>> banners;
    // Last, so that it stops first: no job runs while the rest goes.
    SdkWorker worker;

    Core(World& w, SimulatedAdOptions o) : world(&w), options(std::move(o)), worker(w) {}

    // Tells the observers on the main thread: now when called there, else after the tick.
    void Note(const char* what, Format f, const std::string& unit) {
        if (worker.OnWorkerThread())
            worker.ThenOnMain([this, what, f, unit] { Emit(what, f, unit, true); });
        else
            Emit(what, f, unit, false);
    }
    void Emit(const char* what, Format f, const std::string& unit, bool onNetworkThread) {
        const char* kind = std::string_view(what) == "init" ? "" : FormatName(f);
        world->Emit([&](EngineObserver& o) { o.OnAdEvent(what, kind, unit, onNetworkThread); });
    }
    SimulatedAdOptions Options() const {
        std::lock_guard lock(mutex);
        return options;
    }

    void Load(const std::shared_ptr<AdState>& s) {
        uint64_t load = 0;
        {
            std::lock_guard lock(s->mutex);
            if (s->destroyed) return;
            s->loaded = false;
            load = ++s->loads;
        }
        Note("request", s->format, s->unit);
        const SimulatedAdOptions o = Options();
        worker.After(o.loadSeconds, "ad load", [this, s, load, o] {
            {
                std::lock_guard lock(s->mutex);
                if (s->destroyed || s->loads != load) return;
                if (o.fill == AdFill::Fill) {
                    s->loaded = true;
                    s->visible = !s->hidden;
                }
            }
            if (o.fill != AdFill::Fill) {
                Note("failed", s->format, s->unit);
                Fire(*s, &Handlers::failedToLoad,
                     AdError{o.fill == AdFill::NoFill ? o.noFillText : o.failureText});
                return;
            }
            Note("loaded", s->format, s->unit);
            Fire(*s, &Handlers::loaded);
            if (s->format == Format::Banner || s->format == Format::Native) {
                if (Visible(*s)) Note("show", s->format, s->unit);
                Paid(*s, o);
            }
        });
    }

    static bool Visible(AdState& s) {
        std::lock_guard lock(s.mutex);
        return s.visible;
    }
    void Paid(AdState& s, const SimulatedAdOptions& o) {
        Note("paid", s.format, s.unit);
        Fire(s, &Handlers::paid, AdValue{o.currencyCode, ImpressionValue(s.format)});
    }

    // A full-screen show: opening and paid at once, then the end after the ad's length.
    void Show(const std::shared_ptr<AdState>& s) {
        const bool rewarded = s->format == Format::Rewarded;
        auto refuse = [&](const char* why) {
            if (rewarded)
                worker.After(0, "refused show",
                             [s, why] { Fire(*s, &Handlers::failedToShow, AdError{why}); });
        };
        {
            std::lock_guard lock(s->mutex);
            if (s->destroyed) return;
            if (!s->loaded) return refuse("The ad has not loaded yet.");
        }
        uint64_t show = 0;
        {
            std::lock_guard lock(mutex);
            if (showing) return refuse("Another full-screen ad is on the screen.");
            showing = s;
            show = ++shows;
        }
        {
            std::lock_guard lock(s->mutex);
            s->loaded = false;  // an ad shows once
        }
        // The ad takes the screen from the fingers on it (the game calls Show on its own thread).
        world->Service<UIEventSystem>().CancelPresses();
        const SimulatedAdOptions o = Options();
        const bool closedEarly = rewarded && o.rewardedClosedAfter;
        const double length = closedEarly ? std::min(*o.rewardedClosedAfter, o.rewardedSeconds)
                              : rewarded  ? o.rewardedSeconds
                                          : o.interstitialSeconds;
        {
            std::lock_guard lock(mutex);
            showEnds = world->time().RealNow() + length;
        }
        worker.After(0, "ad opening", [this, s, o] {
            Note("show", s->format, s->unit);
            Fire(*s, &Handlers::opening);
            Paid(*s, o);
        });
        worker.After(length, "ad end", [this, s, show, o, closedEarly] {
            if (!EndShow(show)) return;  // closed early
            if (s->format == Format::Rewarded && !closedEarly) {
                Note("reward", s->format, s->unit);
                Fire(*s, &Handlers::rewardEarned, o.rewardAmount);
            }
            Note("close", s->format, s->unit);
            Fire(*s, &Handlers::closed);
        });
    }
    // What the network has on the screen this frame, as a phone would show it: each visible
    // banner at its place and size, and a full-screen ad over everything while one shows. Each
    // says plainly that it is a test ad of this simulated network, so a picture of the game never
    // passes one off as a real ad or as a fault of the game.
    void Paint() {
        Overlay& overlay = OverlayOf(*world);
        const float sw = static_cast<float>(world->platform().ScreenWidth());
        const float sh = static_cast<float>(world->platform().ScreenHeight());
        std::lock_guard lock(mutex);
        for (const auto& w : banners)
            if (auto s = w.lock()) {
                std::lock_guard l(s->mutex);
                if (s->destroyed || !s->visible) continue;
                overlay.Add(BannerRect(*s, sw, sh));
            }
        if (showing) overlay.Add(FullScreenRect(showing->format, sw, sh));
    }
    // Whether a visible banner covers `screen` (pixels, origin bottom left): a tap there is the
    // ad's, as on a phone, where the banner is a view of its own over the game's.
    bool BannerAt(glm::vec2 screen) {
        const float sw = static_cast<float>(world->platform().ScreenWidth());
        const float sh = static_cast<float>(world->platform().ScreenHeight());
        const float x = screen.x, y = sh - screen.y;
        std::lock_guard lock(mutex);
        for (const auto& w : banners)
            if (auto s = w.lock()) {
                std::lock_guard l(s->mutex);
                if (s->destroyed || !s->visible) continue;
                const OverlayRect r = BannerRect(*s, sw, sh);
                if (x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h) return true;
            }
        return false;
    }
    static constexpr glm::vec4 kSlate{0.15f, 0.18f, 0.23f, 1};
    static constexpr glm::vec4 kEdge{0.72f, 0.77f, 0.84f, 1};
    static constexpr glm::vec4 kInk{0.9f, 0.92f, 0.95f, 1};

    static OverlayRect BannerRect(const AdState& s, float sw, float sh) {
        using P = AdPosition;
        const P p = s.position;
        const bool left = p == P::TopLeft || p == P::BottomLeft;
        const bool right = p == P::TopRight || p == P::BottomRight;
        const bool top = p == P::Top || p == P::TopLeft || p == P::TopRight;
        const bool bottom = p == P::Bottom || p == P::BottomLeft || p == P::BottomRight;
        const float x = left ? 0 : right ? sw - s.width : std::floor(sw / 2) - s.width * 0.5f;
        const float y = top ? 0 : bottom ? sh - s.height : (sh - s.height) * 0.5f;
        OverlayRect r{x, y, s.width, s.height, kSlate, 1};
        r.border = kEdge;
        r.ink = kInk;
        OverlayRect::Set(r.tag, "AD");
        if (s.format == Format::Native) {
            r.icon = Assets::FindPicture("star");
            OverlayRect::Set(r.title, "Simnet \u00b7 sponsored");
            OverlayRect::Set(r.detail, "Simulated test ad");
        } else {
            OverlayRect::Set(r.title, "Simnet test ad");
        }
        return r;
    }
    // Called with the network's lock held.
    OverlayRect FullScreenRect(Format f, float sw, float sh) const {
        OverlayRect r{0, 0, sw, sh, {0.06f, 0.07f, 0.09f, 1}, 2};
        r.ink = kInk;
        OverlayRect::Set(r.tag, "AD");
        const double left = std::max(0.0, showEnds - world->time().RealNow());
        const int seconds = static_cast<int>(std::ceil(left));
        if (f == Format::Rewarded) {
            OverlayRect::Set(r.title, "Watch to the end for your reward");
            std::snprintf(r.detail, sizeof r.detail, "%d s", seconds);
        } else {
            OverlayRect::Set(r.title, "Simnet test interstitial");
            std::snprintf(r.detail, sizeof r.detail, "closes in %d s", seconds);
        }
        return r;
    }

    bool EndShow(uint64_t show) {
        std::lock_guard lock(mutex);
        if (!showing || shows != show) return false;
        showing = nullptr;
        return true;
    }
};

namespace {

// What the three handles share: the network's core and the ad's state.
template <class Interface>
class SimAd : public Interface {
public:
    SimAd(std::shared_ptr<SimulatedAdNetwork::Core> core, std::shared_ptr<AdState> s)
        : core_(std::move(core)), s_(std::move(s)) {}
    void Load(const AdRequest&) override { core_->Load(s_); }

protected:
    void SetHandlers(Handlers h) {
        std::lock_guard lock(s_->mutex);
        s_->handlers = std::move(h);
    }
    bool Loaded() const {
        std::lock_guard lock(s_->mutex);
        return s_->loaded;
    }
    void DestroyAd() {
        std::lock_guard lock(s_->mutex);
        s_->destroyed = true;
        s_->loaded = s_->visible = false;
        s_->handlers = {};
    }
    // Shared: a handle the game keeps after the network is gone still answers, as nothing.
    std::shared_ptr<SimulatedAdNetwork::Core> core_;
    std::shared_ptr<AdState> s_;
};

class SimBanner : public SimAd<BannerView> {
public:
    using SimAd::SimAd;
    void Subscribe(BannerEvents e) override {
        SetHandlers({std::move(e.loaded), std::move(e.failedToLoad), std::move(e.opening), nullptr,
                     std::move(e.closed), nullptr, std::move(e.paid)});
    }
    void Show() override { SetHidden(false); }
    void Hide() override { SetHidden(true); }
    void SetPosition(AdPosition p) override {
        std::lock_guard lock(s_->mutex);
        s_->position = p;
    }
    void Destroy() override { DestroyAd(); }
    float HeightInPixels() const override { return s_->height; }
    float WidthInPixels() const override { return s_->width; }

private:
    // Tells the observers only when the banner comes onto or leaves the screen.
    void SetHidden(bool hidden) {
        bool was = false, is = false;
        {
            std::lock_guard lock(s_->mutex);
            if (s_->destroyed) return;
            was = s_->visible;
            s_->hidden = hidden;
            is = s_->visible = !hidden && s_->loaded;
        }
        if (was != is) core_->Note(is ? "show" : "close", s_->format, s_->unit);
    }
};

class SimInterstitial : public SimAd<InterstitialAd> {
public:
    using SimAd::SimAd;
    void Subscribe(InterstitialEvents e) override {
        SetHandlers({std::move(e.loaded), std::move(e.failedToLoad), std::move(e.opening), nullptr,
                     std::move(e.closed), nullptr, std::move(e.paid)});
    }
    bool IsLoaded() const override { return Loaded(); }
    void Show() override { core_->Show(s_); }
    void Destroy() override { DestroyAd(); }
};

class SimRewarded : public SimAd<RewardedAd> {
public:
    using SimAd::SimAd;
    void Subscribe(RewardedEvents e) override {
        SetHandlers({std::move(e.loaded), std::move(e.failedToLoad), std::move(e.opening),
                     std::move(e.failedToShow), std::move(e.closed), std::move(e.rewardEarned),
                     std::move(e.paid)});
    }
    bool IsLoaded() const override { return Loaded(); }
    void Show() override { core_->Show(s_); }
};

struct AdNetworkSlot {
    explicit AdNetworkSlot(World&) {}
    SimulatedAdOptions options;
    std::unique_ptr<AdNetwork> network;
};

}  // namespace

SimulatedAdNetwork::SimulatedAdNetwork(World& world, SimulatedAdOptions options)
    : core_(std::make_shared<Core>(world, std::move(options))) {
    world.AddFrameCallback([core = std::weak_ptr<Core>(core_)](float) {
        if (auto c = core.lock()) c->Paint();
    });
    // A full-screen ad covers the game: the player's touches land on the ad, not on the game.
    world.Service<UIEventSystem>().AddTouchTaker([core = std::weak_ptr<Core>(core_)] {
        const auto c = core.lock();
        if (!c) return false;
        std::lock_guard lock(c->mutex);
        return c->showing != nullptr;
    });
    world.Service<UIEventSystem>().AddTouchArea([core = std::weak_ptr<Core>(core_)](glm::vec2 at) {
        const auto c = core.lock();
        return c && c->BannerAt(at);
    });
}

SimulatedAdNetwork::~SimulatedAdNetwork() = default;

void SimulatedAdNetwork::Initialize(std::function<void()> onComplete) {
    Core* core = core_.get();
    const double wait = core->Options().initSeconds;
    core->worker.After(wait, "network start-up", [core, done = std::move(onComplete)] {
        core->Note("init", Format::Banner, "");
        if (done) done();
    });
}

std::unique_ptr<BannerView> SimulatedAdNetwork::CreateBanner(const std::string& unit, AdSize size,
                                                             AdPosition position) {
    auto s = std::make_shared<AdState>(
        size == AdSize::MediumRectangle ? Format::Native : Format::Banner, unit);
    s->position = position;
    // Density-independent units on a phone 360 of them wide.
    const float scale = static_cast<float>(core_->world->platform().ScreenWidth()) / 360.0f;
    s->width = (size == AdSize::MediumRectangle ? 300.0f : 320.0f) * scale;
    s->height = (size == AdSize::MediumRectangle ? 250.0f : 50.0f) * scale;
    {
        std::lock_guard lock(core_->mutex);
        std::erase_if(core_->banners, [](const std::weak_ptr<AdState>& w) { return w.expired(); });
        core_->banners.push_back(s);
    }
    return std::make_unique<SimBanner>(core_, std::move(s));
}

std::unique_ptr<InterstitialAd> SimulatedAdNetwork::CreateInterstitial(const std::string& unit) {
    return std::make_unique<SimInterstitial>(core_,
                                             std::make_shared<AdState>(Format::Interstitial, unit));
}

std::unique_ptr<RewardedAd> SimulatedAdNetwork::CreateRewarded(const std::string& unit) {
    return std::make_unique<SimRewarded>(core_, std::make_shared<AdState>(Format::Rewarded, unit));
}

void SimulatedAdNetwork::RunOnMainThread(std::function<void()> action) {
    core_->world->Post(std::move(action));
}

AdTestUnits SimulatedAdNetwork::TestUnits() const {
    return {"sim-test-banner", "sim-test-interstitial", "sim-test-rewarded"};
}

void SimulatedAdNetwork::SetFill(AdFill fill) {
    std::lock_guard lock(core_->mutex);
    core_->options.fill = fill;
}

bool SimulatedAdNetwork::CloseShowingAd() {
    std::shared_ptr<AdState> s;
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->showing) return false;
        s = std::move(core_->showing);
        core_->showing = nullptr;
        ++core_->shows;  // the scheduled end of this show finds it stale
    }
    Core* core = core_.get();
    core->worker.After(0, "early close", [core, s] {
        core->Note("close", s->format, s->unit);
        Fire(*s, &Handlers::closed);
    });
    return true;
}

bool SimulatedAdNetwork::Showing() const {
    std::lock_guard lock(core_->mutex);
    return core_->showing != nullptr;
}

int SimulatedAdNetwork::LiveBanners() const {
    std::lock_guard lock(core_->mutex);
    int n = 0;
    for (const auto& w : core_->banners)
        if (auto s = w.lock()) {
            std::lock_guard l(s->mutex);
            n += !s->destroyed;
        }
    return n;
}

int SimulatedAdNetwork::VisibleBanners() const {
    std::lock_guard lock(core_->mutex);
    int n = 0;
    for (const auto& w : core_->banners)
        if (auto s = w.lock()) {
            std::lock_guard l(s->mutex);
            n += !s->destroyed && s->visible;
        }
    return n;
}

bool SimulatedAdNetwork::OnNetworkThread() const {
    return core_->worker.OnWorkerThread();
}

AdNetwork& AdNetworkOf(World& world) {
    auto& slot = world.Service<AdNetworkSlot>();
    if (!slot.network) slot.network = std::make_unique<SimulatedAdNetwork>(world, slot.options);
    return *slot.network;
}

SimulatedAdOptions& SimulatedAdOptionsOf(World& world) {
    return world.Service<AdNetworkSlot>().options;
}

void InstallAdNetwork(World& world, std::unique_ptr<AdNetwork> network) {
    world.Service<AdNetworkSlot>().network = std::move(network);
}

SimulatedAdNetwork* SimulatedAdNetworkOf(World& world) {
    return dynamic_cast<SimulatedAdNetwork*>(world.Service<AdNetworkSlot>().network.get());
}

}  // namespace engine
