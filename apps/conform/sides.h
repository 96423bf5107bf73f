// The runner's model of a library under test, shared by the differential
// mode and the replay: a side (a library and the host memory it is given),
// the steps run on it, and every export of the table with its parsed
// arguments and a call through the side's binding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "catalogue/api.h"
#include "catalogue/library.h"
#include "support/guarded_memory.h"

namespace d5813_conform {

// The exit status of a library the loader cannot load, in both modes.
inline constexpr int kCannotLoad = 3;

// Regions of one side's memory that an address may point into. Addresses
// are compared as (region, offset), so the two sides' own copies match.
enum Region : int {
    kRecord0 = 0,  // records 0..3
    kBuffer0 = 4,  // caller arrays, one per argument position
    kCapa = 10,    // the capability table
    kArea0 = 11,   // areas the library hands out (kAreas)
    kRegions = 15,
    kNull = -1,
    kRaw = -2,  // a plain number (an address the library keeps and never reads)
};
constexpr int kMaxParams = kCapa - kBuffer0;
constexpr std::size_t kBufferBytes = 49152;

std::size_t region_bytes(int region);
const char* region_name(int region);

// An area the library hands out, found at each reset through the export
// that gives its address: its result, or the pointer it writes into its
// cell argument, called with every other argument zero.
struct AreaHint {
    const char* key;
    const char* name;
    std::size_t bytes;
};
extern const AreaHint kAreas[kRegions - kArea0];
// The export a host calls once before any other.
extern const char* const kInitExport;

struct Arg {
    int region = kRaw;  // kRaw: v is the value (an integer, or a real's bits)
    uint64_t v = 0;     // the value, or the offset in the region
};

struct Step {
    int fn = -1;  // export (index in exports()); -1: a host write
    std::array<Arg, kMaxParams> args{};
    // Host write: `bytes` bytes of `value` at `offset` in `region`.
    int region = 0;
    uint32_t offset = 0;
    int bytes = 0;
    uint32_t value = 0;
};

struct Side {
    Library library;
    Api api;
    std::array<std::unique_ptr<d5813_test::GuardedBlock>, kRegions> owned;
    std::array<unsigned char*, kRegions> base{};
};

// What a call gave back.
struct Obs {
    int kind = 0;  // 0 none, 1 integer, 2 real bits, 3 address
    int region = kRaw;
    uint64_t v = 0;
    uint64_t raw = 0;  // an address as the library gave it
    // Addresses agree by region and offset, or as the same number: an address
    // handed in raw and given back may lie inside a region on one side only.
    bool operator==(const Obs& o) const {
        return kind == o.kind &&
               ((region == o.region && v == o.v) || (kind == 3 && raw != 0 && raw == o.raw));
    }
};

// One row of the export table, its arguments by role and its call.
struct Export {
    const char* key;
    const char* export_name;  // decorated
    const char* c_name;
    const char* function;  // a twin's names another row's C name
    const char* family;
    const char* result;                    // C type
    std::vector<std::string> param_types;  // C type of each parameter, from the table
    std::vector<Param> params;
    bool (*present)(const Api&);
    Obs (*call)(const Side&, const Arg*);
    bool returns_address() const;
    bool twin() const;
};

// Every row, in table order (the index is the row's place in the table).
// Null when a row's arguments do not parse, with the reason.
const std::vector<Export>* exports(std::string& error);
const std::vector<Export>& exports();
int find_export_index(const char* key);

Obs address_of(const Side& s, const void* p);
std::string describe(const Obs& o);
std::string step_text(const Step& step);

// The arguments with which `e` registers the record of `region` in its slot
// (null for every other pointer); false for an export that registers none.
bool registration_args(const Export& e, int region, std::array<Arg, kMaxParams>& args);

// Calls export `fn` with every argument zero or null, a cell argument given
// a pointer variable of the caller's: the address it hands out, or null.
unsigned char* handed_out(Side& s, int fn);

// The calls with which each reset puts the library's settings back.
const std::vector<Step>& settings_steps();

// Loads the library, binds it, and gives it host memory of its own.
bool open_side(Side& s, const std::string& path, std::string& error);
// The library back to the state of a fresh load through its exports, the
// host's memory zeroed and registered, the library's areas found again.
void reset(Side& s);
// Runs a step on one side.
Obs apply(Side& s, const Step& step);

// Elements of an array argument the call may write: the count argument's
// value, within the caller's array.
std::size_t written_elements(const Export& e, const Step& step, std::size_t param);
// Of those, the addresses the library may write into a caller's array or
// cell (0 for other arguments).
std::size_t address_elements(const Export& e, const Step& step, std::size_t param);

}  // namespace d5813_conform
