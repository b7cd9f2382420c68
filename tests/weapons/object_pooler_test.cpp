#include "weapons/object_pooler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/field_codec.h"
#include "engine/ui/keyboard.h"
#include "weapons_fixture.h"

// Counts its activations, so a test sees whether the pool ran them.
class PoolProbe : public engine::Behaviour {
    IC_BEHAVIOUR(PoolProbe)
public:
    int enables = 0;
    void OnEnable() override { ++enables; }
};
IC_REGISTER(PoolProbe, t) {
    (void)t;
}

namespace {

using engine::SceneObject;

class ObjectPoolerTest : public weapons_test::WeaponsTest {
protected:
    // Pools of 3, 1 and 2 copies, and a fourth entry that is never filled.
    ObjectPooler* Load(const std::string& pools = R"([
        {"ObjectToPool": "PoolProbe", "poolAmount": 3},
        {"ObjectToPool": "PoolProbe", "poolAmount": 1},
        {"ObjectToPool": "PoolProbe", "poolAmount": 2},
        {"ObjectToPool": "PoolProbe", "poolAmount": 2}])") {
        engine::Scene* s =
            world.LoadSceneFromText("Gameplay", R"({"objects": [{"name": "Pool", "behaviours": [
                {"type": "ObjectPooler", "poolObjectParams": )" +
                                                    pools + "}]}]}");
        return s->Find("Pool")->Get<ObjectPooler>();
    }
    static std::vector<SceneObject*> List(const ObjectPooler& p, int pool) {
        std::vector<SceneObject*> out;
        for (const auto& r : p.poolObjectParams[static_cast<std::size_t>(pool)].poolList)
            out.push_back(r.get());
        return out;
    }
    static int IndexOf(const ObjectPooler& p, int pool, const SceneObject* o) {
        const auto list = List(p, pool);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == o) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(ObjectPoolerTest, FirstFrameFillsPoolsZeroToTwoWithInactiveCopiesAtTheOrigin) {
    ObjectPooler* pooler = Load();
    EXPECT_EQ(ObjectPooler::Instance.get(), pooler);
    EXPECT_TRUE(List(*pooler, 0).empty());  // nothing before the first frame
    Frames(1);
    std::vector<std::size_t> sizes;
    for (int p = 0; p < 4; ++p) sizes.push_back(List(*pooler, p).size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 2, 0}));
    for (SceneObject* o : List(*pooler, 0)) {
        ASSERT_NE(o, nullptr);
        EXPECT_FALSE(o->ActiveSelf());
        EXPECT_EQ(o->Parent(), nullptr);
        EXPECT_EQ(o->GetScene(), pooler->object().GetScene());
        EXPECT_EQ(o->transform().Position(), glm::vec3(0));
        EXPECT_EQ(o->transform().Rotation(), glm::quat(1, 0, 0, 0));
        EXPECT_EQ(o->Get<PoolProbe>()->enables, 0);  // born switched off
    }
    EXPECT_EQ(pooler->object().ChildCount(), 0u);  // the fill leaves nothing behind

    // A second pooler leaves the published one alone.
    Load();
    EXPECT_EQ(ObjectPooler::Instance.get(), pooler);
}

TEST_F(ObjectPoolerTest, RequestsFollowTheRingAndNeverRerunAnActiveCopysActivation) {
    ObjectPooler* pooler = Load();
    Frames(1);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        SceneObject* o = pooler->GetNextObjectInPool(0);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->ActiveInHierarchy());
        order.push_back(IndexOf(*pooler, 0, o));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(pooler->poolObjectParams[0].currentIndex, 2);
    // Copies 0 and 1 were still in flight when handed out again.
    EXPECT_EQ(List(*pooler, 0)[0]->Get<PoolProbe>()->enables, 1);

    // A copy that was switched off in between (a stopping hit) is activated anew.
    List(*pooler, 0)[2]->SetActive(false);
    EXPECT_EQ(pooler->GetNextObjectInPool(0), List(*pooler, 0)[2]);
    EXPECT_EQ(List(*pooler, 0)[2]->Get<PoolProbe>()->enables, 2);

    // A pool of one hands out the same copy every time.
    SceneObject* only = pooler->GetNextObjectInPool(1);
    EXPECT_EQ(pooler->GetNextObjectInPool(1), only);
    EXPECT_EQ(pooler->poolObjectParams[1].currentIndex, 0);
}

