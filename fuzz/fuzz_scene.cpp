// Scene data: loads the input as a scene into a fresh world with an in-memory store and runs a
// couple of seconds of frames with a tap in the middle. The input is a scene file, or
//     {"scene": <scene file>, "templates": {"Name": <template file>, ...}}
// to bring templates along (written to the world's assets folder for this input only).
// Promises checked: a bad file fails with a scene data error that names a file, nothing else
// escapes, and the frames after a good load never crash.
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/utils.h"
#include "engine/scene/field_codec.h"
#include "engine/scene/world.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"

namespace {

namespace fs = std::filesystem;

// Beyond this the wrapper is not unpacked (printing it again would recurse this deep); the text
// then goes to the loader as it is.
constexpr int kMaxWrapperNesting = 3000;

struct Setup {
    fs::path assets;  // a private copy of the game's assets, plus this input's templates
    fuzz::Vocabulary vocabulary;
};
Setup* g_setup = nullptr;

bool IsTemplateName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// The scene text of the input, with its templates written out.
std::string Unpack(std::string_view input) {
    const fs::path templates = g_setup->assets / "templates";
    fuzz::EmptyDir(templates);
    if (fuzz::Nesting(input, kMaxWrapperNesting) > kMaxWrapperNesting) return std::string(input);
    const auto doc = nlohmann::ordered_json::parse(input, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object() || !doc.contains("scene")) return std::string(input);
    if (auto t = doc.find("templates"); t != doc.end() && t->is_object())
        for (auto it = t->begin(); it != t->end(); ++it)
            if (IsTemplateName(it.key()))
                fuzz::WriteFile(templates / (it.key() + ".json"), it.value().dump());
    return doc["scene"].dump();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_setup = new Setup;
    g_setup->assets = fuzz::ScratchDir("scene") / "assets";
    fs::copy(IRONCOVER_ASSETS_DIR, g_setup->assets, fs::copy_options::recursive);
    fs::create_directories(g_setup->assets / "templates");
    g_setup->vocabulary = fuzz::RegistryVocabulary();
    // The template names of the seed corpus, and one that no file has.
    for (const char* name : {"DemoPatch", "DemoEnemy", "DemoWave", "DemoSquadA", "DemoSquadB",
                             "DemoSquadC", "DemoSquadD", "NoSuchTemplate"})
        g_setup->vocabulary.byKey["template"].push_back(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string scene = Unpack(fuzz::AsText(data, size));
    Utils::ResetFlags();
    engine::WorldConfig config;
    config.assetsDir = g_setup->assets;
    config.persistentStore = false;
    engine::World world(config);
    try {
        world.LoadSceneFromText("FuzzScene", scene, engine::LoadSceneMode::Single);
    } catch (const engine::SceneDataError& e) {
        if (e.file.empty())
            fuzz::Fail(std::string("a scene data error names no file: ") + e.what());
        return 0;
    }
    const glm::vec2 middle(540, 1200);
    for (int frame = 0; frame < 20; ++frame) {
        if (frame == 5) world.QueuePointer({engine::PointerEvent::Kind::Press, middle, 0});
        if (frame == 7) world.QueuePointer({engine::PointerEvent::Kind::Release, middle, 0});
        world.Frame(0.1);
    }
    return 0;
}

IRONCOVER_JSON_MUTATOR(g_setup->vocabulary)
