#pragma once
// The registry of behaviour types: each type registers, next to its class, its scene-data fields
// and the operations that event hooks, buttons and the headless runner may call. The scene
// loader, event hooks and the runner reach behaviours only through it.
//
//     class Door : public engine::Behaviour {
//         IC_BEHAVIOUR(Door)
//     public:
//         float speed = 1;
//         void Open();
//     };
//     // door.cpp
//     IC_REGISTER(Door, t) {
//         t.Field("speed", &Door::speed);
//         t.Op("Open", &Door::Open);
//     }
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/field_codec.h"
#include "engine/scene/hook_arg.h"

namespace engine {

struct FieldInfo {
    std::string name;
    std::string kind;  // for messages: "int", "float", "object path", ...
    std::function<void(Behaviour&, const nlohmann::json&, LoadContext&)>
        load;  // empty: run-time state
    std::function<nlohmann::json(const Behaviour&)> save;
    // The member itself, for fields and state that are plain members; empty for computed state.
    std::function<void*(Behaviour&)> address;
    std::type_index type = typeid(void);  // the member's type; void when there is no address
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    // Throws std::invalid_argument when the argument does not fit. An operation of several
    // parameters refuses every call through here: a hook carries one argument at most.
    std::function<void(Behaviour&, const HookArg&)> invoke;
    // The parameters of an operation that takes two or more; empty for none or one (`arg`).
    std::vector<ArgKind> params;
    // Runs it with all of its arguments (none, one, or one for each of `params`) and gives its
    // result as scene data would write it; null when it returns nothing.
    std::function<nlohmann::json(Behaviour&, const std::vector<HookArg>&)> call;
    bool returnsValue = false;
};

// An operation of SceneObject itself.
struct ObjectOpInfo {
    ArgKind arg;
    std::function<void(SceneObject&, const HookArg&)> invoke;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Behaviour>()> create;
    std::function<Behaviour*()> published;  // the static Instance, for managers
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::function<bool(const Behaviour&)> isA;  // this type or derived
    std::function<void(TypeInfo&)> describe;    // run once, on first use, after all types exist
    bool described = false;

    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
};

namespace detail {
template <class T>
struct ArgTraits;
template <>
struct ArgTraits<void> {
    static constexpr ArgKind kind = ArgKind::None;
};
HookArg ConvertArg(const HookArg& arg, ArgKind want);
template <class P>
struct ArgOf {
    using D = std::remove_cvref_t<P>;
    static constexpr ArgKind kind =
        std::is_same_v<D, bool>                                                 ? ArgKind::Bool
        : std::is_enum_v<D> || std::is_integral_v<D>                            ? ArgKind::Int
        : std::is_floating_point_v<D>                                           ? ArgKind::Float
        : std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ? ArgKind::Text
                                                                                : ArgKind::Object;
};
SceneObject* ArgObject(const HookArg& arg);
std::string ObjectPathOf(const SceneObject* object);
// An operation's result as the runner traces it: objects and behaviours by their object's path.
template <class R>
nlohmann::json ResultJson(const R& r) {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<D> &&
                  std::is_base_of_v<SceneObject, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        return r ? nlohmann::json(ObjectPathOf(r)) : nlohmann::json();
    } else if constexpr (std::is_pointer_v<D> &&
                         std::is_base_of_v<Behaviour, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        return r ? nlohmann::json(ObjectPathOf(&r->object())) : nlohmann::json();
    } else if constexpr (std::is_arithmetic_v<D> || std::is_same_v<D, std::string>) {
        return nlohmann::json(r);
    } else {
        return FieldCodec<D>::Save(r);
    }
}
// One argument, checked against its kind (an integer widens to a number).
template <class P>
decltype(auto) Extract(const HookArg& arg);
template <class P>
auto ArgValue(const HookArg& arg) {
    constexpr ArgKind kind = ArgOf<P>::kind;
    using V = std::remove_cvref_t<decltype(Extract<P>(arg))>;
    if (KindOf(arg) == kind) return V(Extract<P>(arg));
    const HookArg v = ConvertArg(arg, kind);
    return V(Extract<P>(v));
}
template <class P>
decltype(auto) Extract(const HookArg& arg) {
    using D = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<D, bool>) {
        return std::get<bool>(arg);
    } else if constexpr (std::is_enum_v<D>) {
        static_assert(DataEnum<D>, "an enumeration set from data needs a fixed underlying type");
        return static_cast<D>(std::get<int32_t>(arg));
    } else if constexpr (std::is_integral_v<D>) {
        return static_cast<D>(std::get<int32_t>(arg));
    } else if constexpr (std::is_floating_point_v<D>) {
        return static_cast<D>(std::get<float>(arg));
    } else if constexpr (std::is_same_v<D, std::string>) {
        return std::get<std::string>(arg);  // a reference: a const& parameter copies nothing
    } else if constexpr (std::is_same_v<D, std::string_view>) {
        return D(std::get<std::string>(arg));
    } else if constexpr (std::is_same_v<D, SceneObject*>) {
        return ArgObject(arg);
    } else if constexpr (std::is_same_v<D, Ref<SceneObject>>) {
        return Ref<SceneObject>(ArgObject(arg));
    } else if constexpr (std::is_pointer_v<D>) {
        using B = std::remove_pointer_t<D>;
        SceneObject* o = ArgObject(arg);
        B* b = o ? o->template Get<B>() : nullptr;
        if (o && !b)
            throw std::invalid_argument("the object has no behaviour of the parameter's type");
        return b;
    } else {
        static_assert(sizeof(D) == 0, "unsupported operation parameter type");
    }
}
}  // namespace detail

