#pragma once
// Following a reference that scene data was meant to fill, with a message that names the field.
#include <string>
#include <string_view>

#include "engine/scene/ref.h"

namespace engine {

// The target of `ref`; throws MissingReference naming `field` when it is empty or gone.
template <class T>
T& Required(const Ref<T>& ref, std::string_view field) {
    T* p = ref.get();
    if (!p) throw MissingReference(std::string(field) + " is not set, or its object is gone");
    return *p;
}

}  // namespace engine
