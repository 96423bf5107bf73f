#include "dispatch.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "d5813/export_arguments.h"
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

// --- The table's arguments ------------------------------------------------------

[[noreturn]] void bad_row(const char* key, const char* what) {
    std::fprintf(stderr, "fuzz_calls: export %s: %s\n", key, what);
    fail("the export table has a row the fuzzer cannot drive");
}

std::size_t element_size(d5813_args::Element e) {
    switch (e) {
        case d5813_args::Element::i16: return 2;
        case d5813_args::Element::i32: return 4;
        case d5813_args::Element::f64: return 8;
        case d5813_args::Element::ptr: return sizeof(void*);
        case d5813_args::Element::entry: return D5813_EVENT_ENTRY_SIZE;
        case d5813_args::Element::none: break;
    }
    return 1;
}

// The table's roles as the fuzzer drives them; a role not named here is a
// 32-bit place or a real of its own. The table has checked that a pointer
// has a pointer's role, a real is f64 and an array's count comes first.
Role role_of(d5813_args::Role r) {
    using R = d5813_args::Role;
    switch (r) {
        case R::slot: return Role::slot;
        case R::set: return Role::set;
        case R::gset: return Role::gset;
        case R::v16:
        case R::v32: return Role::value;
        case R::real: return Role::real;
        case R::record: return Role::record;
        case R::address: return Role::address;
        case R::capa: return Role::capa;
        case R::cell: return Role::cell;
        case R::array:
        case R::buffer: return Role::array;
        default: return Role::other;
    }
}

std::vector<Argument> arguments_of(const char* key, const d5813_args::Arguments& from,
                                   const d5813_args::Texts& texts) {
    if (from.size > static_cast<int>(kMaxArguments)) bad_row(key, "too many arguments");
    std::vector<Argument> args;
    // An array of a call with a set flag is what the call reads when the flag
    // writes, so its bytes come from the input.
    bool has_set = false;
    for (const d5813_args::Argument& t : from)
        has_set |= t.role == d5813_args::Role::set || t.role == d5813_args::Role::gset;
    for (int i = 0; i < from.size; ++i) {
        const d5813_args::Argument& t = from[i];
        Argument a;
        a.name = texts[i].name;
        a.real = t.type == d5813_args::Type::f64;
        a.role = role_of(t.role);
        if (a.role == Role::cell) {
            a.element = sizeof(void*);
            a.fixed = 1;
        } else if (a.role == Role::array) {
            a.element = element_size(t.element);
            a.fixed = t.fixed;
            a.counted_by = t.count_argument;
            a.from_input = has_set;
        }
        args.push_back(std::move(a));
    }
    return args;
}

struct TableRow {
    int ordinal;
    const char* key;
    d5813_args::Arguments arguments;
    d5813_args::Texts texts;
    void (*call)(const Place*, Result&);
};

// Bound through the C name with the row's own type, which picks the one
// function of a name a C++ host sees overloaded.
#define D5813_FUZZ_ROW(ordinal, key, export_name, c_name, function, family, result, params, named, \
                       forward, arguments, bytes)                                                  \
    {ordinal, #key, d5813_args::of_##key, d5813_args::texts_of_##key,                              \
     &invoke<static_cast<result(D5813_CALL*) params>(&c_name)>},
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

std::vector<Export> build_exports() {
    std::vector<Export> out;
    for (const TableRow& row : kTable) {
        Export ex{row.ordinal, row.key, row.call, {}, {}, find_hint(row.key)};
        ex.args = arguments_of(row.key, row.arguments, row.texts);
        for (const FieldColumn& f : kFields) {
            if (std::strcmp(f.key, row.key) == 0) ex.field = {true, f.offset, f.width, f.linked, 0};
        }
        if (ex.hint && ex.hint->field.present) ex.field = ex.hint->field;
        if (ex.field.present) {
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