TEST_F(ObjectPoolerTest, ResetTakesBackTheCopyHandedOutLast) {
    ObjectPooler* pooler = Load();
    Frames(1);
    // Right after the fill the ring is at 0: the last copy of the list is the one reset.
    SceneObject* last = List(*pooler, 0)[2];
    last->SetActive(true);
    last->transform().SetPosition({1, 2, 3});
    pooler->ResetPreviousObjectInPool(0);
    EXPECT_FALSE(last->ActiveSelf());
    EXPECT_EQ(last->transform().Position(), glm::vec3(0));

    SceneObject* first = pooler->GetNextObjectInPool(0);
    first->transform().SetPosition({7, 0, 7});
    first->transform().SetEulerAngles({0, 45, 0});
    pooler->ResetPreviousObjectInPool(0);
    EXPECT_FALSE(first->ActiveSelf());
    EXPECT_EQ(first->transform().Position(), glm::vec3(0));
    EXPECT_EQ(first->transform().Rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(pooler->poolObjectParams[0].currentIndex, 1);  // the ring does not step back
}

TEST_F(ObjectPoolerTest, DebugKeyResetsTheLastCopyOfPoolZeroAndHandsOutTheNext) {
    ObjectPooler* pooler = Load();
    Frames(1);
    SceneObject* a = pooler->GetNextObjectInPool(0);
    engine::Keyboard::PressKey('B');
    Frames(1);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_TRUE(List(*pooler, 0)[1]->ActiveSelf());
    EXPECT_EQ(pooler->poolObjectParams[0].currentIndex, 2);
    Frames(1);  // the key went down in one frame only
    EXPECT_EQ(pooler->poolObjectParams[0].currentIndex, 2);
}

TEST_F(ObjectPoolerTest, UnservableRequestsReturnNothingWithOneWarningEach) {
    ObjectPooler* pooler = Load();
    EXPECT_EQ(pooler->GetNextObjectInPool(2), nullptr);  // not filled before the first frame
    Frames(1);
    struct Case {
        int pool;
        const char* line;
    };
    for (const Case& c : std::vector<Case>{
             {-1,
              "ObjectPooler on \"Pool\": no pool -1 (4 in poolObjectParams); no object handed out"},
             {4,
              "ObjectPooler on \"Pool\": no pool 4 (4 in poolObjectParams); no object handed out"},
             {3, "ObjectPooler on \"Pool\": pool 3 is empty; no object handed out"},
         }) {
        SCOPED_TRACE(c.pool);
        const std::size_t before = capture.log.size();
        EXPECT_EQ(pooler->GetNextObjectInPool(c.pool), nullptr);
        pooler->ResetPreviousObjectInPool(c.pool);  // the same rule, no crash
        ASSERT_EQ(capture.log.size(), before + 2);
        EXPECT_EQ(capture.log[before].level, engine::LogLevel::Warning);
        EXPECT_EQ(capture.log[before].text, c.line);
    }
    EXPECT_EQ(CountLog("pool 2 is empty"), 1);  // the request before the first frame
    // The pools that could be served still are.
    EXPECT_NE(pooler->GetNextObjectInPool(0), nullptr);
}

TEST_F(ObjectPoolerTest, BadPoolDataLeavesThatPoolEmptyAndFillsTheOthers) {
    ObjectPooler* pooler = Load(R"([
        {"poolAmount": 3},
        {"ObjectToPool": "PoolProbe", "poolAmount": 0},
        {"ObjectToPool": "PoolBroken", "poolAmount": 2},
        {"ObjectToPool": "PoolProbe", "poolAmount": 1}])");
    Frames(1);
    EXPECT_EQ(CountLog("pool 0 stays empty: no ObjectToPool"), 1);
    EXPECT_EQ(CountLog("pool 1 stays empty: poolAmount is below 1"), 1);
    EXPECT_EQ(CountLog("pool 2 filled 0 of 2"), 1);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(pooler->GetNextObjectInPool(p), nullptr);

    // Fewer than three entries: the missing ones are reported, the present one is filled.
    ObjectPooler* shortList = Load(R"([{"ObjectToPool": "PoolProbe", "poolAmount": 2}])");
    Frames(1);
    EXPECT_EQ(List(*shortList, 0).size(), 2u);
    EXPECT_EQ(CountLog("no pool 1 to fill (1 in poolObjectParams)"), 1);
    EXPECT_EQ(CountLog("no pool 2 to fill (1 in poolObjectParams)"), 1);

    // A ring start beyond the copies is reported once and starts at 0.
    ObjectPooler* badStart =
        Load(R"([{"ObjectToPool": "PoolProbe", "poolAmount": 2, "currentIndex": 5}])");
    Frames(1);
    EXPECT_EQ(CountLog("pool 0 starts its ring at 0: currentIndex 5 lies outside its 2 copies"), 1);
    EXPECT_EQ(badStart->GetNextObjectInPool(0), List(*badStart, 0)[0]);

    // An amount no memory could hold is held to the limit before anything is made.
    ObjectPooler* huge = Load(R"([{"ObjectToPool": "PoolProbe", "poolAmount": 2147483647}])");
    huge->poolObjectParams[0].poolList.resize(ObjectPooler::kMaxPoolCopies - 2);
    Frames(1);
    EXPECT_EQ(List(*huge, 0).size(), static_cast<std::size_t>(ObjectPooler::kMaxPoolCopies));
    EXPECT_EQ(CountLog("pool 0 is held to 100000 copies: poolAmount 2147483647 makes 2"), 1);
}

TEST_F(ObjectPoolerTest, AnUnknownTemplateFailsTheLoadNamingTheField) {
    try {
        Load(R"([{"ObjectToPool": "NoSuchRound", "poolAmount": 3}])");
        ADD_FAILURE() << "loaded";
    } catch (const engine::SceneDataError& e) {
        EXPECT_EQ(e.object, "Pool");
        EXPECT_EQ(e.field, "ObjectPooler.poolObjectParams[0].ObjectToPool");
        EXPECT_NE(e.problem.find("NoSuchRound"), std::string::npos) << e.what();
    }
}

}  // namespace
