#include "engine/scene/assets.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/scene/json_file.h"
#include "engine/scene/log.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

// A bad entry of an asset table: names the entry (empty for the file as a whole).
struct TableError : std::runtime_error {
    TableError(std::string e, const std::string& what)
        : std::runtime_error(what), entry(std::move(e)) {}
    std::string entry;
};

// The tables of one world. Entries live in maps (stable addresses) and are never freed while the
// world lives, because loaded fields keep pointers to them.
struct AssetTables {
    AssetTables() = default;  // the tables of tools that run no world
    explicit AssetTables(World&) {}
    bool clipsLoaded = false;
    bool picturesLoaded = false;
    std::map<std::string, AudioClip> clips;
    std::map<std::string, Picture> pictures;
    // Tables forgotten by Reset, kept so that references into them stay valid.
    std::vector<std::unique_ptr<std::map<std::string, AudioClip>>> retiredClips;
    std::vector<std::unique_ptr<std::map<std::string, Picture>>> retiredPictures;
};

AssetTables& Tables() {
    if (World* w = World::CurrentOrNull()) return w->Service<AssetTables>();
    static AssetTables outside;  // no world running (tools)
    return outside;
}

std::filesystem::path AssetsDir() {
    if (World* w = World::CurrentOrNull()) return w->config().assetsDir;
    return IRONCOVER_ASSETS_DIR;
}

// Reads a JSON file; an absent or unparsable file throws TableError.
nlohmann::json ReadJson(const std::filesystem::path& file) {
    try {
        return ReadJsonFile(file);
    } catch (const JsonFileError& e) {
        throw TableError("", e.problem);
    }
}

// The entries object under `key`, checked to be {"name": {...}, ...}.
const nlohmann::json& EntriesOf(const nlohmann::json& doc, const char* key) {
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_object())
        throw TableError("", std::string("expected {\"") + key + "\": {\"name\": {...}, ...}}");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != key) throw TableError("", "unknown top-level key \"" + it.key() + "\"");
    return doc[key];
}

void CheckKeys(const std::string& name, const nlohmann::json& e,
               std::initializer_list<const char*> allowed) {
    if (!e.is_object()) throw TableError(name, "expected an object");
    for (auto it = e.begin(); it != e.end(); ++it) {
        bool known = false;
        for (const char* a : allowed) known = known || it.key() == a;
        if (!known) throw TableError(name, "unknown key \"" + it.key() + "\"");
    }
}

// A file name relative to its asset folder: no absolute path, no way out of the folder.
std::string FileOf(const std::string& name, const nlohmann::json& e) {
    if (!e.contains("file")) return {};
    if (!e["file"].is_string()) throw TableError(name, "\"file\" must be text");
    std::string f = e["file"].get<std::string>();
    std::filesystem::path p(f);
    if (p.is_absolute()) throw TableError(name, "\"file\" must be relative to its asset folder");
    for (const auto& part : p)
        if (part == "..") throw TableError(name, "\"file\" must not leave its asset folder");
    return f;
}

void CheckName(const std::string& name) {
    if (name.empty()) throw TableError(name, "an asset name must not be empty");
}

std::map<std::string, AudioClip> ParseClips(const nlohmann::json& doc) {
    std::map<std::string, AudioClip> out;
    const nlohmann::json& entries = EntriesOf(doc, "clips");
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::string& name = it.key();
        const nlohmann::json& e = it.value();
        CheckName(name);
        CheckKeys(name, e, {"file", "length"});
        AudioClip c;
        c.name = name;
        c.file = FileOf(name, e);
        if (!e.contains("length") || !e["length"].is_number())
            throw TableError(name, "\"length\" (seconds) is required and must be a number");
        const double len = e["length"].get<double>();
        if (!std::isfinite(len) || len <= 0 || len > 24 * 3600)
            throw TableError(name, "\"length\" must be more than 0 and at most a day of seconds");
        c.length = static_cast<float>(len);
        out.emplace(name, std::move(c));
    }
    return out;
}

// The array of four numbers under `key`, each checked by `ok(index, value)`.
template <class Ok>
glm::vec4 FourNumbers(const std::string& name, const nlohmann::json& e, const char* key,
                      const char* shape, Ok ok, const char* rule) {
    const nlohmann::json& a = e[key];
    const std::string field = std::string("\"") + key + "\"";
    if (!a.is_array() || a.size() != 4)
        throw TableError(name, field + " must be an array of 4 numbers " + shape);
    glm::vec4 out{0};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!a[i].is_number()) throw TableError(name, field + " must hold numbers only");
        const double v = a[i].get<double>();
        if (!ok(i, v)) throw TableError(name, field + " must hold " + rule);
        out[static_cast<int>(i)] = static_cast<float>(v);
    }
    return out;
}

