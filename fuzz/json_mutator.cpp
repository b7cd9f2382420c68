#include "fuzz/json_mutator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "engine/scene/registry.h"
#include "fuzz/fuzz_support.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzz {

namespace {

// A string value that stands for empty arrays nested that many levels deep; printed as
// "\u0001deep:N" and expanded in the text.
constexpr int kMaxDeepLevels = 100000;
constexpr const char* kDeepMark =
    "\x01"
    "deep:";

// Key order is kept: scene authors write "type" first, and load order follows the file.
using json = nlohmann::ordered_json;
using Rng = std::mt19937;

// Documents nested deeper than this get byte mutations only: copying and printing them here
// recurses, and this process's stack must not be what fails. Deeper trees still reach the game:
// from the deep-tree change, which writes its largest trees as text, and from byte mutations.
constexpr int kMaxNesting = 1500;
// Nodes deeper than this are not picked for mutation (their ancestors are).
constexpr int kMaxWalkDepth = 400;
constexpr std::size_t kMaxNodes = 40000;

struct Node {
    json* value;
    json* parent;  // nullptr for the root
    std::string key;
    std::size_t index = 0;
    std::string objectPath;  // the path of the nearest named object around it
};

template <class T>
const T& Pick(Rng& rng, const std::vector<T>& v) {
    return v[rng() % v.size()];
}
bool OneIn(Rng& rng, unsigned n) {
    return rng() % n == 0;
}

// Names the document and the vocabulary offer for references.
struct Known {
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> owners;  // (object path, behaviour type)
    std::string self;  // the object around the place being changed, when there is one
};

// Every node, with the object paths that the document's names spell and the behaviours it puts
// on them.
void Collect(json& j, json* parent, const std::string& key, std::size_t index,
             const std::string& path, int depth, std::vector<Node>& out, Known& known) {
    if (out.size() >= kMaxNodes) return;
    std::string here = path;
    if (j.is_object()) {
        auto name = j.find("name");
        if (name != j.end() && name->is_string()) {
            here = path.empty() ? name->get<std::string>() : path + "/" + name->get<std::string>();
            known.paths.push_back(here);
            auto bs = j.find("behaviours");
            if (bs != j.end() && bs->is_array())
                for (const auto& b : *bs)
                    if (b.is_object() && b.contains("type") && b["type"].is_string())
                        known.owners.emplace_back(here, b["type"].get<std::string>());
        }
    }
    out.push_back({&j, parent, key, index, here});
    if (depth >= kMaxWalkDepth) return;
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            Collect(it.value(), &j, it.key(), 0, here, depth + 1, out, known);
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i)
            Collect(j[i], &j, "", i, here, depth + 1, out, known);
    }
}

// Integers around the sizes and indices game code works with, and around 32 bits.
const std::vector<json>& EdgeInts() {
    static const std::vector<json> v = {
        -1, 0, 1, 2, 3, 10, 100000, 1000000, 2147483647, -2147483648LL, 2147483648LL, -2147483649LL,
    };
    return v;
}

const std::vector<json>& EdgeNumbers() {
    using I32 = std::numeric_limits<int32_t>;
    using I64 = std::numeric_limits<int64_t>;
    static const std::vector<json> v = {
        0,
        -1,
        1,
        2,
        255,
        256,
        65536,
        1000000000,
        I32::max(),
        int64_t{I32::max()} + 1,
        I32::min(),
        int64_t{I32::min()} - 1,
        int64_t{std::numeric_limits<uint32_t>::max()} + 1,
        I64::max(),
        I64::min(),
        std::numeric_limits<uint64_t>::max(),
        1e308,
        -1e308,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(),
        1e-320,
        1e-40,
        -0.0,
        0.5,
        -0.5,
        1e-7,
        double{std::numeric_limits<float>::max()},
        3.5e38,
        -3.5e38,
        4021e39,
        1e19,
        -1e19,
        2147483647.5,
        2147483648.0,
        -2147483649.0,
        16777217.0,
        1e15,
    };
    return v;
}

