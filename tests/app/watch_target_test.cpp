// What the runner's watches and calls reach beyond fields: transforms, switches, animator
// parameters, pooled copies, operations of several arguments and the values operations return.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/sim_fixture.h"

namespace {

using namespace sim_test;

// Each watch's values, in order, with the time each came.
std::vector<std::pair<double, nlohmann::json>> Values(const Trace& trace, const std::string& target,
                                                      const std::string& field) {
    std::vector<std::pair<double, nlohmann::json>> out;
    for (const Sample& s : trace.Watch(target, field)) out.emplace_back(s.t, s.value);
    return out;
}

class WatchTargetTest : public SimTest {
protected:
    // FightDemo for 2.5 s with a script that takes pooled rounds out and back, sets animator
    // parameters, shakes the camera and breaks the pane (its patch switched on by hand).
    Trace Run(const std::string& watches) {
        const std::string input = Write("in.json", R"([
            {"t": 0.5, "call": "@ObjectPooler", "op": "ObjectPooler.GetNextObjectInPool", "arg": 0},
            {"t": 0.5, "call": "@ObjectPooler", "op": "ObjectPooler.GetNextObjectInPool", "arg": 9},
            {"t": 0.6, "call": "@ObjectPooler", "op": "ObjectPooler.ResetPreviousObjectInPool",
             "arg": 0},
            {"t": 0.7, "call": "Player", "op": "Animator.SetBool", "arg": ["Wave", true]},
            {"t": 0.7, "call": "Player", "op": "Animator.SetTrigger", "arg": "Vault"},
            {"t": 0.8, "call": "Player", "op": "Animator.SetTrigger", "arg": "Vault"},
            {"t": 1, "call": "@CamRecoil", "op": "CamRecoil.ShakeCamera", "arg": [0.5, 30, 200, 0.03]},
            {"t": 1.1, "call": "@CamRecoil", "op": "CamRecoil.ShakeCamera", "arg": 0.5},
            {"t": 1.1, "call": "@CamRecoil", "op": "CamRecoil.ShakeCamera", "arg": [1, 2, 3, "x"]},
            {"t": 1.2, "call": "Pool/RifleRound#1", "op": "SceneObject.SetActive", "arg": true},
            {"t": 1.3, "call": "Pool/RifleRound#1000", "op": "SceneObject.SetActive", "arg": false},
            {"t": 1.5, "call": "Environment/Patch1", "op": "SceneObject.SetActive", "arg": true},
            {"t": 2, "call": "Environment/Patch1/Pane", "op": "BreakableObject.ApplyDamage",
             "arg": 150}
        ])");
        const Result r = Sim("--scene FightDemo --seconds 2.5 --trace - --store '" + Path("s.txt") +
                             "' --input '" + input + "'" + watches);
        EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 4000);
        return Trace{Lines(r.out)};
    }
};

