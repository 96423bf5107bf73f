// JSON documents of d5813: every one starts with "schema_version" and
// "command" (docs/json.md), and reals that are not finite are written as
// the strings "nan", "inf" and "-inf", which JSON numbers cannot hold.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace d5813_app {

using Json = nlohmann::ordered_json;

// The version of the documents' layout; docs/d5813.schema.json checks it.
constexpr int kJsonSchemaVersion = 1;

Json json_document(const char* command);
Json json_real(double value);
std::string json_text(const Json& document);

}  // namespace d5813_app