// A number near `n`: off by one, negated, scaled, or a fraction where an integer was.
json Nudge(const json& n, Rng& rng) {
    if (n.is_number_integer()) {
        const int64_t v = n.is_number_unsigned()
                              ? static_cast<int64_t>(std::min<uint64_t>(
                                    n.get<uint64_t>(), std::numeric_limits<int64_t>::max()))
                              : n.get<int64_t>();
        int64_t r = 0;
        switch (rng() % 5) {
            case 0:
                if (!__builtin_add_overflow(v, 1, &r)) return r;
                break;
            case 1:
                if (!__builtin_sub_overflow(v, 1, &r)) return r;
                break;
            case 2:
                if (!__builtin_mul_overflow(v, -1, &r)) return r;
                break;
            case 3:
                if (!__builtin_mul_overflow(v, 1000, &r)) return r;
                break;
            default:
                return static_cast<double>(v) + 0.5;
        }
        return Pick(rng, EdgeNumbers());
    }
    const double d = n.get<double>();
    double r = d;
    switch (rng() % 4) {
        case 0:
            r = -d;
            break;
        case 1:
            r = d * 1e30;
            break;
        case 2:
            r = d / 3;
            break;
        default:
            r = d + 1;
            break;
    }
    return std::isfinite(r) ? json(r) : Pick(rng, EdgeNumbers());
}

const std::vector<std::string>& EdgeStrings() {
    static const std::vector<std::string> v = {"",
                                               " ",
                                               ".",
                                               "/",
                                               ":",
                                               "..",
                                               "a/",
                                               "/a",
                                               "a//b",
                                               "Scene:",
                                               ":a",
                                               "a:b:c",
                                               "@",
                                               "@@",
                                               "Type.",
                                               ".field",
                                               "\xc3\xa9\xe2\x82\xac",
                                               std::string(1, '\0'),
                                               "0",
                                               "-1",
                                               "1e999",
                                               "null",
                                               "true"};
    return v;
}

// A path to an object that is not there, made from one that is.
std::string Dangling(Rng& rng, const std::vector<std::string>& paths) {
    const std::string base = paths.empty() ? "Missing" : Pick(rng, paths);
    switch (rng() % 7) {
        case 0:
            return base + "/Missing";
        case 1:
            return "Missing/" + base;
        case 2:
            return base.substr(0, rng() % (base.size() + 1));
        case 3:
            return "NoSuchScene:" + base;
        case 4:
            return base + "/";
        case 5:
            return base + ":" + base;
        default: {
            std::string longPath;
            for (int i = 0; i < 200; ++i) longPath += base + "/";
            return longPath;
        }
    }
}

std::string RandomString(Rng& rng, const Vocabulary& v, const Known& k) {
    switch (rng() % 8) {
        case 0:
            if (!k.paths.empty()) return Pick(rng, k.paths);
            break;
        case 1:
            return Dangling(rng, k.paths);
        case 2:
            if (!v.types.empty()) return Pick(rng, v.types);
            break;
        case 3:
            if (!v.ops.empty()) return Pick(rng, v.ops);
            break;
        case 4:
            if (!v.types.empty()) return "@" + Pick(rng, v.types);
            break;
        case 5:
            return std::string(1 + rng() % 3000, static_cast<char>('a' + rng() % 26));
        default:
            break;
    }
    return Pick(rng, EdgeStrings());
}

json RandomValue(Rng& rng, const Vocabulary& v, const Known& k);

// An argument of the kind an operation takes, mostly at the edges of that kind.
json ArgOfKind(engine::ArgKind kind, Rng& rng, const Vocabulary& v, const Known& k) {
    if (OneIn(rng, 6)) return RandomValue(rng, v, k);
    switch (kind) {
        case engine::ArgKind::Int:
            return Pick(rng, EdgeInts());
        case engine::ArgKind::Float:
            return Pick(rng, EdgeNumbers());
        case engine::ArgKind::Bool:
            return rng() % 2 == 0;
        case engine::ArgKind::Text:
            return RandomString(rng, v, k);
        case engine::ArgKind::Object:
            return k.paths.empty() || OneIn(rng, 3) ? Dangling(rng, k.paths) : Pick(rng, k.paths);
        default:
            return RandomValue(rng, v, k);
    }
}

