#pragma once
// A mutator that changes JSON documents the way a careless scene author would, instead of
// flipping bytes: values change type, fields vanish, objects are duplicated, references point at
// objects that do not exist, numbers sit at the edges of their types, trees grow deep. Input that
// does not parse as JSON gets libFuzzer's byte mutations, so the parser stays under test too.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/hook_arg.h"

namespace fuzz {

// Words worth writing where a string goes.
struct Vocabulary {
    std::vector<std::string> types;  // registered behaviour type names
    // Scene-data fields by type name: (field, kind of value).
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> fields;
    // Operations by type name: (operation, kind of argument).
    std::map<std::string, std::vector<std::pair<std::string, engine::ArgKind>>> opsByType;
    std::vector<std::string> ops;    // "Type.Operation", including "SceneObject.SetActive"
    std::vector<std::string> paths;  // object paths known to exist, beyond those of the document
    // (object path, behaviour type) of behaviours known to exist, beyond the document's.
    std::vector<std::pair<std::string, std::string>> behaviours;
    // Values to try under a given key ("t", "template", ...), and keys worth adding to objects.
    std::map<std::string, std::vector<nlohmann::ordered_json>> byKey;
};

// Type names, fields and operations of every registered behaviour type.
Vocabulary RegistryVocabulary();

// Mutates the document in data[0, size) into at most maxSize bytes; returns the new size.
std::size_t MutateJson(uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                       const Vocabulary& vocabulary);

// Puts a subtree of the second document into the first (both must parse); writes at most maxSize
// bytes to out and returns their count, 0 when nothing came of it.
std::size_t CrossJson(const uint8_t* data1, std::size_t size1, const uint8_t* data2,
                      std::size_t size2, uint8_t* out, std::size_t maxSize, unsigned seed);

}  // namespace fuzz

// Makes MutateJson and CrossJson libFuzzer's mutator and crossover, with the vocabulary that
// `vocabulary` (evaluated at each call) names.
#define IRONCOVER_JSON_MUTATOR(vocabulary)                                                        \
    extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,         \
                                              unsigned int seed) {                                \
        return ::fuzz::MutateJson(data, size, maxSize, seed, (vocabulary));                       \
    }                                                                                             \
    extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1,               \
                                                const uint8_t* data2, size_t size2, uint8_t* out, \
                                                size_t maxOutSize, unsigned int seed) {           \
        return ::fuzz::CrossJson(data1, size1, data2, size2, out, maxOutSize, seed);              \
    }
