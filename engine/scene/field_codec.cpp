/*
 * Turns checked JSON values into scalar fields and gives the field loaders their shared error and
 * deferral machinery. A loader tests the JSON type and range first, then writes its output, and a
 * mismatch goes through Fail, which throws with the current file, object and field. Object
 * references can't be resolved while objects are still being built, so Later queues them in
 * fixups, and Forget switches off those whose field is loaded again.
 */
#include "engine/scene/field_codec.h"

#include "engine/scene/scene_object.h"

namespace engine {

namespace {
// Empty parts drop out, and the field's separator depends on whether an object precedes it:
// `a.json: object "HUD", field "hp": ...`, but `a.json: field "hp": ...` without one.
std::string Describe(const std::string& file, const std::string& object, const std::string& field,
                     const std::string& what) {
    std::string s = file.empty() ? std::string("scene data") : file;
    if (!object.empty()) s += ": object \"" + object + "\"";
    if (!field.empty()) s += (object.empty() ? ": field \"" : ", field \"") + field + "\"";
    return s + ": " + what;
}

std::string Shown(const nlohmann::json& j) {
    std::string s = j.dump();
    if (s.size() <= 40) return s;
    // Cut at a character boundary: half a UTF-8 sequence would make the whole line invalid text.
    std::size_t cut = 37;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut) + "...";
}
}  // namespace

// The base class is initialised first, so Describe reads the strings before the members move them
// away.
SceneDataError::SceneDataError(std::string f, std::string o, std::string fld, std::string what)
    : std::runtime_error(Describe(f, o, fld, what)),
      file(std::move(f)),
      object(std::move(o)),
      field(std::move(fld)),
      problem(std::move(what)) {}

void LoadContext::Fail(const std::string& what) const {
    throw SceneDataError(file, objectPath, field, what);
}

// The fixup runs after the loader has moved on, so it carries its own copy of the position for
// messages. `resolve` is copied too: one assigned after this call is not seen by the fixup.
void LoadContext::Later(std::function<void(LoadContext&)> work) {
    LoadContext snapshot;
    snapshot.world = world;
    snapshot.file = file;
    snapshot.objectPath = objectPath;
    snapshot.field = field;
    snapshot.resolve = resolve;
    // Shared by the fixup and live_, so Forget can cancel the work without searching fixups.
    // Outside LoadInto there is no target, and the fixup can't be cancelled.
    auto live = std::make_shared<bool>(true);
    if (target_) live_.emplace_back(target_, live);
    fixups.push_back([snapshot = std::move(snapshot), work = std::move(work), live]() mutable {
        if (*live) work(snapshot);
    });
}

// Cancelled fixups stay queued and do nothing when run.
void LoadContext::Forget(const void* target) {
    std::erase_if(live_, [target](const std::pair<const void*, std::shared_ptr<bool>>& e) {
        if (e.first != target) return false;
        *e.second = false;
        return true;
    });
}

void FieldCodec<int32_t>::Load(const nlohmann::json& j, int32_t& out, LoadContext& ctx) {
    if (j.is_number_integer()) {
        // Compare in the widest type before narrowing: an out-of-range value must not convert.
        if (j.is_number_unsigned()) {
            // Read as unsigned first: 18446744073709551615 taken as int64_t would turn into -1 and
            // pass the range check below.
            auto u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                ctx.Fail("value " + Shown(j) + " is outside the 32-bit integer range");
            out = static_cast<int32_t>(u);
            return;
        }
        auto v = j.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            ctx.Fail("value " + Shown(j) + " is outside the 32-bit integer range");
        out = static_cast<int32_t>(v);
        return;
    }
    ctx.Fail("expected an integer, found " + Shown(j));
}

void FieldCodec<double>::Load(const nlohmann::json& j, double& out, LoadContext& ctx) {
    if (!j.is_number()) ctx.Fail("expected a number, found " + Shown(j));
    double v = j.is_number_float()      ? j.get<double>()
               : j.is_number_unsigned() ? static_cast<double>(j.get<uint64_t>())
                                        : static_cast<double>(j.get<int64_t>());
    if (!std::isfinite(v)) ctx.Fail("value " + Shown(j) + " is not a finite number");
    out = v;
}

void FieldCodec<float>::Load(const nlohmann::json& j, float& out, LoadContext& ctx) {
    double v = 0;
    FieldCodec<double>::Load(j, v, ctx);
    // Checked while still a double: 1e39 fails here, whereas a tiny value such as 1e-50 passes and
    // becomes 0.
    if (std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        ctx.Fail("value " + Shown(j) + " is outside the range of a float");
    out = static_cast<float>(v);
}

void FieldCodec<bool>::Load(const nlohmann::json& j, bool& out, LoadContext& ctx) {
    if (!j.is_boolean()) ctx.Fail("expected true or false, found " + Shown(j));
    out = j.get<bool>();
}

void FieldCodec<std::string>::Load(const nlohmann::json& j, std::string& out, LoadContext& ctx) {
    if (!j.is_string()) ctx.Fail("expected text, found " + Shown(j));
    out = j.get<std::string>();
}

namespace detail {

// Never returns nullptr, since Fail throws; the Ref loader dereferences the result on that
// strength.
SceneObject* ResolveObjectPath(const nlohmann::json& j, LoadContext& ctx) {
    const std::string path = j.get<std::string>();
    SceneObject* o = ctx.resolve ? ctx.resolve(path) : nullptr;
    if (!o) ctx.Fail("no object at path \"" + path + "\"");
    return o;
}

std::string PathOf(const SceneObject* o) {
    return o ? o->Path() : std::string();
}

}  // namespace detail
}  // namespace engine