// The (path, type) of a behaviour to call: a type picked evenly among those present (so that a
// scene full of renderers does not drown its one manager), then one of its objects. With k.self
// set, often a behaviour of that object itself: hooks that act on their own object are where
// re-entry lives.
const std::pair<std::string, std::string>* PickOwner(Rng& rng, const Vocabulary& v,
                                                     const Known& k) {
    if (k.owners.empty()) return nullptr;
    std::vector<const std::pair<std::string, std::string>*> pool;
    if (!k.self.empty() && OneIn(rng, 3))
        for (const auto& o : k.owners)
            if (o.first == k.self) pool.push_back(&o);
    if (pool.empty()) {
        // Mostly types that have operations to call; the others only take SetActive.
        const bool callable = !OneIn(rng, 10);
        std::vector<const std::string*> types;
        for (const auto& o : k.owners) {
            auto ops = v.opsByType.find(o.second);
            if (callable && (ops == v.opsByType.end() || ops->second.empty())) continue;
            if (std::find_if(types.begin(), types.end(),
                             [&](const std::string* t) { return *t == o.second; }) == types.end())
                types.push_back(&o.second);
        }
        if (types.empty()) return &Pick(rng, k.owners);
        const std::string& chosen = *types[rng() % types.size()];
        for (const auto& o : k.owners)
            if (o.second == chosen) pool.push_back(&o);
    }
    return pool[rng() % pool.size()];
}

// An action that fits: an operation of a behaviour its target has, with an argument of the kind
// the operation takes, so that the call gets past the checks and into the game.
json FittingAction(Rng& rng, const Vocabulary& v, const Known& k, const std::string& targetKey) {
    json a = json::object();
    const auto* owner = PickOwner(rng, v, k);
    if (!owner) {
        a[targetKey] = !k.self.empty() && OneIn(rng, 2) ? k.self
                       : k.paths.empty()                ? Dangling(rng, k.paths)
                                                        : Pick(rng, k.paths);
        a["op"] = "SceneObject.SetActive";
        a["arg"] = rng() % 2 == 0;
        return a;
    }
    const auto& [path, type] = *owner;
    a[targetKey] = targetKey == "call" && OneIn(rng, 2) ? "@" + type : path;
    auto ops = v.opsByType.find(type);
    if (ops == v.opsByType.end() || ops->second.empty() || OneIn(rng, 10)) {
        a["op"] = "SceneObject.SetActive";
        a["arg"] = rng() % 2 == 0;
        return a;
    }
    const auto& [op, kind] = Pick(rng, ops->second);
    a["op"] = type + "." + op;
    if (kind != engine::ArgKind::None || OneIn(rng, 8)) a["arg"] = ArgOfKind(kind, rng, v, k);
    return a;
}

// An event hook action, as scene data wires them: mostly one that fits, sometimes any.
json RandomAction(Rng& rng, const Vocabulary& v, const Known& k) {
    if (!OneIn(rng, 3)) return FittingAction(rng, v, k, "target");
    json a = json::object();
    a["target"] = k.paths.empty() || OneIn(rng, 4) ? Dangling(rng, k.paths) : Pick(rng, k.paths);
    a["op"] = v.ops.empty() || OneIn(rng, 8) ? RandomString(rng, v, k) : Pick(rng, v.ops);
    if (!OneIn(rng, 3))
        a["arg"] = OneIn(rng, 2) ? RandomValue(rng, v, k)
                                 : json(k.paths.empty() ? "" : Pick(rng, k.paths));
    return a;
}

json NumberArray(Rng& rng) {
    json a = json::array();
    const std::size_t n = OneIn(rng, 4) ? rng() % 6 : 2 + rng() % 3;
    for (std::size_t i = 0; i < n; ++i)
        a.push_back(OneIn(rng, 2) ? json(static_cast<int>(rng() % 2000) - 1000)
                                  : Pick(rng, EdgeNumbers()));
    return a;
}

json RandomValue(Rng& rng, const Vocabulary& v, const Known& k) {
    switch (rng() % 11) {
        case 0:
            return nullptr;
        case 1:
            return rng() % 2 == 0;
        case 2:
        case 3:
            return Pick(rng, EdgeNumbers());
        case 4:
        case 5:
            return RandomString(rng, v, k);
        case 6:
            return json::array();
        case 7:
            return json::object();
        case 8:
            return NumberArray(rng);
        case 9:
            return json::array({RandomAction(rng, v, k)});
        default:
            return json::array({RandomString(rng, v, k), RandomString(rng, v, k)});
    }
}

