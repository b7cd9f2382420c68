/*
 * Turns parsed scene data into a tree of detached objects in two phases. BuildScene or
 * BuildTemplate creates objects and behaviours recursively and loads their fields, while
 * references that need other objects wait as fixups in the shared context; Resolve then runs
 * those. The context also carries the current file, object path and field for error messages, and
 * the resolver for reference paths. Each template use swaps in its own file and resolver and puts
 * the old ones back afterwards, so the order of saving and restoring matters throughout.
 */
#include "engine/scene/scene_loader.h"

#include "engine/scene/json_file.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

// Depth 64 still passes and 65 fails. A template use adds a level of its own, so nesting through
// templates reaches the limit sooner.
constexpr int kMaxDepth = 64;

std::string Join(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// For "HUD/Panel" the root name is "HUD" and the rest "Panel"; for "HUD" the rest is empty and
// Find returns the root itself. When several roots share a name, the next one is tried if the rest
// is not found under the first.
SceneObject* FindIn(const std::vector<SceneObject*>& roots, const std::string& path) {
    auto slash = path.find('/');
    std::string first = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    for (SceneObject* r : roots)
        if (r->Name() == first)
            if (SceneObject* o = r->Find(rest)) return o;
    return nullptr;
}

}  // namespace

// Turns the JSON error into a SceneDataError, so callers handle one error type for both bad syntax
// and bad scene content.
nlohmann::json SceneLoader::Parse(const std::string& text, const std::string& file) {
    try {
        return ParseJsonFile(text, file);
    } catch (const JsonFileError& e) {
        throw SceneDataError(file, "", "", e.problem);
    }
}

nlohmann::json SceneLoader::ReadFile(const std::string& path) {
    try {
        return ReadJsonFile(path);
    } catch (const JsonFileError& e) {
        throw SceneDataError(path, "", "", e.problem);
    }
}

std::vector<std::unique_ptr<SceneObject>> SceneLoader::BuildScene(const nlohmann::json& doc) {
    ctx_.file = file_;
    if (!doc.is_object()) ctx_.Fail("a scene file must be an object {\"objects\": [...]}");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects")
            ctx_.Fail("unknown key \"" + it.key() + "\" at the top of the scene");
    // A scene without "objects" is valid and builds no roots.
    const nlohmann::json objects = doc.value("objects", nlohmann::json::array());
    if (!objects.is_array()) ctx_.Fail("\"objects\" must be an array");

    std::vector<std::unique_ptr<SceneObject>> roots;
    // Roots are collected as they are built, so that references resolve across the whole file.
    auto rootsView = std::make_shared<std::vector<SceneObject*>>();
    // The list is shared with the lambda because the resolver is still needed in Resolve, after
    // this function has returned. It holds plain pointers, so the caller must keep the returned
    // roots alive until then.
    ctx_.resolve = [rootsView](const std::string& p) { return FindIn(*rootsView, p); };
    for (const auto& desc : objects) {
        roots.push_back(BuildObject(desc, "", 0));
        rootsView->push_back(roots.back().get());
    }
    return roots;
}

std::unique_ptr<SceneObject> SceneLoader::BuildTemplate(const Template& t,
                                                        const nlohmann::json& overrides) {
    ctx_.file = file_;
    // Wraps the request as an ordinary template use, so that it takes the same path as one written
    // in a scene file, including the check for templates that use themselves.
    nlohmann::json use = {{"template", t.name}};
    if (!overrides.empty()) use["overrides"] = overrides;
    // References in the overrides are paths of the loaded scenes ("Scene:Path" or "Path").
    ctx_.resolve = [this](const std::string& p) { return world_.FindByPath(p); };
    return BuildTemplateUse(use, "", 0);
}

void SceneLoader::Resolve() {
    // A fixup may add more (an action's object argument); run by index.
    for (std::size_t i = 0; i < ctx_.fixups.size(); ++i) {
        // Moved out before the call because a fixup that adds another can make the vector
        // reallocate, which would move the function while it is running.
        auto f = std::move(ctx_.fixups[i]);
        f();
    }
    ctx_.fixups.clear();
}

