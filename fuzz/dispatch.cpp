/*
 * Turns fuzzer input into calls of the library's exports and checks field accessors against a
 * model. The export table's argument text is parsed once into Export descriptions; call_export
 * then decodes one Place per argument, predicts a field accessor's effect, makes the call through
 * a type-erased pointer and checks the result. A hint found by key can supply the field model, run
 * code before and after the call, or replace the call. Parsing and decoding both depend on
 * argument order, and a table row that does not fit stops the program.
 */
#include "dispatch.h"

#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "d5813/export_table.h"
#include "data5813.h"
#include "host.h"

namespace d5813_fuzz {

namespace {

// Largest count for which a counted caller array is a heap block of count
// elements. Beyond, a call without a model of its elements gets null, which
// every export accepts, rather than memory it might rightly write past.
constexpr int32_t kMaxElements = 40000;

// --- Calling an export with decoded places -------------------------------------

template <typename T>
T as(const Place& p) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<T>(p.p);
    } else if constexpr (std::is_floating_point_v<T>) {
        return p.d;
    } else {
        static_assert(std::is_same_v<T, int32_t>, "argument places are 32-bit");
        return p.i;
    }
}

template <typename R>
void store(Result& r, R value) {
    if constexpr (std::is_pointer_v<R>) {
        r.p = value;
    } else if constexpr (std::is_floating_point_v<R>) {
        r.d = value;
    } else {
        r.i = value;
    }
}

// Place i becomes parameter i, converted by as<A> to the parameter's own type, so the places must
// be in declaration order. A void export leaves the Result untouched.
template <typename R, typename... A, std::size_t... I>
void apply(R(D5813_CALL* f)(A...), const Place* p, Result& r, std::index_sequence<I...>) {
    static_assert(sizeof...(A) <= kMaxArguments, "more arguments than the fuzzer decodes");
    if constexpr (std::is_void_v<R>) {
        f(as<A>(p[I])...);
    } else {
        store(r, f(as<A>(p[I])...));
    }
}

template <typename R, typename... A>
void apply(R(D5813_CALL* f)(A...), const Place* p, Result& r) {
    apply(f, p, r, std::index_sequence_for<A...>{});
}

// Gives exports of different types the one signature that TableRow::call can hold; F is a template
// argument, so the instance still knows the real parameter and result types.
template <auto F>
void invoke(const Place* p, Result& r) {
    apply(F, p, r);
}

// --- The table's argument text ----------------------------------------------------

