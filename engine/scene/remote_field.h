#pragma once
// A named field of another behaviour, read and written through the type registry, so that scene
// data can point a display at any behaviour's value without code in that behaviour. Scene data
// writes it as
//     {"targetScript": "Soldier", "fieldName": "health"}
// and the first behaviour on "Soldier" whose type has a field "health" is the target; a
// "scriptType": "EnemyHealth" member picks the behaviour by type instead. A field name that no
// behaviour there has is one log line when the scene loads, and the link then reads 0.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "engine/scene/ref.h"

namespace engine {

class Behaviour;
class LoadContext;
struct FieldInfo;
struct TypeInfo;
template <class T, class Enable>
struct FieldCodec;

class RemoteFieldBase {
public:
    Ref<Behaviour> targetScript;
    std::string fieldName;

protected:
    // The field's value as a number (flags read 0 or 1); 0 with no target or no such field.
    double Read() const;
    // Writes `v`, converted to the field's type; nothing with no target or no such field, or
    // when the field is computed state.
    void Write(double v) const;

private:
    friend struct FieldCodec<RemoteFieldBase, void>;
    // The field on the current target, looked up once per target type; nullptr when there is
    // none (said once in the log for a target that lacks the field).
    const FieldInfo* Resolve(const Behaviour& target) const;
    mutable const TypeInfo* resolvedType_ = nullptr;
    mutable std::string resolvedName_;
    mutable const FieldInfo* field_ = nullptr;
    mutable const TypeInfo* reportedType_ = nullptr;
};

// A remote field read as T (a 32-bit integer or a float, say), whatever number type it holds.
template <class T>
struct RemoteField : RemoteFieldBase {
    static_assert(std::is_arithmetic_v<T>, "a remote field reads numbers");

    T Value() const {
        const double v = Read();
        if constexpr (std::is_integral_v<T>) {
            if (std::isnan(v)) return T{0};
            if (v <= static_cast<double>(std::numeric_limits<T>::lowest()))
                return std::numeric_limits<T>::lowest();
            if (v >= static_cast<double>(std::numeric_limits<T>::max()))
                return std::numeric_limits<T>::max();
        }
        return static_cast<T>(v);
    }
    void Value(T v) { Write(static_cast<double>(v)); }
};

// Scene data of a remote field (engine/scene/field_codec.h has the general scheme).
template <>
struct FieldCodec<RemoteFieldBase, void> {
    static const char* Kind() { return "remote field"; }
    static void Load(const nlohmann::json& j, RemoteFieldBase& out, LoadContext& ctx);
    static nlohmann::json Save(const RemoteFieldBase& v);
};
template <class T>
struct FieldCodec<RemoteField<T>, void> : FieldCodec<RemoteFieldBase, void> {};

}  // namespace engine
