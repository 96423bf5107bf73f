/*
 * Makes the export table searchable at run time. The D5813_EXPORTS macro list is expanded into a
 * constant array of plain pointers, which is copied once into RowInfo objects with their
 * arguments. Both lookups scan that one shared table, so the row pointers they return stay valid
 * while the program runs.
 */
#include "rows.h"

#include "../format.h"
#include "d5813/export_rows.h"

namespace d5813_capture {
namespace {

struct Plain {
    int ordinal;
    const char* key;
    const char* export_name;
    const char* c_name;
    const char* function;
    const char* family;
    const char* result;
    d5813_args::Arguments arguments;
    d5813_args::Texts texts;
};

// The parameter order must match what D5813_EXPORTS passes, and the initialisers must follow the
// member order of Plain. key is also pasted into the names of the two argument tables, so both
// must exist for each row.
#define D5813_READER_ROW(ordinal, key, export_name, c_name, function, family, result, params, \
                         named, forward, arguments, bytes)                                    \
    {ordinal,                                                                                 \
     #key,                                                                                    \
     export_name,                                                                             \
     #c_name,                                                                                 \
     #function,                                                                               \
     #family,                                                                                 \
     #result,                                                                                 \
     d5813_args::of_##key,                                                                    \
     d5813_args::texts_of_##key},
constexpr Plain kPlain[] = {D5813_EXPORTS(D5813_READER_ROW)};
#undef D5813_READER_ROW

std::vector<RowInfo> build() {
    std::vector<RowInfo> out;
    for (const Plain& p : kPlain) {
        RowInfo r{p.ordinal, p.key, p.export_name, p.c_name, p.function, p.family, p.result, {}};
        for (int i = 0; i < p.arguments.size; ++i) {
            // texts and arguments run in parallel: index i is the same argument in both, one
            // giving its wording and the other its role and element as enums.
            const d5813_args::Text& t = p.texts[i];
            r.arguments.push_back(
                {t.name, t.type, t.role, p.arguments[i].role, p.arguments[i].element});
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

const std::vector<RowInfo>& rows() {
    static const std::vector<RowInfo> table = build();
    return table;
}

const RowInfo* row_of(int ordinal) {
    for (const RowInfo& r : rows()) {
        if (r.ordinal == ordinal) return &r;
    }
    return nullptr;
}

// Two passes, so that a decorated name or key anywhere in the table wins over a C name in an
// earlier row. Within a pass the first row in table order is taken; null means no match.
const RowInfo* row_named(const std::string& name) {
    for (const RowInfo& r : rows()) {
        if (r.export_name == name || r.key == name) return &r;
    }
    for (const RowInfo& r : rows()) {
        if (r.c_name == name) return &r;
    }
    return nullptr;
}

uint32_t this_table_hash() { return table_hash(d5813_table::kRows); }

}  // namespace d5813_capture
