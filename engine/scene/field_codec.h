#pragma once
// How scene-data values become field values, and back (for watches and dumps). Every value from
// a file is checked for type and range before it is converted; a bad one fails the load with the
// file, the object path and the field.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/ref.h"
#include "engine/scene/scene_object.h"

namespace engine {

// A scene file that cannot be loaded: names the file, the object path and the field.
class SceneDataError : public std::runtime_error {
public:
    SceneDataError(std::string file, std::string object, std::string field, std::string what);
    const std::string file, object, field, problem;
};

// What a field loader knows of where it is.
class LoadContext {
public:
    World* world = nullptr;  // the world the objects are built for (set by the scene loader)
    std::string file;
    std::string objectPath;
    std::string field;
    // Resolves an object path after every object of the load exists; nullptr when absent.
    std::function<SceneObject*(const std::string&)> resolve;
    // Work that must wait until every object exists (reference resolution).
    std::vector<std::function<void()>> fixups;

    [[noreturn]] void Fail(const std::string& what) const;

    // Runs `body` with `suffix` appended to the field name (array indices, record members).
    template <class F>
    void Within(const std::string& suffix, F&& body) {
        std::string saved = field;
        field += suffix;
        body();
        field = std::move(saved);
    }
    // Adds a fixup that reports failures against the current object and field.
    void Later(std::function<void(LoadContext&)> work);
    // Loads one whole field into `target`. A second load of the same target (an override of a
    // template's value) drops the fixups of the first, which may point at freed elements.
    template <class F>
    void LoadInto(const void* target, F&& body) {
        Forget(target);
        const void* saved = target_;
        target_ = target;
        body();
        target_ = saved;
    }

private:
    void Forget(const void* target);
    const void* target_ = nullptr;
    // The switch of every pending fixup, by the field it writes.
    std::vector<std::pair<const void*, std::shared_ptr<bool>>> live_;
};

template <class T, class Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<int32_t> {
    static const char* Kind() { return "integer"; }
    static void Load(const nlohmann::json& j, int32_t& out, LoadContext& ctx);
    static nlohmann::json Save(const int32_t& v) { return v; }
};
template <>
struct FieldCodec<float> {
    static const char* Kind() { return "number"; }
    static void Load(const nlohmann::json& j, float& out, LoadContext& ctx);
    static nlohmann::json Save(const float& v) { return v; }
};
template <>
struct FieldCodec<double> {
    static const char* Kind() { return "number"; }
    static void Load(const nlohmann::json& j, double& out, LoadContext& ctx);
    static nlohmann::json Save(const double& v) { return v; }
};
template <>
struct FieldCodec<bool> {
    static const char* Kind() { return "flag"; }
    static void Load(const nlohmann::json& j, bool& out, LoadContext& ctx);
    static nlohmann::json Save(const bool& v) { return v; }
};
template <>
struct FieldCodec<std::string> {
    static const char* Kind() { return "text"; }
    static void Load(const nlohmann::json& j, std::string& out, LoadContext& ctx);
    static nlohmann::json Save(const std::string& v) { return v; }
};

// Vectors and colours are arrays of numbers.
template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static const char* Kind() { return "array of numbers"; }
    static void Load(const nlohmann::json& j, V& out, LoadContext& ctx) {
        if (!j.is_array() || j.size() != static_cast<std::size_t>(N))
            ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
        for (int i = 0; i < N; ++i)
            ctx.Within("[" + std::to_string(i) + "]", [&] {
                FieldCodec<float>::Load(j[static_cast<std::size_t>(i)], out[i], ctx);
            });
    }
    static nlohmann::json Save(const V& v) {
        nlohmann::json a = nlohmann::json::array();
        for (int i = 0; i < N; ++i) a.push_back(v[i]);
        return a;
    }
};

// An enumeration that data may set to any integer: only one with a fixed underlying type (an
// `enum class`, or `enum E : int32_t`) holds every value of it; for the others a value outside
// the named ones is undefined behaviour. Brace-initialising from the underlying type is allowed
// exactly for the fixed ones.
template <class E>
concept DataEnum = std::is_enum_v<E> && requires {
    E{std::underlying_type_t<E>{}};
};