template <class C>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    // A scene-data field; its default is the member's initial value.
    template <class M>
    TypeBuilder& Field(std::string name, M C::*member) {
        FieldInfo f;
        f.name = name;
        f.kind = FieldCodec<M>::Kind();
        f.load = [member](Behaviour& b, const nlohmann::json& j, LoadContext& ctx) {
            M& target = static_cast<C&>(b).*member;
            ctx.LoadInto(&target, [&] { FieldCodec<M>::Load(j, target, ctx); });
        };
        f.save = [member](const Behaviour& b) {
            return FieldCodec<M>::Save(static_cast<const C&>(b).*member);
        };
        SetAddress(f, member);
        Replace(info_.fields, std::move(f));
        return *this;
    }

    // Run-time state that watches and tools may read but scene data may not set.
    template <class M>
    TypeBuilder& State(std::string name, M C::*member) {
        State(name, [member](const C& c) { return FieldCodec<M>::Save(c.*member); });
        for (auto& f : info_.fields)
            if (f.name == name) SetAddress(f, member);
        return *this;
    }
    template <class Getter>
    requires std::is_invocable_v<Getter, const C&> TypeBuilder& State(std::string name,
                                                                      Getter getter) {
        FieldInfo f;
        f.name = std::move(name);
        f.kind = "run-time state";
        f.save = [getter](const Behaviour& b) {
            return nlohmann::json(getter(static_cast<const C&>(b)));
        };
        Replace(info_.fields, std::move(f));
        return *this;
    }

    // An operation callable from hooks; takes no argument or one.
    template <class R>
    TypeBuilder& Op(std::string name, R (C::*fn)()) {
        OpInfo op{std::move(name),
                  ArgKind::None,
                  [fn](Behaviour& b, const HookArg&) { (static_cast<C&>(b).*fn)(); },
                  {},
                  {},
                  false};
        op.call = [fn](Behaviour& b, const std::vector<HookArg>& args) {
            if (!args.empty()) throw std::invalid_argument("takes no argument");
            if constexpr (std::is_void_v<R>) {
                (static_cast<C&>(b).*fn)();
                return nlohmann::json();
            } else {
                return detail::ResultJson((static_cast<C&>(b).*fn)());
            }
        };
        op.returnsValue = !std::is_void_v<R>;
        Replace(info_.ops, std::move(op));
        return *this;
    }
    template <class R, class P>
    TypeBuilder& Op(std::string name, R (C::*fn)(P)) {
        constexpr ArgKind kind = detail::ArgOf<P>::kind;
        OpInfo op{std::move(name),
                  kind,
                  [fn](Behaviour& b, const HookArg& a) {
                      // An argument of the right kind goes straight through, uncopied.
                      if (KindOf(a) == kind) {
                          (static_cast<C&>(b).*fn)(detail::Extract<P>(a));
                          return;
                      }
                      const HookArg v = detail::ConvertArg(a, kind);
                      (static_cast<C&>(b).*fn)(detail::Extract<P>(v));
                  },
                  {},
                  {},
                  false};
        op.call = [fn](Behaviour& b, const std::vector<HookArg>& args) {
            const HookArg none;
            if (args.size() > 1) throw std::invalid_argument("takes one argument");
            const HookArg& a = args.empty() ? none : args[0];
            if constexpr (std::is_void_v<R>) {
                (static_cast<C&>(b).*fn)(detail::ArgValue<P>(a));
                return nlohmann::json();
            } else {
                return detail::ResultJson((static_cast<C&>(b).*fn)(detail::ArgValue<P>(a)));
            }
        };
        op.returnsValue = !std::is_void_v<R>;
        Replace(info_.ops, std::move(op));
        return *this;
    }
    // An operation of several parameters: input scripts call it with an array of arguments;
    // hooks, which pass one at most, cannot.
    template <class R, class P1, class P2, class... Ps>
    TypeBuilder& Op(std::string name, R (C::*fn)(P1, P2, Ps...)) {
        OpInfo op{name,
                  ArgKind::None,
                  [name](Behaviour&, const HookArg&) {
                      throw std::invalid_argument(name + " takes " +
                                                  std::to_string(2 + sizeof...(Ps)) +
                                                  " arguments; a hook passes one at most");
                  },
                  {},
                  {},
                  false};
        op.params = {detail::ArgOf<P1>::kind, detail::ArgOf<P2>::kind, detail::ArgOf<Ps>::kind...};
        op.call = [fn](Behaviour& b, const std::vector<HookArg>& args) {
            if (args.size() != 2 + sizeof...(Ps))
                throw std::invalid_argument("takes " + std::to_string(2 + sizeof...(Ps)) +
                                            " arguments");
            return CallWith(static_cast<C&>(b), fn, args, std::index_sequence_for<P1, P2, Ps...>());
        };
        op.returnsValue = !std::is_void_v<R>;
        Replace(info_.ops, std::move(op));
        return *this;
    }

    // The static Instance a manager publishes; the runner's "@Type" targets read it.
    TypeBuilder& Instance(Ref<C>* instance) {
        info_.published = [instance]() -> Behaviour* { return instance->get(); };
        return *this;
    }

    // Takes over the fields and operations of a registered base class.
    template <class B>
    TypeBuilder& Inherit();

