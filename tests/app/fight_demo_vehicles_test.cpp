// The vehicles of the fight demo's second patch, seen through the headless runner: the parked car
// behind the sniper's cover, which the player's rounds reach whenever they pass through the
// crouching sniper, and the traffic, helicopter and boat that give the street its life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim_fixture.h"

namespace fight_demo_vehicles {

using nlohmann::json;
using sim_test::Lines;
using sim_test::Sample;
using sim_test::Sim;
using sim_test::Trace;
using sim_test::WithoutRealTime;

constexpr const char* kCar = "Environment/Patch1/StreetCar";
// One finger held in the middle of the screen from the start: in the last cover the aim stays
// on the sniper, who is nearest the middle, while it crouches behind its glass.
constexpr const char* kHoldAtCentre = R"({"t": 0, "press": [540, 1200]})";
constexpr double kFrame = 1.0 / 60;
constexpr double kEps = 1e-3;  // the trace has three decimals

// A trace's lines without their real-time stamps.
std::vector<std::string> TraceLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(WithoutRealTime(out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The last value a watch held at time `t` (null before its first sample).
json At(const std::vector<Sample>& samples, double t) {
    json v;
    for (const Sample& s : samples)
        if (s.t <= t + kEps) v = s.value;
    return v;
}

class FightDemoVehiclesTest : public sim_test::SimTest {
protected:
    // The raw trace of the mission for 240 s of game time with the given input actions.
    std::string Run(const std::string& actions, const std::string& watches) {
        static int runs = 0;
        const std::string n = std::to_string(++runs);
        const sim_test::Result r = Sim(
            "--scene FightDemo --seconds 240 --store " + Path("store" + n + ".txt") + " --input " +
            Write("input" + n + ".json", "[" + actions + "]") + " --trace - " + watches);
        EXPECT_EQ(r.exitCode, 0);
        return r.out;
    }
    static Trace Read(const std::string& out) {
        Trace trace{Lines(out)};
        EXPECT_TRUE(trace.Problems().empty()) << ::testing::PrintToString(trace.Problems());
        return trace;
    }
};

TEST_F(FightDemoVehiclesTest, RoundsThroughTheHidingSniperBlowTheCarUpOnceAndShakeTheCamera) {
    const std::string car(kCar);
    const std::string watches = "--watch " + car + ".Car.health --watch " + car +
                                ".position --watch @Explosion.active --watch @Explosion.position "
                                "--watch @CamRecoil.shaking";
    const std::string out = Run(kHoldAtCentre, watches);
    const Trace trace = Read(out);

    // The health falls one round's worth at a time, reaches exactly 0 once, and the car is gone
    // a quarter of a second later.
    const auto health = trace.Watch(car, "health");
    ASSERT_GE(health.size(), 3u);
    EXPECT_EQ(health.front().value, 100);
    std::size_t zero = 0;
    for (std::size_t i = 1; i < health.size() && !zero; ++i) {
        ASSERT_TRUE(health[i].value.is_number()) << "gone at " << health[i].t << " before 0";
        EXPECT_LT(health[i].value, health[i - 1].value) << health[i].t;
        EXPECT_GE(health[i].value, 0) << health[i].t;
        if (health[i].value == 0) zero = i;
    }
    ASSERT_NE(zero, 0u) << "the car was never worn down to 0";
    const double blown = health[zero].t;
    ASSERT_EQ(health.size(), zero + 2) << "the health changed after it reached 0";
    EXPECT_TRUE(health.back().value.is_null());
    EXPECT_NEAR(health.back().t, blown + 0.25, kFrame + kEps);

    // Every hit that counted was heard, in its own frame, and each came from one of the player's
    // shots; the shots before the fatal one are consecutive, since the aim never left the sniper.
    const auto hits = trace.Sounds("oneshot", "vehicle_hit", car);
    const auto shots = trace.Sounds("oneshot", "pistol_shot", "Player/Pistol");
    ASSERT_EQ(hits.size(), zero);
    std::size_t firstShot = shots.size();
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(hits[i], health[i + 1].t, kEps);
        std::size_t shot = shots.size();
        for (std::size_t s = 0; s < shots.size() && shots[s] < hits[i]; ++s) shot = s;
        ASSERT_LT(shot, shots.size()) << "a hit before any shot at " << hits[i];
        EXPECT_LT(hits[i] - shots[shot], 1.0) << "hit at " << hits[i];
        if (i == 0) firstShot = shot;
        EXPECT_EQ(shot, firstShot + i) << "hit at " << hits[i];
    }

    // One explosion, at the car, in the frame the car's health ran out; no other ever appears.
    const auto blasts = trace.Watch("@Explosion", "active");
    int shown = 0;
    for (const Sample& b : blasts) shown += b.value == true;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(At(blasts, blown), true);
    EXPECT_TRUE(At(blasts, blown - kFrame).is_null());
    EXPECT_EQ(At(trace.Watch("@Explosion", "position"), blown),
              trace.Watch(car, "position").front().value);

    // The camera starts shaking in that frame, and not for a shot of the player's: none fell in
    // it, and a shot's own shake would have ended long before.
    const auto shaking = trace.Watch("@CamRecoil", "shaking");
    EXPECT_EQ(At(shaking, blown - kFrame), false);
    EXPECT_EQ(At(shaking, blown), true);
    for (double s : shots) EXPECT_GT(std::abs(s - blown), kEps) << "a shot at " << s;
    // The player fires on through the place where the car stood, and nothing more happens there.
    int shotsAfter = 0;
    for (double s : shots) shotsAfter += s > blown;
    EXPECT_GE(shotsAfter, 3);
    for (double h : hits) EXPECT_LE(h, blown + kEps);

    // A hit between the explosion and the car's removal, through the operation its contact hook
    // calls, changes nothing at all: the run is the same to the last line.
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", blown + 0.1);
    const std::string lateHit = std::string(kHoldAtCentre) + R"(, {"t": )" + at + R"(, "call": ")" +
                                car + R"(", "op": "Car.TakeDamage", "arg": 25})";
    const std::vector<std::string> plain = TraceLines(out),
                                   hitLate = TraceLines(Run(lateHit, watches));
    std::size_t same = 0;
    while (same < plain.size() && same < hitLate.size() && plain[same] == hitLate[same]) ++same;
    EXPECT_EQ(same, plain.size()) << "first difference after the late hit:\n"
                                  << (same < hitLate.size() ? hitLate[same] : "(end)")
                                  << "\ninstead of\n"
                                  << (same < plain.size() ? plain[same] : "(end)");
    EXPECT_EQ(hitLate.size(), plain.size());
}