// A value for a field of the given kind: mostly of the right type, at its edges.
json ValueOfKind(const std::string& kind, Rng& rng, const Vocabulary& v, const Known& k) {
    if (OneIn(rng, 4)) return RandomValue(rng, v, k);
    if (kind == "integer" && !OneIn(rng, 3)) return Pick(rng, EdgeInts());
    if (kind == "integer" || kind == "number") return Pick(rng, EdgeNumbers());
    if (kind == "flag") return rng() % 2 == 0;
    if (kind == "text" || kind == "asset name") return RandomString(rng, v, k);
    if (kind == "array of numbers") return NumberArray(rng);
    if (kind == "object path")
        return k.paths.empty() || OneIn(rng, 3) ? Dangling(rng, k.paths) : Pick(rng, k.paths);
    if (kind == "event hook") {
        json hook = json::array();
        for (unsigned i = rng() % 4; i > 0; --i) hook.push_back(RandomAction(rng, v, k));
        return hook;
    }
    return RandomValue(rng, v, k);
}

// Fields of the behaviour described by `desc`, when it names a registered type.
const std::vector<std::pair<std::string, std::string>>* FieldsOf(const json& desc,
                                                                 const Vocabulary& v) {
    auto type = desc.find("type");
    if (type == desc.end() || !type->is_string()) return nullptr;
    auto it = v.fields.find(type->get<std::string>());
    return it == v.fields.end() || it->second.empty() ? nullptr : &it->second;
}

json RandomBehaviour(Rng& rng, const Vocabulary& v, const Known& k) {
    json b = json::object();
    b["type"] = v.types.empty() ? RandomString(rng, v, k) : Pick(rng, v.types);
    if (const auto* fields = FieldsOf(b, v))
        for (unsigned i = rng() % 4; i > 0; --i) {
            const auto& [name, kind] = Pick(rng, *fields);
            b[name] = ValueOfKind(kind, rng, v, k);
        }
    return b;
}

json RandomObject(Rng& rng, const Vocabulary& v, const Known& k) {
    json o = json::object();
    auto templates = v.byKey.find("template");
    if (templates != v.byKey.end() && !templates->second.empty() && OneIn(rng, 3)) {
        o["template"] = Pick(rng, templates->second);
        if (OneIn(rng, 2)) o["name"] = "Fz" + std::to_string(rng() % 100);
        return o;
    }
    // Reusing a name makes sibling paths ambiguous, which is worth trying too.
    std::string name = "Fz" + std::to_string(rng() % 100);
    if (!k.paths.empty() && OneIn(rng, 3)) {
        name = Pick(rng, k.paths);
        name = name.substr(name.rfind('/') + 1);
    }
    o["name"] = name;
    json bs = json::array();
    for (unsigned i = 1 + rng() % 2; i > 0; --i) bs.push_back(RandomBehaviour(rng, v, k));
    o["behaviours"] = std::move(bs);
    return o;
}

// Wraps `inner` in `levels` of nesting, as object children or as bare arrays and objects.
json Deep(json inner, int levels, bool asObjects) {
    for (int i = 0; i < levels; ++i) {
        if (asObjects) {
            json o = json::object();
            o["name"] = "D";
            o["children"] = json::array({std::move(inner)});
            inner = std::move(o);
        } else if (i % 2 == 0) {
            inner = json::array({std::move(inner)});
        } else {
            json o = json::object();
            o["k"] = std::move(inner);
            inner = std::move(o);
        }
    }
    return inner;
}

Node* PickWhere(Rng& rng, std::vector<Node>& nodes, bool (*pred)(const Node&)) {
    std::vector<Node*> matches;
    for (auto& n : nodes)
        if (pred(n)) matches.push_back(&n);
    return matches.empty() ? nullptr : matches[rng() % matches.size()];
}

const std::vector<std::string>& ObjectKeys() {
    static const std::vector<std::string> v = {
        "name",     "tag",        "active",   "position",  "rotation",  "scale",
        "children", "behaviours", "template", "overrides", "objects",   "type",
        "enabled",  "target",     "op",       "arg",       "unknownKey"};
    return v;
}