private:
    template <class R, class... Ps, std::size_t... I>
    static nlohmann::json CallWith(C& c, R (C::*fn)(Ps...), const std::vector<HookArg>& args,
                                   std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (c.*fn)(detail::ArgValue<Ps>(args[I])...);
            return nlohmann::json();
        } else {
            return detail::ResultJson((c.*fn)(detail::ArgValue<Ps>(args[I])...));
        }
    }
    template <class M>
    static void SetAddress(FieldInfo& f, M C::*member) {
        f.type = typeid(M);
        f.address = [member](Behaviour& b) -> void* { return &(static_cast<C&>(b).*member); };
    }
    template <class E>
    static void Replace(std::vector<E>& v, E e) {
        for (auto& x : v)
            if (x.name == e.name) {
                x = std::move(e);
                return;
            }
        v.push_back(std::move(e));
    }
    TypeInfo& info_;
};

// Registers every behaviour type of the game's libraries. Generated at build time from their
// sources (cmake/register_types.cmake); the registry calls it on first use.
void RegisterLinkedTypes();

class Registry {
public:
    // The registry, with every linked type in it.
    static Registry& Get();
    const TypeInfo* Find(std::string_view name) const;
    template <class C>
    static const TypeInfo& Of() {
        TypeInfo* info = Slot<C>();
        if (!info) {
            Get();
            info = Slot<C>();
        }
        if (!info) throw std::logic_error("behaviour type used before registration");
        Describe(*info);
        return *info;
    }
    // Every registered type, by name.
    const std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>>& Types();

