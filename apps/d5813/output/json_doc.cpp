/*
 * Starts a JSON document, guards its reals and prints it with an indent of two and a closing
 * newline.
 */
#include "output/json_doc.h"

#include <cmath>

namespace d5813_app {

Json json_document(const char* command) {
    // ordered_json keeps insertion order, so members added later follow these two.
    return Json{{"schema_version", kJsonSchemaVersion}, {"command", command}};
}

Json json_real(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

std::string json_text(const Json& document) { return document.dump(2) + "\n"; }

}  // namespace d5813_app