// Which change MutateOnce makes (its case number), weighted towards the changes that reach
// deepest into the game: numbers at their edges and calls that fit.
int PickChange(Rng& rng) {
    static const int kWeights[] = {2, 2, 2, 2, 4, 1, 2, 3, 1, 1, 1, 2, 2, 5, 1};
    static const int kTotal = [] {
        int t = 0;
        for (int w : kWeights) t += w;
        return t;
    }();
    int r = static_cast<int>(rng() % kTotal);
    for (int i = 0; i < static_cast<int>(std::size(kWeights)); ++i)
        if ((r -= kWeights[i]) < 0) return i;
    return 0;
}

// One change to `doc`; false when the change picked has nothing to work on.
bool MutateOnce(json& doc, Rng& rng, const Vocabulary& v, std::size_t room) {
    std::vector<Node> nodes;
    Known k{v.paths, v.behaviours, {}};
    Collect(doc, nullptr, "", 0, "", 0, nodes, k);
    const Node& n = Pick(rng, nodes);
    switch (PickChange(rng)) {
        case 0: {  // a value of another type
            for (int tries = 0; tries < 4; ++tries) {
                json r = RandomValue(rng, v, k);
                if (r.type() != n.value->type()) {
                    *n.value = std::move(r);
                    return true;
                }
            }
            return false;
        }
        case 1:  // a field or element goes missing
            if (!n.parent) return false;
            if (n.parent->is_object())
                n.parent->erase(n.key);
            else
                n.parent->erase(n.parent->begin() + static_cast<std::ptrdiff_t>(n.index));
            return true;
        case 2: {  // an element twice (objects, behaviours, actions, waypoints)
            Node* e = PickWhere(rng, nodes,
                                [](const Node& x) { return x.parent && x.parent->is_array(); });
            if (!e) return false;
            json copy = *e->value;
            const std::size_t at = rng() % (e->parent->size() + 1);
            e->parent->insert(e->parent->begin() + static_cast<std::ptrdiff_t>(at),
                              std::move(copy));
            return true;
        }
        case 3: {  // a reference to an object that is not there
            Node* s = PickWhere(rng, nodes, [](const Node& x) { return x.value->is_string(); });
            if (!s) return false;
            *s->value = Dangling(rng, k.paths);
            return true;
        }
        case 4: {  // a number at the edge of its type
            Node* num = PickWhere(rng, nodes, [](const Node& x) { return x.value->is_number(); });
            const Node& target = num ? *num : n;
            if (num && OneIn(rng, 2))
                *target.value = Nudge(*num->value, rng);
            else if (num && num->value->is_number_integer() && !OneIn(rng, 3))
                *target.value = Pick(rng, EdgeInts());
            else
                *target.value = Pick(rng, EdgeNumbers());
            return true;
        }
        case 5: {  // a deep tree, past the loaders' limits and, at the largest, past any stack
            static const int kLevels[] = {63,  64,  65,   100,   255,           256,
                                          257, 300, 1000, 30000, kMaxDeepLevels};
            const bool asObjects = n.value->is_object() && n.value->contains("name");
            const int levels = kLevels[rng() % std::size(kLevels)];
            if (levels > 1000) {
                // Built as text after printing (see Expand): copying a tree this deep would
                // overflow this process's own stack first.
                if (room < 2 * static_cast<std::size_t>(levels)) return false;
                *n.value = std::string(kDeepMark) + std::to_string(levels);
                return true;
            }
            if (static_cast<std::size_t>(levels) * (asObjects ? 30 : 6) > room) return false;
            *n.value = Deep(*n.value, levels, asObjects);
            return true;
        }
        case 6: {  // a known name where one is expected
            const std::string& key = n.key;
            if (key == "type" && !v.types.empty()) {
                *n.value = Pick(rng, v.types);
            } else if (key == "op" && !v.ops.empty()) {
                *n.value = Pick(rng, v.ops);
            } else if ((key == "target" || key == "call") && !k.paths.empty()) {
                *n.value = OneIn(rng, 3) && !v.types.empty() ? "@" + Pick(rng, v.types)
                                                             : Pick(rng, k.paths);
            } else if (auto it = v.byKey.find(key); it != v.byKey.end() && !it->second.empty()) {
                *n.value = Pick(rng, it->second);
            } else if (n.value->is_string()) {
                *n.value = RandomString(rng, v, k);
            } else {
                return false;
            }
            return true;
        }
        case 7: {  // a field added: one the type knows, an override, or any key
            Node* o = PickWhere(rng, nodes, [](const Node& x) { return x.value->is_object(); });
            if (!o) return false;
            k.self = o->objectPath;
            json& obj = *o->value;
            if (const auto* fields = FieldsOf(obj, v); fields && !OneIn(rng, 4)) {
                const auto& [name, kind] = Pick(rng, *fields);
                obj[name] = ValueOfKind(kind, rng, v, k);
            } else if (obj.contains("template") && !v.fields.empty() && OneIn(rng, 2)) {
                auto type = v.fields.begin();
                std::advance(type, rng() % v.fields.size());
                if (type->second.empty()) return false;
                const auto& [name, kind] = Pick(rng, type->second);
                if (!obj.contains("overrides") || !obj["overrides"].is_object())
                    obj["overrides"] = json::object();
                const std::string child =
                    OneIn(rng, 3) && !k.paths.empty() ? Pick(rng, k.paths) + ":" : "";
                obj["overrides"][child + type->first + "." + name] = ValueOfKind(kind, rng, v, k);
            } else if (!v.byKey.empty() && OneIn(rng, 2)) {
                auto it = v.byKey.begin();
                std::advance(it, rng() % v.byKey.size());
                if (it->second.empty()) return false;
                obj[it->first] = Pick(rng, it->second);
            } else {
                obj[Pick(rng, ObjectKeys())] = RandomValue(rng, v, k);
            }
            return true;
        }
        case 8: {  // one subtree copied over another
            const Node& from = Pick(rng, nodes);
            json copy = *from.value;
            *n.value = std::move(copy);
            return true;
        }
        case 9: {  // a key renamed
            if (!n.parent || !n.parent->is_object()) return false;
            // In a behaviour, mostly another of its type's fields: a value under the wrong name.
            const auto* fields = FieldsOf(*n.parent, v);
            const std::string to = fields && !OneIn(rng, 3) ? Pick(rng, *fields).first
                                   : OneIn(rng, 4)          ? RandomString(rng, v, k)
                                                            : Pick(rng, ObjectKeys());
            if (to == n.key) return false;
            json moved = std::move(*n.value);
            json* parent = n.parent;
            parent->erase(n.key);
            (*parent)[to] = std::move(moved);
            return true;
        }
        case 10: {  // an array reordered
            Node* a = PickWhere(rng, nodes, [](const Node& x) {
                return x.value->is_array() && x.value->size() > 1;
            });
            if (!a) return false;
            if (OneIn(rng, 2))
                std::reverse(a->value->begin(), a->value->end());
            else
                std::shuffle(a->value->begin(), a->value->end(), rng);
            return true;
        }
        case 11: {  // a behaviour added to an object
            Node* o = PickWhere(rng, nodes, [](const Node& x) {
                return x.value->is_object() && x.value->contains("name");
            });
            if (!o) return false;
            k.self = o->objectPath;
            json& bs = (*o->value)["behaviours"];
            if (!bs.is_array()) bs = json::array();
            bs.push_back(RandomBehaviour(rng, v, k));
            return true;
        }
        case 12: {  // an object or template use added where objects are listed
            Node* list = PickWhere(rng, nodes, [](const Node& x) {
                return x.value->is_array() && (x.key == "objects" || x.key == "children");
            });
            if (!list) return false;
            list->value->push_back(RandomObject(rng, v, k));
            return true;
        }
        case 13: {  // an action (a hook's or the runner's) rewritten to a call that fits
            Node* act = PickWhere(rng, nodes, [](const Node& x) {
                return x.value->is_object() && x.value->contains("op");
            });
            if (!act) return false;
            json& a = *act->value;
            const std::string targetKey = a.contains("call") ? "call" : "target";
            for (const char* key : {"call", "target", "op", "arg"}) a.erase(key);
            k.self = act->objectPath;
            const json fitting = FittingAction(rng, v, k, targetKey);
            for (auto it = fitting.begin(); it != fitting.end(); ++it) a[it.key()] = it.value();
            return true;
        }
        default: {  // an array grown long, as a huge count or index would make it
            Node* a = PickWhere(
                rng, nodes, [](const Node& x) { return x.value->is_array() && !x.value->empty(); });
            if (!a) return false;
            const json elem = a->value->back();
            const std::size_t each = std::max<std::size_t>(elem.dump().size() + 1, 1);
            std::size_t copies = std::min<std::size_t>(1 + rng() % 100, room / each);
            for (; copies > 0; --copies) a->value->push_back(elem);
            return true;
        }
    }
}

}  // namespace