    template <class C>
    static bool Add(const char* name, void (*describe)(TypeBuilder<C>&)) {
        auto info = std::make_unique<TypeInfo>();
        info->name = name;
        info->type = typeid(C);
        if constexpr (!std::is_abstract_v<C>) info->create = [] { return std::make_unique<C>(); };
        info->isA = [](const Behaviour& b) { return dynamic_cast<const C*>(&b) != nullptr; };
        info->describe = [describe](TypeInfo& i) {
            TypeBuilder<C> builder(i);
            describe(builder);
        };
        Slot<C>() = info.get();
        Storage().Insert(std::move(info));
        return true;
    }

    // Operations every scene object offers to hooks ("SceneObject.SetActive").
    using ObjectOp = ObjectOpInfo;
    const ObjectOp* FindObjectOp(std::string_view name) const;

private:
    Registry();
    // The registry as it stands, without registering the linked types: what Add fills.
    static Registry& Storage();
    static void Describe(TypeInfo& info);
    template <class C>
    static TypeInfo*& Slot() {
        static TypeInfo* info = nullptr;
        return info;
    }
    // Files a new type by name; a second class under a taken name is reported and kept out of
    // the lookup by name, but stays alive for its own Type().
    void Insert(std::unique_ptr<TypeInfo> info);
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types_;
    std::vector<std::unique_ptr<TypeInfo>> shadowed_;
    std::map<std::string, ObjectOp, std::less<>> objectOps_;
};

template <class C>
template <class B>
TypeBuilder<C>& TypeBuilder<C>::Inherit() {
    const TypeInfo& base = Registry::Of<B>();
    for (const auto& f : base.fields) Replace(info_.fields, FieldInfo(f));
    for (const auto& o : base.ops) Replace(info_.ops, OpInfo(o));
    return *this;
}

}  // namespace engine

// Inside the class body: declares the type hook of a registered behaviour.
#define IC_BEHAVIOUR(Class)                                \
public:                                                    \
    const ::engine::TypeInfo& Type() const override {      \
        return ::engine::Registry::Of<Class>();            \
    }                                                      \
    static void Describe(::engine::TypeBuilder<Class>& t); \
    IC_WALKED_HOOKS(Class)                                 \
                                                           \
private:

// In the source file: registers the class and opens the body of its description.
//
// In the game's libraries (built with IC_REGISTER_LINKED) it defines a registration function
// that RegisterLinkedTypes calls (the build finds each IC_REGISTER at the start of a line), so
// every type is linked in and registered whatever the linker keeps of a static library: nothing
// depends on a static initialiser in an object file that no one else references. The type's name
// must therefore be unique across those libraries (the build stops at a second one). Elsewhere (a
// test's or a benchmark's own sources, which an executable always links whole) it registers from a
// static initialiser.
#if defined(IC_REGISTER_LINKED)
#define IC_REGISTER(Class, builder)                               \
    extern "C" void ic_register_type_##Class() {                  \
        ::engine::Registry::Add<Class>(#Class, &Class::Describe); \
    }                                                             \
    void Class::Describe(::engine::TypeBuilder<Class>& builder)
#else
#define IC_REGISTER(Class, builder)                               \
    static const bool ic_registered_##Class =                     \
        ::engine::Registry::Add<Class>(#Class, &Class::Describe); \
    void Class::Describe(::engine::TypeBuilder<Class>& builder)
#endif

// The registration of a behaviour declared with IC_BEHAVIOUR_DECL: defines its type hook too.
#define IC_REGISTER_DECL(Class, builder)            \
    const ::engine::TypeInfo& Class::Type() const { \
        return ::engine::Registry::Of<Class>();     \
    }                                               \
    IC_REGISTER(Class, builder)