std::map<std::string, Picture> ParsePictures(const nlohmann::json& doc) {
    std::map<std::string, Picture> out;
    const nlohmann::json& entries = EntriesOf(doc, "pictures");
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::string& name = it.key();
        const nlohmann::json& e = it.value();
        CheckName(name);
        CheckKeys(name, e, {"file", "color", "rect"});
        Picture p;
        p.name = name;
        p.file = FileOf(name, e);
        if (e.contains("rect")) {
            // Pixels of an image file: far beyond any texture a phone can hold is a typo.
            p.rect = FourNumbers(
                name, e, "rect", "[x, y, w, h]",
                [](std::size_t i, double v) { return v >= 0 && v <= 65536 && (i < 2 || v > 0); },
                "x, y >= 0 and a positive width and height");
            if (p.file.empty()) throw TableError(name, "\"rect\" needs a \"file\" to cut it from");
        }
        if (e.contains("color"))
            p.color = FourNumbers(
                name, e, "color", "[r, g, b, a]",
                [](std::size_t, double v) { return v >= 0 && v <= 1; }, "components in 0..1");
        out.emplace(name, std::move(p));
    }
    return out;
}

// Loads one table, or leaves it empty with an error line naming the file and entry.
template <class A, class Parse>
void LoadTable(std::map<std::string, A>& table, const std::filesystem::path& file, Parse parse) {
    try {
        table = parse(ReadJson(file));
    } catch (const TableError& e) {
        if (e.entry.empty())
            Log::Error("asset table " + file.string() + ": " + e.what() +
                       "; no assets loaded from it");
        else
            Log::Error("asset table " + file.string() + ", entry \"" + e.entry + "\": " + e.what() +
                       "; no assets loaded from it");
    } catch (const std::exception& e) {
        Log::Error("asset table " + file.string() + " is malformed: " + e.what() +
                   "; no assets loaded from it");
    }
}

AssetTables& Clips() {
    AssetTables& t = Tables();
    if (!t.clipsLoaded) {
        t.clipsLoaded = true;
        LoadTable(t.clips, AssetsDir() / "audio" / "clips.json", ParseClips);
    }
    return t;
}

// The tables that tools write next to their pictures (assets/pictures/*.json), in name order.
std::vector<std::filesystem::path> PictureSideTables() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(AssetsDir() / "pictures", ec))
        if (e.path().extension() == ".json") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

AssetTables& Pictures() {
    AssetTables& t = Tables();
    if (!t.picturesLoaded) {
        t.picturesLoaded = true;
        LoadTable(t.pictures, AssetsDir() / "pictures.json", ParsePictures);
        for (const std::filesystem::path& file : PictureSideTables()) {
            std::map<std::string, Picture> more;
            LoadTable(more, file, ParsePictures);
            for (auto& [name, picture] : more)
                if (!t.pictures.emplace(name, picture).second)
                    Log::Error(
                        "asset table " + file.string() + ", entry \"" + name +
                        "\": a picture of that name is already defined; this one is ignored");
        }
    }
    return t;
}

}  // namespace

const AudioClip* Assets::FindClip(const std::string& name) {
    auto& clips = Clips().clips;
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : &it->second;
}

const Picture* Assets::FindPicture(const std::string& name) {
    auto& pictures = Pictures().pictures;
    auto it = pictures.find(name);
    return it == pictures.end() ? nullptr : &it->second;
}

void Assets::AddClip(AudioClip clip) {
    auto& clips = Clips().clips;
    // Replaced in place: references to the old entry see the new values.
    clips[clip.name] = std::move(clip);
}

void Assets::AddPicture(Picture picture) {
    auto& pictures = Pictures().pictures;
    pictures[picture.name] = std::move(picture);
}

void Assets::Reset() {
    AssetTables& t = Tables();
    t.retiredClips.push_back(
        std::make_unique<std::map<std::string, AudioClip>>(std::move(t.clips)));
    t.retiredPictures.push_back(
        std::make_unique<std::map<std::string, Picture>>(std::move(t.pictures)));
    t.clips.clear();
    t.pictures.clear();
    t.clipsLoaded = false;
    t.picturesLoaded = false;
}

}  // namespace engine