Vocabulary RegistryVocabulary() {
    Vocabulary v;
    for (const auto& [name, type] : engine::Registry::Get().Types()) {
        v.types.push_back(name);
        auto& fields = v.fields[name];
        for (const auto& f : type->fields) fields.emplace_back(f.name, f.kind);
        for (const auto& op : type->ops) {
            v.ops.push_back(name + "." + op.name);
            v.opsByType[name].emplace_back(op.name, op.arg);
        }
    }
    v.ops.push_back("SceneObject.SetActive");
    return v;
}

// Replaces the printed deep marks with their nesting.
std::string Expand(std::string text) {
    const std::string mark = "\"\\u0001deep:";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        const std::size_t end = text.find('"', at + mark.size());
        if (end == std::string::npos) break;
        // A mark that byte mutations made out of a real one must not ask for gigabytes.
        const auto levels = static_cast<std::size_t>(std::clamp<long>(
            std::strtol(text.c_str() + at + mark.size(), nullptr, 10), 0, kMaxDeepLevels));
        const std::string deep = std::string(levels, '[') + std::string(levels, ']');
        text.replace(at, end + 1 - at, deep);
        at += deep.size();
    }
    return text;
}

// The document in `text`, or a discarded value when it does not parse or nests too deep here.
json ParseForMutation(std::string_view text) {
    if (Nesting(text, kMaxNesting) > kMaxNesting) return json(json::value_t::discarded);
    return json::parse(text, nullptr, /*allow_exceptions=*/false);
}