std::vector<std::string_view> split(std::string_view s, char by) {
    // Empty pieces are kept: "a::b" split by ':' gives "a", "" and "b", and an empty text gives
    // one empty piece. The check for exactly three parts of an argument relies on this.
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t at = s.find(by);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

[[noreturn]] void bad_row(const char* key, const char* what) {
    std::fprintf(stderr, "fuzz_calls: export %s: %s\n", key, what);
    fail("the export table has a row the fuzzer cannot drive");
}

std::size_t element_size(std::string_view t, const char* key) {
    if (t == "i16") return 2;
    if (t == "i32") return 4;
    if (t == "f64") return 8;
    if (t == "ptr") return sizeof(void*);
    if (t == "entry") return D5813_EVENT_ENTRY_SIZE;
    bad_row(key, "unknown array element type");
}

// Roles that need nothing beyond their name; every role not named here or
// below is a 32-bit place or a real of its own.
constexpr std::pair<std::string_view, Role> kSimpleRoles[] = {
    {"slot", Role::slot},     {"set", Role::set},         {"gset", Role::gset},
    {"v16", Role::value},     {"v32", Role::value},       {"real", Role::real},
    {"record", Role::record}, {"address", Role::address}, {"capa", Role::capa},
};

// Reads items of the form name:type:role separated by spaces. For "n:i32:count
// out:i32*:array=i32*n" the second item gets element size 4 from "i32" and the count name "n",
// which the last loop resolves to counted_by 0.
std::vector<Argument> parse_arguments(const char* key, std::string_view text) {
    std::vector<Argument> args;
    if (text == "-") return args;
    std::vector<std::string_view> counts;  // names of counting arguments, resolved below
    for (std::string_view item : split(text, ' ')) {
        if (item.empty()) continue;
        const auto parts = split(item, ':');
        if (parts.size() != 3) bad_row(key, "an argument is not name:type:role");
        const std::string_view type = parts[1];
        const auto eq = parts[2].find('=');
        const std::string_view role = parts[2].substr(0, eq);
        const std::string_view detail =
            eq == std::string_view::npos ? std::string_view{} : parts[2].substr(eq + 1);
        Argument a;
        a.name = std::string(parts[0]);
        a.real = type == "f64";
        const bool pointer =
            type.find('*') != std::string_view::npos || type == "ptr" || type == "cptr";
        std::string_view count;
        for (const auto& [name, r] : kSimpleRoles) {
            if (role == name) a.role = r;
        }
        if (role == "cell") {
            a.role = Role::cell;
            a.element = sizeof(void*);
            a.fixed = 1;
        } else if (role == "array") {
            const auto star = detail.find('*');
            if (star == std::string_view::npos) bad_row(key, "array is not array=T*N");
            a.role = Role::array;
            a.element = element_size(detail.substr(0, star), key);
            count = detail.substr(star + 1);
        } else if (role == "buffer") {
            a.role = Role::array;
            count = detail;
        }
        if (a.role == Role::real && !a.real) bad_row(key, "a real that is not f64");
        const bool pointer_role = a.role == Role::record || a.role == Role::address ||
                                  a.role == Role::capa || a.role == Role::cell ||
                                  a.role == Role::array;
        // A mismatch either way would make decode fill one member of the Place and as<T> read
        // another, for instance p.i filled for a pointer parameter that is taken from p.p.
        if (pointer != pointer_role) {
            bad_row(key, "a pointer of a role the fuzzer does not know, or a role's wrong type");
        }
        // A count of one to six digits is a fixed length, at most 999999; "17" is built up as 1,
        // then 17. It is then cleared, so a count left over here is taken as the name of another
        // argument.
        if (!count.empty() && count.size() <= 6 &&
            count.find_first_not_of("0123456789") == std::string_view::npos) {
            for (char c : count) a.fixed = a.fixed * 10 + (c - '0');
            count = {};
        } else if (a.role == Role::array && count.empty()) {
            bad_row(key, "an array without its length");
        }
        counts.push_back(count);
        args.push_back(std::move(a));
    }
    if (args.size() > kMaxArguments) bad_row(key, "too many arguments");
    // An array of a call with a set flag is what the call reads when the flag
    // writes, so its bytes come from the input.
    bool has_set = false;
    for (const Argument& a : args) has_set |= a.role == Role::set || a.role == Role::gset;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].role == Role::array) args[i].from_input = has_set;
        if (counts[i].empty()) continue;
        // Only earlier arguments qualify, because decode fills the places in order and reads the
        // counting place when it reaches the array.
        for (std::size_t j = 0; j < i; ++j) {
            if (args[j].name == counts[i] && !args[j].real && args[j].role == Role::other) {
                args[i].counted_by = static_cast<int>(j);
            }
        }
        if (args[i].counted_by < 0) bad_row(key, "an array counted by no earlier argument");
    }
    return args;
}

struct TableRow {
    int ordinal;
    const char* key;
    const char* arguments;
    void (*call)(const Place*, Result&);
};

