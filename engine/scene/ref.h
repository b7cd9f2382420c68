#pragma once
// Handles that read empty once what they point at has been destroyed.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

// Thrown when game code follows a reference that is empty or whose target is gone. The engine
// catches it at the hook, operation or sequence that followed it, logs it and stops only that.
class MissingReference : public std::runtime_error {
public:
    explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

// Base of everything a Ref can point at: scene objects and behaviours.
class Lifetime {
public:
    Lifetime() : token_(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    virtual ~Lifetime() = default;

    // False once destroyed (at the frame's safe point, not at the Destroy call), also to the
    // destructors that run while the memory is freed.
    bool Alive() const { return token_ != nullptr; }

private:
    friend class SceneObject;
    friend class World;
    // Every Ref to this reads empty from now on.
    void EndLifetime() { token_.reset(); }
    template <class T>
    friend class Ref;
    std::shared_ptr<char> token_;
};

// A non-owning reference to a scene object or behaviour that reads empty after its destruction.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) token_ = static_cast<const Lifetime*>(p)->token_;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    // The target, or nullptr when empty or destroyed.
    T* get() const { return token_.expired() ? nullptr : ptr_; }
    // The target; throws MissingReference when empty or destroyed.
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    explicit operator bool() const { return get() != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    T* Checked() const {
        T* p = get();
        if (!p) throw MissingReference("a reference is empty or its target was destroyed");
        return p;
    }
    T* ptr_ = nullptr;
    std::weak_ptr<char> token_;
};

}  // namespace engine