// Touches just the keys that are present. For a template use this runs twice, first with the
// template's own description and then with the use, so the use wins and whatever it omits keeps
// the template's value.
void SceneLoader::ApplyCommon(SceneObject& o, const nlohmann::json& desc) {
    if (desc.contains("tag")) {
        std::string tag;
        ctx_.Within("tag", [&] { FieldCodec<std::string>::Load(desc["tag"], tag, ctx_); });
        o.SetTag(tag);
    }
    if (desc.contains("active")) {
        bool a = true;
        ctx_.Within("active", [&] { FieldCodec<bool>::Load(desc["active"], a, ctx_); });
        // Sets the flag directly instead of calling SetActive: the object is not live yet, so
        // there is no activation to refresh.
        o.activeSelf_ = a;
    }
    if (desc.contains("position")) {
        glm::vec3 p;
        ctx_.Within("position", [&] { FieldCodec<glm::vec3>::Load(desc["position"], p, ctx_); });
        o.transform().SetLocalPosition(p);
    }
    if (desc.contains("rotation")) {
        glm::vec3 r;
        ctx_.Within("rotation", [&] { FieldCodec<glm::vec3>::Load(desc["rotation"], r, ctx_); });
        o.transform().SetLocalEulerAngles(r);
    }
    if (desc.contains("scale")) {
        glm::vec3 s;
        ctx_.Within("scale", [&] { FieldCodec<glm::vec3>::Load(desc["scale"], s, ctx_); });
        o.transform().SetLocalScale(s);
    }
}

std::unique_ptr<SceneObject> SceneLoader::BuildObject(const nlohmann::json& desc,
                                                      const std::string& parentPath, int depth) {
    // The context describes the object being built, so the parent's path and field are kept and
    // put back. Otherwise a later error in the parent would name the child.
    const std::string savedPath = ctx_.objectPath;
    const std::string savedField = ctx_.field;
    ctx_.field.clear();
    if (depth > kMaxDepth) ctx_.Fail("objects nest deeper than " + std::to_string(kMaxDepth));
    if (!desc.is_object()) ctx_.Fail("expected an object description");
    // A template use is not counted here, since building the template's root comes back through
    // this function and counts it there. A use of a three-object template therefore adds 3. The
    // 100000th object passes and the next one fails.
    if (!desc.contains("template") && ++built_ > kMaxObjectsPerLoad)
        ctx_.Fail("the load of " + file_ + " builds more than " +
                  std::to_string(kMaxObjectsPerLoad) + " objects" +
                  (templateStack_.empty() ? std::string()
                                          : " (in template \"" + templateStack_.back() + "\")") +
                  "; templates that use templates multiply");
    if (desc.contains("template")) {
        auto o = BuildTemplateUse(desc, parentPath, depth);
        ctx_.objectPath = savedPath;
        ctx_.field = savedField;
        return o;
    }
    if (!desc.contains("name") || !desc["name"].is_string() ||
        desc["name"].get<std::string>().empty())
        ctx_.Fail("every object needs a non-empty \"name\"");
    const std::string name = desc["name"].get<std::string>();
    // Both characters are separators in paths: '/' between objects, and ':' after a scene name or
    // before the "Type.field" part of an override key.
    if (name.find('/') != std::string::npos || name.find(':') != std::string::npos)
        ctx_.Fail("object name \"" + name + "\" must not contain '/' or ':'");
    const std::string path = Join(parentPath, name);
    ctx_.objectPath = path;
    static const char* kKeys[] = {"name",     "tag",   "active",     "position",
                                  "rotation", "scale", "behaviours", "children"};
    for (auto it = desc.begin(); it != desc.end(); ++it) {
        bool known = false;
        for (const char* k : kKeys) known = known || it.key() == k;
        // A misspelt key stops the load instead of being silently ignored.
        if (!known) ctx_.Within(it.key(), [&] { ctx_.Fail("unknown key"); });
    }

    auto o = std::make_unique<SceneObject>(world_, name);
    ApplyCommon(*o, desc);
    if (desc.contains("behaviours")) {
        const auto& bs = desc["behaviours"];
        if (!bs.is_array()) ctx_.Within("behaviours", [&] { ctx_.Fail("expected an array"); });
        // Behaviours are added in file order, which matters because SceneObject::Get returns the
        // first match.
        for (std::size_t i = 0; i < bs.size(); ++i) LoadBehaviour(*o, bs[i], i);
    }
    if (desc.contains("children")) {
        const auto& cs = desc["children"];
        if (!cs.is_array()) ctx_.Within("children", [&] { ctx_.Fail("expected an array"); });
        for (const auto& c : cs) {
            auto child = BuildObject(c, path, depth + 1);
            // Inserting at the current end keeps the children in file order.
            o->AttachChild(std::move(child), o->children_.size());
        }
    }
    ctx_.objectPath = savedPath;
    ctx_.field = savedField;
    return o;
}

