/*
 * Reads and writes a field of another behaviour as a double, going through the type registry's
 * description of that field. Loading stores the field name at once but leaves the target to a
 * deferred step, because the named object may not be built yet. After that, reads and writes go
 * through Resolve, which caches the lookup by target type and name. With no target or no such
 * field, a read gives 0 and a write does nothing.
 */
#include "engine/scene/remote_field.h"

#include <algorithm>

#include "engine/scene/field_codec.h"
#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {

// The type must match exactly, since the address is untyped: an int16_t field matches none of the
// types tried here, so Read falls back to its save function and Write leaves it alone.
template <class T>
T* As(const FieldInfo& f, Behaviour& b) {
    return f.address && f.type == typeid(T) ? static_cast<T*>(f.address(b)) : nullptr;
}

int32_t ToInt(double v) {
    // NaN passes through clamp unchanged, and casting it to an integer is undefined. Other values
    // saturate, then truncate: 1e12 gives 2147483647 and 2.9 gives 2.
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(
        std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

}  // namespace

const FieldInfo* RemoteFieldBase::Resolve(const Behaviour& target) const {
    const TypeInfo& type = target.Type();
    // A failed lookup is cached too, as a null field_, so a missing field does not cost a search
    // on each read.
    if (resolvedType_ == &type && resolvedName_ == fieldName) return field_;
    resolvedType_ = &type;
    resolvedName_ = fieldName;
    field_ = type.FindField(fieldName);
    if (!field_ && reportedType_ != &type) {
        reportedType_ = &type;
        Log::Error("remote field: " + type.name + " on \"" + target.object().Path() +
                   "\" has no field \"" + fieldName + "\"; it reads 0");
    }
    return field_;
}

double RemoteFieldBase::Read() const {
    Behaviour* b = targetScript.get();
    const FieldInfo* f = b ? Resolve(*b) : nullptr;
    if (!f) return 0;
    if (const int32_t* i = As<int32_t>(*f, *b)) return *i;
    if (const float* x = As<float>(*f, *b)) return *x;
    if (const double* d = As<double>(*f, *b)) return *d;
    if (const bool* flag = As<bool>(*f, *b)) return *flag ? 1 : 0;
    // Computed state, or a member of another kind: whatever number its getter shows.
    if (!f->save) return 0;
    const nlohmann::json j = f->save(*b);
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    return j.is_number() ? j.get<double>() : 0;
}

void RemoteFieldBase::Write(double v) const {
    Behaviour* b = targetScript.get();
    const FieldInfo* f = b ? Resolve(*b) : nullptr;
    if (!f) return;
    if (int32_t* i = As<int32_t>(*f, *b))
        *i = ToInt(v);
    else if (float* x = As<float>(*f, *b))
        *x = static_cast<float>(v);
    else if (double* d = As<double>(*f, *b))
        *d = v;
    else if (bool* flag = As<bool>(*f, *b))
        *flag = v != 0;
}

void FieldCodec<RemoteFieldBase>::Load(const nlohmann::json& j, RemoteFieldBase& out,
                                       LoadContext& ctx) {
    out.targetScript = nullptr;
    out.fieldName.clear();
    // Clearing resolvedType_ is enough to drop the cached field_, because no real type has a null
    // address.
    out.resolvedType_ = out.reportedType_ = nullptr;
    if (j.is_null()) return;
    if (!j.is_object())
        ctx.Fail(R"(expected {"targetScript": object path, "fieldName": text} or null)");
    std::string path;
    const TypeInfo* type = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        ctx.Within("." + key, [&] {
            if (key != "targetScript" && key != "fieldName" && key != "scriptType")
                ctx.Fail("unknown field (targetScript, fieldName, scriptType)");
            if (key == "targetScript" && it->is_null()) return;
            if (!it->is_string()) ctx.Fail("expected text");
            const std::string text = it->get<std::string>();
            if (key == "targetScript") {
                path = text;
            } else if (key == "fieldName") {
                out.fieldName = text;
            } else {
                type = Registry::Get().Find(text);
                if (!type) ctx.Fail("no behaviour type \"" + text + "\"");
            }
        });
    }
    if (path.empty()) return;
    // The fixup holds `out` by reference, so the field must stay at the same address until the
    // fixups run. The field name is read from it at that point, while path and type are copied.
    ctx.Later([&out, path, type](LoadContext& c) {
        SceneObject* o = detail::ResolveObjectPath(path, c);
        Behaviour* target = nullptr;
        if (type) {
            target = o->Get(*type);
            if (!target) c.Fail("object \"" + path + "\" has no " + type->name);
            // The behaviour found may be of a type derived from the one named, so the field is
            // looked up on its actual type.
            if (!target->Type().FindField(out.fieldName)) target = nullptr;
        } else {
            for (const auto& b : o->Behaviours())
                if (b->Type().FindField(out.fieldName)) {
                    target = b.get();
                    break;
                }
        }
        if (!target) {
            const std::string what =
                type ? type->name + " on \"" + path + "\" has no field \"" + out.fieldName + "\""
                     : "no behaviour on \"" + path + "\" has a field \"" + out.fieldName + "\"";
            Log::Error(SceneDataError(c.file, c.objectPath, c.field, what + "; it reads 0").what());
            return;
        }
        out.targetScript = target;
    });
}

nlohmann::json FieldCodec<RemoteFieldBase>::Save(const RemoteFieldBase& v) {
    nlohmann::json j = nlohmann::json::object();
    const Behaviour* b = v.targetScript.get();
    j["targetScript"] = b ? nlohmann::json(b->object().Path()) : nlohmann::json();
    // Pins the behaviour: without it, loading would pick the first one on the object that has the
    // field.
    if (b) j["scriptType"] = b->Type().name;
    j["fieldName"] = v.fieldName;
    return j;
}

}  // namespace engine