// Bound through the C name with the row's own type, which picks the one
// function of a name a C++ host sees overloaded.
#define D5813_FUZZ_ROW(ordinal, key, export_name, c_name, function, family, result, params, named, \
                       forward, arguments, bytes)                                                  \
    {ordinal, #key, arguments, &invoke<static_cast<result(D5813_CALL*) params>(&c_name)>},
constexpr TableRow kTable[] = {D5813_EXPORTS(D5813_FUZZ_ROW)};
#undef D5813_FUZZ_ROW

struct FieldColumn {
    const char* key;
    std::size_t offset;
    int width;
    bool linked;
};

#define D5813_FUZZ_FIELD(key, field, offset, bytes, linked) {#key, offset, bytes, linked != 0},
constexpr FieldColumn kFields[] = {D5813_FIELD_ACCESSORS(D5813_FUZZ_FIELD)};
#undef D5813_FUZZ_FIELD

// Joins each table row with its parsed arguments, the field row of the same key, if there is one,
// and its hint. The hint's field model is applied last and replaces the one from the table, which
// has a bias of 0.
std::vector<Export> build_exports() {
    std::vector<Export> out;
    for (const TableRow& row : kTable) {
        Export ex{row.ordinal, row.key, row.arguments, row.call, {}, {}, find_hint(row.key)};
        ex.args = parse_arguments(row.key, row.arguments);
        for (const FieldColumn& f : kFields) {
            if (std::strcmp(f.key, row.key) == 0) ex.field = {true, f.offset, f.width, f.linked, 0};
        }
        if (ex.hint && ex.hint->field.present) ex.field = ex.hint->field;
        if (ex.field.present) {
            // A Call with empty places, made only to use find. expect_field indexes the arguments
            // with find's results without a final test for -1, so the roles it needs have to be
            // proved present here.
            Call probe{ex, {}, {}, {}};
            if (probe.find(Role::slot) < 0 || probe.find(Role::value) < 0 ||
                (probe.find(Role::set) < 0 && probe.find(Role::gset) < 0)) {
                bad_row(row.key, "a field accessor without slot, value and set flag");
            }
        }
        out.push_back(std::move(ex));
    }
    // A hint whose export left the table would go unnoticed.
    std::size_t hinted = 0;
    for (const Export& ex : out) hinted += ex.hint != nullptr;
    if (hinted != hint_count()) fail("a hint names no export of the table");
    return out;
}

// --- Decoding ---------------------------------------------------------------------

void* caller_array(Call& call, Input& in, const Argument& a, uint8_t selector, std::size_t n) {
    // The selector byte picks both the pointer and its contents: 0 gives null, and any other value
    // fills the block, except that a cell starts zeroed. A length of 0 still gives a non-null
    // pointer. The block belongs to call.owned, so it outlives the export and a hint's after step
    // can still examine it.
    if (selector == 0) return nullptr;
    const std::size_t bytes = n * a.element;
    call.owned.emplace_back(new unsigned char[bytes]);
    unsigned char* p = call.owned.back().get();
    if (bytes) std::memset(p, a.role == Role::cell ? 0 : selector, bytes);
    if (a.from_input) in.bytes(p, bytes);
    return p;
}

void decode(Input& in, Call& call) {
    const bool own_arrays = call.ex.hint && call.ex.hint->run;
    for (std::size_t i = 0; i < call.ex.args.size(); ++i) {
        const Argument& a = call.ex.args[i];
        Place& p = call.arg[i];
        switch (a.role) {
            case Role::record: p.p = host().record_choice(p.selector = in.u8()); break;
            case Role::address: p.p = host().array_choice(p.selector = in.u8()); break;
            case Role::capa: p.p = (p.selector = in.u8()) % 2 ? host().capa() : nullptr; break;
            case Role::cell:
            case Role::array: {
                p.selector = in.u8();
                if (own_arrays) break;
                int64_t n = a.fixed;
                // A negative count gives an empty block, while the export still receives the
                // negative number. With a count of 40001 no block is made and p.p is not set.
                if (a.counted_by >= 0) n = std::max(call.arg[a.counted_by].i, 0);
                if (n <= kMaxElements) {
                    p.p = caller_array(call, in, a, p.selector, static_cast<std::size_t>(n));
                }
                break;
            }
            default:
                if (a.real) {
                    p.d = in.f64();
                } else {
                    p.i = in.i32();
                }
        }
    }
}

// --- What an accessor of one record field may write and must return ----------------

bool writes(const Call& call, int flag) {
    // Only the low 16 bits of the flag count, so 65536 is a read. A flag of 2 writes for Role::set
    // but reads for Role::gset.
    const int16_t f = low16(call.arg[flag].i);
    return call.ex.args[flag].role == Role::gset ? f == 1 : f != 0;
}

// A read returns the field (its stored form less the bias); a write stores
// the value (into every registered record when the field is linked and the
// addressed record's linked_cond is 1) and returns the slot argument in the
// field's width.
int64_t expect_field(const Call& call) {
    // Has to run before the export, since a read's expected result and linked_cond come from the
    // record as it stands then.
    const FieldModel& f = call.ex.field;
    int flag = call.find(Role::set);
    if (flag < 0) flag = call.find(Role::gset);
    const int32_t slot = call.arg[call.find(Role::slot)].i;
    const int32_t value = call.arg[call.find(Role::value)].i;
    const std::byte* record = host().slot_record(slot);
    if (!record) return 0;
    if (!writes(call, flag)) {
        if (f.width == 4) return read_at<int32_t>(record, f.offset);
        const int16_t stored = read_at<int16_t>(record, f.offset);
        // A stored 0 reads as 0 and not as minus the bias: with a bias of 100, a stored 250 reads
        // as 150 and a stored 0 as 0.
        return f.bias == 0 || stored == 0 ? stored : low16(stored - f.bias);
    }
    const bool broadcast =
        f.linked && read_at<int16_t>(record, offsetof(d5813_trace_record, linked_cond)) == 1;
    // A 2-byte field keeps the low half of the value: 65537 with a bias of 0 is stored as 1.
    // expect_bytes gets the address of this int32_t with the field's width, so the low bytes have
    // to come first in memory.
    const int32_t stored = f.width == 2 ? low16(low16(value) + f.bias) : value;
    for (int s = 0; s < kSlots; ++s) {
        const std::byte* target = broadcast ? host().registered(s).record : record;
        if (target) host().expect_bytes(target, f.offset, &stored, f.width);
        if (!broadcast) break;
    }
    // The slot comes back in the field's width: 65538 returns 2 from a 2-byte field and 65538 from
    // a 4-byte one.
    if (f.width == 2) return low16(slot);
    return slot;
}

}  // namespace