void SceneLoader::LoadBehaviour(SceneObject& o, const nlohmann::json& desc, std::size_t index) {
    const std::string where = "behaviours[" + std::to_string(index) + "]";
    if (!desc.is_object() || !desc.contains("type") || !desc["type"].is_string())
        ctx_.Within(where,
                    [&] { ctx_.Fail("a behaviour needs \"type\": a registered type name"); });
    const std::string typeName = desc["type"].get<std::string>();
    const TypeInfo* type = Registry::Get().Find(typeName);
    if (!type)
        ctx_.Within(where, [&] { ctx_.Fail("unknown behaviour type \"" + typeName + "\""); });
    // A registered type without a create function can still be found by name, for instance to look
    // up behaviours derived from it, but not be built.
    if (!type->create)
        ctx_.Within(where, [&] { ctx_.Fail("behaviour type \"" + typeName + "\" is abstract"); });
    std::unique_ptr<Behaviour> b = type->create();
    // Attached before its fields load, so the behaviour already knows its object and world. The
    // object owns it from here on, and `raw` stays valid for the loop below.
    Behaviour* raw = o.AddBehaviour(std::move(b));  // the object is not live: no hooks run
    for (auto it = desc.begin(); it != desc.end(); ++it) {
        const std::string& key = it.key();
        if (key == "type") continue;
        // Handled apart from the registered fields because it sets the behaviour's own flag, again
        // without running hooks.
        if (key == "enabled") {
            bool e = true;
            ctx_.Within(typeName + ".enabled",
                        [&] { FieldCodec<bool>::Load(it.value(), e, ctx_); });
            raw->enabled_ = e;
            continue;
        }
        ctx_.Within(typeName + "." + key, [&] {
            const FieldInfo* f = type->FindField(key);
            if (!f) ctx_.Fail("unknown field of " + typeName);
            if (!f->load) ctx_.Fail("is run-time state of " + typeName + ", not scene data");
            f->load(*raw, it.value(), ctx_);
        });
    }
}

