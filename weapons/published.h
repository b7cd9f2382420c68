#pragma once
// The published Instance of a manager, or a MissingReference that says which one is missing.
#include <string>

#include "engine/ref.h"

template <class T>
T& Published(const engine::Ref<T>& instance, const char* typeName) {
    if (T* t = instance.get()) return *t;
    throw engine::MissingReference(std::string("no ") + typeName +
                                   " is published in the loaded scenes");
}