TEST_F(FightDemoVehiclesTest, TheSecondPatchsTrafficRotorsAndBoatMoveOnlyOnceItIsReached) {
    const std::string p = "Environment/Patch1/";
    const Trace trace = Read(Run(kHoldAtCentre, "--watch " + p + "TrafficCarA.position --watch " +
                                                    p + "TrafficCarB.position --watch " + p +
                                                    "TrafficCarA.active --watch " + p +
                                                    "Helicopter.Helicopter.mainRotorAngles "
                                                    "--watch " +
                                                    p + "Boat/Hull.position"));
    // The patch is reached when the traffic's timetable brings the cars in, one second later.
    const auto active = trace.Watch(p + "TrafficCarA", "active");
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].value, false);
    EXPECT_EQ(active[1].value, true);
    const double in = active[1].t - 1;
    ASSERT_GT(in, 5);

    // 15 s after that, car A backs off 12 units along the street; 3 s later car B moves up 12.
    auto travel = [&](const std::string& name, double start, double along) {
        SCOPED_TRACE(name);
        const auto pos = trace.Watch(p + name, "position");
        ASSERT_FALSE(pos.empty());
        const json before = At(pos, start);
        const json after = At(pos, start + 6);
        ASSERT_TRUE(before.is_array() && after.is_array());
        EXPECT_NEAR(after[2].get<double>() - before[2].get<double>(), along, 1e-3);
        EXPECT_NEAR(after[0].get<double>(), before[0].get<double>(), 1e-3);
        // Not a step early.
        EXPECT_EQ(At(pos, start - 2 * kFrame), At(pos, in + 1.5));
    };
    travel("TrafficCarA", in + 15, -12);
    travel("TrafficCarB", in + 18, 12);

    // The rotors turn and the boat rocks only while the patch is live; the hull, above the
    // boat's pivot, leans towards the bow and the stern by no more than the 6 degrees of the sway.
    auto changes = [&](const std::vector<Sample>& samples) {
        int before = 0, after = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) (samples[i].t < in ? before : after) += 1;
        EXPECT_EQ(before, 0);
        EXPECT_GT(after, 60);
    };
    changes(trace.Watch(p + "Helicopter", "mainRotorAngles"));
    const auto hull = trace.Watch(p + "Boat/Hull", "position");
    changes(hull);
    ASSERT_FALSE(hull.empty());
    const double pivot = hull.front().value[2].get<double>();
    const double reach = 0.3 * std::sin(6 * std::numbers::pi / 180) + 1e-4;
    double bow = 0, stern = 0;
    for (const Sample& h : hull) {
        const double lean = h.value[2].get<double>() - pivot;
        bow = std::max(bow, lean);
        stern = std::min(stern, lean);
    }
    EXPECT_GT(bow, reach / 2);
    EXPECT_LT(stern, -reach / 2);
    EXPECT_LE(bow, reach);
    EXPECT_GE(stern, -reach);
}

}  // namespace fight_demo_vehicles