TEST_F(WatchTargetTest, WatchesReachTransformsSwitchesAnimatorParametersAndPooledCopies) {
    const Trace trace =
        Run(" --watch Pool/RifleRound#0.active --watch Pool/RifleRound#1.active"
            " --watch Pool/RifleRound#0.position --watch Pool/RifleRound#1000.active"
            " --watch CameraRig/Pivot.localRotation --watch CameraRig/Pivot/MainCamera.rotation"
            " --watch @CamRecoil.localPosition --watch @CamRecoil.shaking"
            " --watch Player.Animator.flags --watch Player.Animator.triggers"
            " --watch Environment/Patch1/Pane.MeshRenderer.enabled"
            " --watch Environment/Patch1/Pane.BoxCollider.enabled"
            " --watch Environment/Patch1/Pane.localPosition");
    using V = std::vector<std::pair<double, nlohmann::json>>;
    const nlohmann::json null;
    // Handed out at 0.5, seen at the end of that frame; taken back at 0.6; a copy switched on by
    // its pool address; a copy the pool does not have reads null.
    EXPECT_EQ(Values(trace, "Pool/RifleRound#0", "active"),
              (V{{0.017, false}, {0.517, true}, {0.617, false}}));
    EXPECT_EQ(Values(trace, "Pool/RifleRound#1", "active"), (V{{0.017, false}, {1.217, true}}));
    // Out, the round flies on; taken back, it sits at the origin again.
    const auto round = trace.Watch("Pool/RifleRound#0", "position");
    EXPECT_EQ(LastAt(round, 0.5), nlohmann::json({0.0, 0.0, 0.0}));
    EXPECT_GT(LastAt(round, 0.6)[2].get<double>(), 1);
    EXPECT_EQ(LastAt(round, 0.617), nlohmann::json({0.0, 0.0, 0.0}));
    EXPECT_EQ(Values(trace, "Pool/RifleRound#1000", "active"), (V{{0.017, null}}));
    // The rig tilts its pivot 12 degrees about X on its first frames; the camera below it
    // carries that tilt as its world rotation.
    EXPECT_EQ(LastAt(trace.Watch("CameraRig/Pivot", "localRotation"), 2.5),
              nlohmann::json({12.0, 0.0, 0.0}));
    EXPECT_EQ(LastAt(trace.Watch("CameraRig/Pivot/MainCamera", "rotation"), 2.5),
              nlohmann::json({12.0, 0.0, 0.0}));
    // The shake asked for with all four arguments runs 0.5 s and puts the camera back.
    EXPECT_EQ(Values(trace, "@CamRecoil", "shaking"),
              (V{{0.017, false}, {1.017, true}, {1.5, false}}));
    const auto camera = trace.Watch("@CamRecoil", "localPosition");
    EXPECT_NE(LastAt(camera, 1.2), LastAt(camera, 0.98));
    // A flag as set, and a trigger counted each time it is set (consumed or not).
    EXPECT_EQ(LastAt(trace.Watch("Player", "flags"), 0.65).value("Wave", false), false);
    EXPECT_EQ(LastAt(trace.Watch("Player", "flags"), 0.75)["Wave"], true);
    EXPECT_EQ(LastAt(trace.Watch("Player", "triggers"), 0.75), nlohmann::json({{"Vault", 1}}));
    EXPECT_EQ(LastAt(trace.Watch("Player", "triggers"), 0.85), nlohmann::json({{"Vault", 2}}));
    // Breaking the pane switches off its renderer and its collider, each watched apart.
    for (const char* field : {"MeshRenderer.enabled", "BoxCollider.enabled"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(Values(trace, "Environment/Patch1/Pane", field),
                  (V{{0.017, true}, {2.017, false}}));
    }
    EXPECT_EQ(Values(trace, "Environment/Patch1/Pane", "localPosition"),
              (V{{0.017, {0.45, 1.2, 24.0}}}));
}

TEST_F(WatchTargetTest, CallsTraceWhatTheirOperationsReturnAndSayWhyOneCannotRun) {
    const Trace trace = Run("");
    std::vector<nlohmann::json> calls;
    for (const nlohmann::json& l : trace.lines)
        if (l["kind"] == "call") calls.push_back(l);
    // Only operations that return something: the pool's copy by its path, or null when the pool
    // index names no pool.
    ASSERT_EQ(calls.size(), 2u);
    for (const nlohmann::json& c : calls) {
        EXPECT_EQ(c["t"], 0.5);
        EXPECT_EQ(c["target"], "@ObjectPooler");
        EXPECT_EQ(c["op"], "ObjectPooler.GetNextObjectInPool");
    }
    EXPECT_EQ(calls[0]["value"], "RifleRound");
    EXPECT_EQ(calls[1]["value"], nullptr);
    std::vector<std::string> errors;
    for (const nlohmann::json& l : trace.lines)
        if (l["kind"] == "log.error") errors.push_back(l["text"]);
    const std::vector<std::string> expected = {
        "input action 7 (@CamRecoil CamRecoil.ShakeCamera) could not be carried out: expects an "
        "array of 4 arguments (number, number, number, number) as \"arg\", found 0.5",
        "input action 8 (@CamRecoil CamRecoil.ShakeCamera) could not be carried out: argument 3 "
        "expects number as \"arg\", found \"x\"",
        "input action 10 (Pool/RifleRound#1000 SceneObject.SetActive) could not be carried out: "
        "no object at \"Pool/RifleRound#1000\""};
    EXPECT_EQ(errors, expected);
}

TEST_F(WatchTargetTest, ABadPoolAddressOrSwitchIsABadArgument) {
    for (const char* watch :
         {"Pool/RifleRound#.active", "Pool/RifleRound#x.active", "Pool/#2.active",
          "Pool/RifleRound#-1.active", "Player.NoSuchType.enabled", "Player.Animator.enable"}) {
        SCOPED_TRACE(watch);
        const Result r = Sim(std::string("--seconds 0 --watch '") + watch + "'", true);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.out.find(watch), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
    }
}

TEST_F(WatchTargetTest, AHookCannotNameAnOperationOfSeveralArguments) {
    const std::string assets = Path("assets");
    fs::create_directories(assets + "/scenes");
    Write("assets/scenes/build.json", R"({"scenes": ["S"]})");
    Write("assets/scenes/S.json", R"({"objects": [{"name": "Cam", "behaviours": [
        {"type": "CamRecoil"},
        {"type": "DelayTriggerEvent", "delayEvent": [
            {"target": "Cam", "op": "CamRecoil.ShakeCamera", "arg": 1}]}]}]})");
    const Result r =
        Sim("--assets '" + assets + "' --seconds 0.1 --store '" + Path("s.txt") + "'", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("CamRecoil.ShakeCamera takes 4 arguments; a hook passes one at most"),
              std::string::npos)
        << r.out;
}

}  // namespace