int Call::find(Role role) const {
    for (std::size_t i = 0; i < ex.args.size(); ++i) {
        if (ex.args[i].role == role) return static_cast<int>(i);
    }
    return -1;
}

void Call::invoke() { ex.call(arg, result); }

const std::vector<Export>& exports() {
    // Built on the first call and kept until the program ends; a bad table row stops the program
    // at that point.
    static const std::vector<Export> table = build_exports();
    return table;
}

bool call_export(Input& in, const Export& ex) {
    Call call{ex, {}, {}, {}};
    decode(in, call);
    const Hint* hint = ex.hint;
    // Taken before the hint's before step and the call, while the record still holds its old
    // contents; a before step that changed the field would make this expectation stale.
    const int64_t want = ex.field.present ? expect_field(call) : 0;
    if (hint && hint->before) hint->before(call);
    if (hint && hint->run) {
        // This replaces the plain invoke, so for a field accessor run has to leave call.result
        // filled for the check below.
        hint->run(call);
    } else {
        call.invoke();
    }
    if (ex.field.present) check(call.result.i == want, "field accessor result");
    if (hint && hint->after) hint->after(call);
    sink_int(call.result.i);
    sink_real(call.result.d);
    sink_ptr(call.result.p);
    return hint && hint->writes_tables;
}

}  // namespace d5813_fuzz