// Enumerations are stored as their integer value.
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static_assert(DataEnum<E>, "an enumeration set from data needs a fixed underlying type");
    static const char* Kind() { return "integer"; }
    static void Load(const nlohmann::json& j, E& out, LoadContext& ctx) {
        int32_t v = 0;
        FieldCodec<int32_t>::Load(j, v, ctx);
        out = static_cast<E>(v);
    }
    static nlohmann::json Save(const E& v) { return static_cast<int32_t>(v); }
};

namespace detail {
SceneObject* ResolveObjectPath(const nlohmann::json& j, LoadContext& ctx);
std::string PathOf(const SceneObject* o);
}  // namespace detail

// A reference to a scene object or a behaviour, written as the object's path in the scene; a
// behaviour reference takes the first behaviour of the field's type on that object.
template <class T>
struct FieldCodec<Ref<T>> {
    static const char* Kind() { return "object path"; }
    static void Load(const nlohmann::json& j, Ref<T>& out, LoadContext& ctx) {
        if (j.is_null()) {
            out = nullptr;
            return;
        }
        if (!j.is_string()) ctx.Fail("expected an object path (text) or null");
        nlohmann::json path = j;
        ctx.Later([&out, path](LoadContext& c) {
            SceneObject* o = detail::ResolveObjectPath(path, c);
            if constexpr (std::is_same_v<T, SceneObject>) {
                out = o;
            } else {
                T* b = o->template Get<T>();
                if (!b)
                    c.Fail("object \"" + path.get<std::string>() +
                           "\" has no behaviour of the field's type");
                out = b;
            }
        });
    }
    static nlohmann::json Save(const Ref<T>& v) {
        T* p = v.get();
        if (!p) return nullptr;
        if constexpr (std::is_same_v<T, SceneObject>)
            return detail::PathOf(p);
        else
            return detail::PathOf(&p->object());
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static const char* Kind() { return "array"; }
    static void Load(const nlohmann::json& j, std::vector<T>& out, LoadContext& ctx) {
        if (!j.is_array()) ctx.Fail("expected an array");
        // Sized once: fixups keep the addresses of the elements.
        out.clear();
        out.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            ctx.Within("[" + std::to_string(i) + "]",
                       [&] { FieldCodec<T>::Load(j[i], out[i], ctx); });
    }
    static nlohmann::json Save(const std::vector<T>& v) {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& e : v) a.push_back(FieldCodec<T>::Save(e));
        return a;
    }
};

// Plain records of scene data (a struct with a static Describe(RecordBuilder<R>&)).
template <class R>
class RecordBuilder {
public:
    template <class M>
    RecordBuilder& Field(const char* name, M R::*member) {
        fields.push_back({name,
                          [member](const nlohmann::json& j, R& r, LoadContext& c) {
                              FieldCodec<M>::Load(j, r.*member, c);
                          },
                          [member](const R& r) { return FieldCodec<M>::Save(r.*member); }});
        return *this;
    }
    struct Entry {
        const char* name;
        std::function<void(const nlohmann::json&, R&, LoadContext&)> load;
        std::function<nlohmann::json(const R&)> save;
    };
    std::vector<Entry> fields;
};

template <class R>
concept Record = requires(RecordBuilder<R>& b) {
    R::Describe(b);
};

template <Record R>
struct FieldCodec<R> {
    static const char* Kind() { return "record"; }
    static const RecordBuilder<R>& Fields() {
        static const RecordBuilder<R> b = [] {
            RecordBuilder<R> r;
            R::Describe(r);
            return r;
        }();
        return b;
    }
    static void Load(const nlohmann::json& j, R& out, LoadContext& ctx) {
        if (!j.is_object()) ctx.Fail("expected an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            const auto* e = Find(it.key());
            if (!e) ctx.Within("." + it.key(), [&] { ctx.Fail("unknown field"); });
            ctx.Within("." + it.key(), [&] { e->load(it.value(), out, ctx); });
        }
    }
    static nlohmann::json Save(const R& v) {
        nlohmann::json o = nlohmann::json::object();
        for (const auto& e : Fields().fields) o[e.name] = e.save(v);
        return o;
    }
    static const typename RecordBuilder<R>::Entry* Find(const std::string& name) {
        for (const auto& e : Fields().fields)
            if (name == e.name) return &e;
        return nullptr;
    }
};

}  // namespace engine
