// The fuzzer's opcodes, one per row of the export table in ordinal order:
// each decodes its arguments from the input by the role the table gives
// them, and knows from the roles and the field column which record bytes
// the call may change. hints.cpp adds what a role cannot say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input.h"

namespace d5813_fuzz {

enum class Role {
    slot,
    set,   // any nonzero low half writes
    gset,  // writes on 1 only
    value,
    real,
    record,
    address,
    capa,
    cell,
    array,  // array=T*N and buffer=N
    other,  // any other place: 32 bits, or a real by its type
};

struct Argument {
    std::string name;
    Role role = Role::other;
    bool real = false;        // an 8-byte place
    std::size_t element = 1;  // bytes of one array element
    int32_t fixed = 0;        // elements of an array of fixed length
    int counted_by = -1;      // or the argument that counts them
    bool from_input = false;  // the call reads it: its bytes come from the input
};

// One decoded argument place.
struct Place {
    int32_t i = 0;
    double d = 0.0;
    void* p = nullptr;
    uint8_t selector = 0;
};

// A call's result in its own width.
struct Result {
    int64_t i = 0;
    double d = 0.0;
    const void* p = nullptr;
};

constexpr int kMaxArguments = 8;

struct Hint;
struct Export;

struct Call {
    const Export& ex;
    Place arg[kMaxArguments];
    Result result;

    // The first argument with the role, or -1.
    int find(Role role) const;
    // Calls the export with the arguments as they stand.
    void invoke();

    // Caller arrays of this call, freed when it ends.
    std::vector<std::unique_ptr<unsigned char[]>> owned;
};

// The record field an accessor reads and writes.
struct FieldModel {
    bool present = false;
    std::size_t offset = 0;
    int width = 0;  // 2 or 4
    bool linked = false;
    int16_t bias = 0;  // the stored form is the value plus bias; 0 reads as 0
};

struct Export {
    int ordinal;
    const char* key;
    void (*call)(const Place*, Result&);
    std::vector<Argument> args;
    FieldModel field;
    const Hint* hint = nullptr;
};

// What the roles cannot say about one export, by its key.
struct Hint {
    const char* key;
    FieldModel field;                      // a field the field column does not name
    bool writes_tables = false;            // the mixed event table or a search area
    void (*before)(Call&) = nullptr;       // expectations, with the arguments bound
    void (*run)(Call&) = nullptr;          // binds its own caller arrays and calls
    void (*after)(const Call&) = nullptr;  // checks on the result
};

const Hint* find_hint(const char* key);
std::size_t hint_count();

// The opcode table; opcode k is row k of the export table.
const std::vector<Export>& exports();

// Decodes, calls and checks one export. Returns whether it may have written
// the tables a reset clears.
bool call_export(Input& in, const Export& ex);

}  // namespace d5813_fuzz
