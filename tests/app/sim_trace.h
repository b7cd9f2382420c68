/*
 * Scans a recorded run from its first line to its last, so whatever a query returns keeps the
 * order of the trace. Each query tests a line's kind before it reads the fields that belong to
 * that kind, and an empty result or a zero means that nothing matched. Nothing is cached, so a
 * query sees the lines as they are when it is called.
 */
#pragma once
// A run's trace read back, with the questions the tests of whole missions ask of it.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim_test {

struct Sample {
    double t;
    nlohmann::json value;
};

struct Trace {
    std::vector<nlohmann::json> lines;

    std::vector<Sample> Watch(const std::string& target, const std::string& field) const {
        std::vector<Sample> out;
        // On a const json, operator[] needs the key to exist: every line must have a kind, and a
        // watch line its target, field, t and value.
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "watch" && l["target"] == target && l["field"] == field)
                out.push_back({l["t"].get<double>(), l["value"]});
        return out;
    }
    // Times of the sound requests of `what` ("oneshot", "play") for `clip`, from `source` when
    // given.
    std::vector<double> Sounds(const std::string& what, const std::string& clip,
                               const std::string& source = "") const {
        std::vector<double> out;
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "audio" && l["what"] == what && l["clip"] == clip &&
                (source.empty() || l["source"] == source))
                out.push_back(l["t"].get<double>());
        return out;
    }
    int Count(const std::string& kind, const std::string& text) const {
        int n = 0;
        // A match adds 1. A line without text reads as empty, so asking for empty text counts such
        // lines too.
        for (const nlohmann::json& l : lines) n += l["kind"] == kind && l.value("text", "") == text;
        return n;
    }
    std::vector<Sample> StoreWrites(const std::string& key) const {
        std::vector<Sample> out;
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "store" && l["key"] == key)
                out.push_back({l["t"].get<double>(), l["value"]});
        return out;
    }
    std::vector<std::string> Problems() const {
        std::vector<std::string> out;
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "log.warn" || l["kind"] == "log.error")
                out.push_back(l["text"].get<std::string>());
        return out;
    }
};

}  // namespace sim_test
