#pragma once
// Named assets that scene data refers to by name: audio clips (assets/audio/clips.json) and
// pictures (assets/pictures.json, then every assets/pictures/*.json, such as the icon atlas's
// table). A field of type AssetRef<AudioClip> is written as the asset's
// name (or null) in scene data; an unknown name fails the load.
#include <map>
#include <string>

#include "engine/scene/field_codec.h"

namespace engine {

struct AudioClip {
    std::string name;
    std::string file;  // sound file under assets/audio (may be empty: silent clip of `length`)
    float length = 1;  // seconds
};

struct Picture {
    std::string name;
    std::string file;    // image file under assets/pictures (drawn by the renderer)
    glm::vec4 color{1};  // tint: the whole picture when there is no image file
    // The part of the image file, pixels: x and y of its top-left corner, width, height. All
    // zero: the whole file.
    glm::vec4 rect{0};
};

// The asset tables of the current world's assets folder, loaded on first use.
class Assets {
public:
    static const AudioClip* FindClip(const std::string& name);
    static const Picture* FindPicture(const std::string& name);
    // Adds or replaces an asset in memory (tests, tools).
    static void AddClip(AudioClip clip);
    static void AddPicture(Picture picture);
    // Forgets everything loaded (the next use reloads).
    static void Reset();
};

template <class A>
struct AssetRef {
    const A* asset = nullptr;
    const A* get() const { return asset; }
    const A* operator->() const {
        if (!asset) throw MissingReference("an asset reference is empty");
        return asset;
    }
    explicit operator bool() const { return asset != nullptr; }
};

template <class A>
struct FieldCodec<AssetRef<A>> {
    static const char* Kind() { return "asset name"; }
    static void Load(const nlohmann::json& j, AssetRef<A>& out, LoadContext& ctx) {
        if (j.is_null()) {
            out.asset = nullptr;
            return;
        }
        if (!j.is_string()) ctx.Fail("expected an asset name (text) or null");
        const std::string n = j.get<std::string>();
        if constexpr (std::is_same_v<A, AudioClip>)
            out.asset = Assets::FindClip(n);
        else
            out.asset = Assets::FindPicture(n);
        if (!out.asset) ctx.Fail("no asset named \"" + n + "\"");
    }
    static nlohmann::json Save(const AssetRef<A>& v) {
        return v.asset ? nlohmann::json(v.asset->name) : nlohmann::json();
    }
};

}  // namespace engine
