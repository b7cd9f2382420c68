// Every behaviour type and operation the game's scene data names is in the registry of an
// executable that links the game's libraries as a plain static archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/registry.h"

namespace {

namespace fs = std::filesystem;

// Sets keep a name used in many scenes to one lookup and one line in the failure message.
struct Named {
    std::set<std::string> types;
    std::set<std::string> ops;  // "Type.Op"
};

// Adds to `out` without clearing it, so one Named gathers the names of every file. Scalars end the
// recursion.
void Collect(const nlohmann::json& j, Named& out) {
    if (j.is_array()) {
        for (const auto& e : j) Collect(e, out);
        return;
    }
    if (!j.is_object()) return;
    // A "type" key counts only in an object directly inside a "behaviours" array; elsewhere it may
    // mean something else and is passed over.
    if (auto b = j.find("behaviours"); b != j.end() && b->is_array())
        for (const auto& e : *b)
            if (e.is_object() && e.contains("type") && e["type"].is_string())
                out.types.insert(e["type"].get<std::string>());
    if (auto op = j.find("op"); op != j.end() && op->is_string())
        out.ops.insert(op->get<std::string>());
    // Walks the values already looked at too, since an object with an "op" or "behaviours" can
    // hold more of them deeper down.
    for (const auto& [key, value] : j.items()) Collect(value, out);
}

TEST(RegisteredTypesTest, EveryTypeAndOperationInTheScenesAndTemplatesIsRegistered) {
    const fs::path assets = IRONCOVER_ASSETS_DIR;
    Named named;
    int files = 0;
    for (const char* folder : {"scenes", "templates"}) {
        for (const auto& entry : fs::directory_iterator(assets / folder)) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path());
            Collect(nlohmann::json::parse(in), named);
            ++files;
        }
    }
    // The walk must have seen the game's data, or the checks below prove nothing.
    ASSERT_GT(files, 5);
    ASSERT_GT(named.types.size(), 40u);
    ASSERT_GT(named.ops.size(), 10u);

    const engine::Registry& registry = engine::Registry::Get();
    // Gathered rather than asserted one by one, so a single run reports every missing name.
    std::vector<std::string> missing;
    for (const std::string& type : named.types)
        if (!registry.Find(type)) missing.push_back("type " + type);
    for (const std::string& op : named.ops) {
        const std::size_t dot = op.find('.');
        // Must stop here without a dot: `dot + 1` would wrap to 0. "A.B" splits into "A" and "B".
        ASSERT_NE(dot, std::string::npos) << op;
        const std::string type = op.substr(0, dot), name = op.substr(dot + 1);
        // SceneObject operations have their own lookup, apart from the behaviour types.
        if (type == "SceneObject") {
            if (!registry.FindObjectOp(name)) missing.push_back("operation " + op);
        } else if (const engine::TypeInfo* info = registry.Find(type);
                   !info || !info->FindOp(name)) {
            missing.push_back("operation " + op);
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