std::size_t MutateJson(uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                       const Vocabulary& vocabulary) {
    Rng rng(seed);
    const std::string_view text = AsText(data, size);
    if (OneIn(rng, 10)) return LLVMFuzzerMutate(data, size, maxSize);
    const json doc = ParseForMutation(text);
    if (doc.is_discarded()) return LLVMFuzzerMutate(data, size, maxSize);
    for (int attempt = 0; attempt < 4; ++attempt) {
        json mutant = doc;
        bool changed = false;
        for (unsigned round = 1 + rng() % 3; round > 0; --round) {
            const std::size_t room = maxSize > size ? maxSize - size : 0;
            changed = MutateOnce(mutant, rng, vocabulary, room) || changed;
        }
        if (!changed) continue;
        const std::string out = Expand(mutant.dump(-1, ' ', false, json::error_handler_t::replace));
        if (out.size() > maxSize || out == text) continue;
        std::memcpy(data, out.data(), out.size());
        return out.size();
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

std::size_t CrossJson(const uint8_t* data1, std::size_t size1, const uint8_t* data2,
                      std::size_t size2, uint8_t* out, std::size_t maxSize, unsigned seed) {
    Rng rng(seed);
    json first = ParseForMutation(AsText(data1, size1));
    json second = ParseForMutation(AsText(data2, size2));
    if (first.is_discarded() || second.is_discarded()) return 0;
    std::vector<Node> into, from;
    Known unused;
    Collect(first, nullptr, "", 0, "", 0, into, unused);
    Collect(second, nullptr, "", 0, "", 0, from, unused);
    const Node& target = Pick(rng, into);
    json graft = *Pick(rng, from).value;
    if (target.value->is_array() && OneIn(rng, 2))
        target.value->push_back(std::move(graft));
    else
        *target.value = std::move(graft);
    const std::string text = first.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > maxSize) return 0;
    std::memcpy(out, text.data(), text.size());
    return text.size();
}

}  // namespace fuzz