std::unique_ptr<SceneObject> SceneLoader::BuildTemplateUse(const nlohmann::json& desc,
                                                           const std::string& parentPath,
                                                           int depth) {
    if (!desc["template"].is_string())
        ctx_.Within("template", [&] { ctx_.Fail("expected a template name"); });
    const std::string tname = desc["template"].get<std::string>();
    // "behaviours" is not accepted here: a use changes the template's behaviours through
    // "overrides" and can add objects through "children".
    static const char* kKeys[] = {"template", "name",  "tag",       "active",  "position",
                                  "rotation", "scale", "overrides", "children"};
    for (auto it = desc.begin(); it != desc.end(); ++it) {
        bool known = false;
        for (const char* k : kKeys) known = known || it.key() == k;
        if (!known) ctx_.Within(it.key(), [&] { ctx_.Fail("unknown key in a template use"); });
    }
    // The stack holds the templates being built right now, so A using B using A is caught, while
    // two uses of A side by side are fine.
    for (const auto& s : templateStack_)
        if (s == tname) ctx_.Fail("template \"" + tname + "\" uses itself");

    const Template* t = nullptr;
    try {
        // The description is still being walked while nested uses load further templates, so this
        // reference must stay valid across those calls.
        t = &world_.LoadTemplate(tname);
    } catch (const SceneDataError& e) {
        // Report the template's own problem, but say which use of it failed.
        // A bad template name has no file of its own: name the file that used it.
        throw SceneDataError(
            e.file.empty() ? ctx_.file : e.file, e.file.empty() ? ctx_.objectPath : e.object,
            e.field,
            e.problem + " (template \"" + tname + "\" used by " + file_ +
                (ctx_.objectPath.empty() ? std::string() : " under \"" + ctx_.objectPath + "\"") +
                ")");
    }

    // Inside the template, its own file and paths apply.
    const std::string savedFile = ctx_.file;
    auto savedResolve = ctx_.resolve;
    const std::string savedPath = ctx_.objectPath;
    ctx_.file = t->file;
    templateStack_.push_back(tname);
    // Stays null until the template is built. The holder is shared, so copies of the resolver made
    // during the build also see the root once it is filled in.
    auto rootHolder = std::make_shared<SceneObject*>(nullptr);
    ctx_.resolve = [rootHolder](const std::string& p) -> SceneObject* {
        SceneObject* r = *rootHolder;
        if (!r) return nullptr;
        if (p == "." || p.empty()) return r;
        return r->Find(p);
    };
    // Errors inside the template then give paths from the template's root, matching the file they
    // name.
    ctx_.objectPath.clear();
    std::unique_ptr<SceneObject> o = BuildObject(t->desc, "", depth + 1);
    *rootHolder = o.get();
    templateStack_.pop_back();
    ctx_.file = savedFile;
    ctx_.resolve = savedResolve;

    if (desc.contains("name")) {
        if (!desc["name"].is_string() || desc["name"].get<std::string>().empty())
            ctx_.Within("name", [&] { ctx_.Fail("expected a non-empty name"); });
        // Renamed before the path is worked out, so that messages about overrides and extra
        // children show the instance's name. Without "name" the template root keeps its own.
        o->SetName(desc["name"].get<std::string>());
    }
    const std::string path = Join(parentPath, o->Name());
    ctx_.objectPath = path;
    ApplyCommon(*o, desc);
    // Overrides come before the extra children, so an override path can reach the template's own
    // objects but not those added by this use.
    if (desc.contains("overrides")) ApplyOverrides(*o, desc["overrides"], path);
    if (desc.contains("children")) {
        const auto& cs = desc["children"];
        if (!cs.is_array()) ctx_.Within("children", [&] { ctx_.Fail("expected an array"); });
        // By now the using file's resolver is back, so references in these children are paths of
        // that file, not of the template.
        for (const auto& c : cs)
            o->AttachChild(BuildObject(c, path, depth + 1), o->children_.size());
    }
    ctx_.objectPath = savedPath;
    return o;
}

void SceneLoader::ApplyOverrides(SceneObject& root, const nlohmann::json& overrides,
                                 const std::string& rootPath) {
    if (!overrides.is_object())
        ctx_.Within("overrides", [&] { ctx_.Fail("expected an object of \"Type.field\": value"); });
    const std::string savedPath = ctx_.objectPath;
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const std::string& key = it.key();
        ctx_.Within("overrides." + key, [&] {
            std::string objPath, typeField = key;
            // "Gun/Muzzle:Light.range" splits into object "Gun/Muzzle", type "Light" and field
            // "range". The colon is cut off first, so a dot in an object name is not taken for the
            // one before the field.
            if (auto colon = key.find(':'); colon != std::string::npos) {
                objPath = key.substr(0, colon);
                typeField = key.substr(colon + 1);
            }
            auto dot = typeField.find('.');
            if (dot == std::string::npos)
                ctx_.Fail("an override key is \"Type.field\" or \"Child/Path:Type.field\"");
            const std::string typeName = typeField.substr(0, dot),
                              fieldName = typeField.substr(dot + 1);
            SceneObject* target = objPath.empty() ? &root : root.Find(objPath);
            if (!target) ctx_.Fail("the template has no object \"" + objPath + "\"");
            const TypeInfo* type = Registry::Get().Find(typeName);
            if (!type) ctx_.Fail("unknown behaviour type \"" + typeName + "\"");
            // Get returns the first behaviour that is of this type or derived from it, so with two
            // of them on the object the second cannot be overridden.
            Behaviour* b = target->Get(*type);
            if (!b) ctx_.Fail("the object has no " + typeName);
            const FieldInfo* f = type->FindField(fieldName);
            if (!f) ctx_.Fail("unknown field of " + typeName);
            ctx_.objectPath = Join(rootPath, objPath);
            if (!f->load) ctx_.Fail("is run-time state of " + typeName + ", not scene data");
            f->load(*b, it.value(), ctx_);
            ctx_.objectPath = savedPath;
        });
    }
}

}  // namespace engine
