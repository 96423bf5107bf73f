/*
 * Builds the list of benchmark cases, each pairing a library export with the reference export of
 * the same name. A case carries three timed loops (library, reference, empty call) and a check
 * that runs a list of inputs on both sides and compares results. The path is from call<F>, which
 * unpacks the signature, to typed_call, which makes the loops and the check; the check turns what
 * each side produced into a string and reports the first differing byte. State in the World is
 * shared by the cases and carries over from one input to the next, so the order of inputs matters
 * and a case with a setup needs it run first.
 */
#include "cases.h"

#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "mix_tables.h"
#include "signatures.h"

namespace d5813_bench {
namespace {

// A distinct non-null marker for slot i. outputs() takes an entry that still equals its own marker
// as not written, so a marker that turns up in another slot does count as a change.
void* sentinel(std::size_t i) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0x5a5a0000u + i));
}

// n counts elements, not bytes. The comparison that follows is bitwise, so 0.0 and -0.0 differ,
// and so do two NaNs with different payloads.
template <typename T>
void add_bytes(std::string& d, const T* p, std::size_t n) {
    d.append(reinterpret_cast<const char*>(p), n * sizeof(T));
}

// Everything a call can have produced on one side, in terms that compare
// across sides: addresses as places, the rest as bytes.
void outputs(Side& s, std::string& d) {
    Outputs& o = s.out();
    for (std::size_t i = 0; i < o.entries.size(); ++i) {
        // The slot number is part of the text, so the right address in the wrong slot still shows
        // as a difference.
        if (o.entries[i] != sentinel(i)) d += std::to_string(i) + ":" + s.where(o.entries[i]) + ";";
    }
    // The arrays go in whole rather than up to the count a call asked for, so a write beyond that
    // count but inside the buffer is compared too.
    add_bytes(d, o.copies.data(), o.copies.size());
    add_bytes(d, o.numbers.data(), o.numbers.size());
    add_bytes(d, o.wavelens.data(), o.wavelens.size());
    add_bytes(d, o.ints, 17);
    add_bytes(d, o.reals, 4);
    add_bytes(d, o.graph, D5813_GRAPH_POINTS);
    // sizeof serves as an element count here, which holds as long as block is an array of one-byte
    // elements.
    add_bytes(d, o.block, sizeof o.block);
    add_bytes(d, &o.a, 1);
    add_bytes(d, &o.b, 1);
    s.state(d);
}

// Renders a return value for comparison. The two sides return different addresses for the same
// thing, so a pointer goes through where(), while other types are compared as raw bytes. The bar
// closes the value off from the output bytes appended after it.
template <typename T>
std::string value(Side& s, T v) {
    if constexpr (std::is_pointer_v<T>) {
        return s.where(v) + "|";
    } else {
        std::string d;
        add_bytes(d, &v, 1);
        return d + "|";
    }
}

// An empty result means equal. Otherwise the offset is that of the first mismatch, or the length
// of the shorter string if it is a prefix of the other: "ab" against "abc" gives 2.
std::string difference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "results differ from byte " + std::to_string(i);
}

// Builds the arguments for the side it is given, because pointer arguments must lead into that
// side's own buffers.
template <typename... A>
using Input = std::function<std::tuple<A...>(Side&)>;

// The timed loop: one copy per signature, shared by the library, the
// reference and the empty call, so that only the callee differs between them
// (not the placement of the loop that calls it).
template <typename R, typename... A>
[[gnu::noinline]] void repeat(Fn<R, A...> f, const std::tuple<A...>& args, int64_t n) {
    // The callee's return value is dropped, and n of zero or less makes no call at all.
    for (int64_t i = 0; i < n; ++i) std::apply(f, args);
}

// The first input is the one timed; every input is checked, in order, on
// both sides from the same state.
template <typename R, typename... A>
Case typed_call(
    World& w, std::string family, std::string name, const char* c_name, const char* empty,
    std::vector<Input<A...>> inputs, std::function<void()> setup = [] {}) {
    const Fn<R, A...> lf = w.lib.fn<R, A...>(c_name);
    const Fn<R, A...> rf = w.ref.fn<R, A...>(c_name);
    // The stub is looked up by a text code such as "p_i" and cast to this signature. The compiler
    // cannot compare the two, so the code passed in must match R and A by hand.
    const auto ef = reinterpret_cast<Fn<R, A...>>(w.ref.empty_address(empty));
    Case c;
    c.family = std::move(family);
    c.name = std::move(name);
    c.setup = std::move(setup);
    // The timed arguments are built once, here, so inputs must not be empty, and pointers in them
    // must stay valid for as long as the Case is used. The empty call reuses the library's
    // arguments.
    const std::tuple<A...> lt = inputs[0](w.lib), rt = inputs[0](w.ref);
    c.lib = [lf, lt](int64_t n) { repeat(lf, lt, n); };
    c.ref = [rf, rt](int64_t n) { repeat(rf, rt, n); };
    c.empty = [ef, lt](int64_t n) { repeat(ef, lt, n); };
    // Holds the World by reference, so it must outlive the Case; the inputs are copied. The check
    // does not run setup, which is left to the user of the Case.
    c.check = [&w, lf, rf, inputs]() -> std::string {
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            // Both sides' buffers are refilled before each input, so output left by the previous
            // call cannot pass for output of this one. Nothing here resets the rest of the state,
            // which is why lists can test a call after earlier ones have changed something.
            w.lib.out().scribble();
            w.ref.out().scribble();
            // Kept from call to call: megabytes each, never given back.
            static std::string dl, dr;
            // clear() keeps the capacity. The strings are static, so two checks of the same
            // signature must not run at the same time.
            dl.clear();
            dr.clear();
            if constexpr (std::is_void_v<R>) {
                std::apply(lf, inputs[k](w.lib));
                std::apply(rf, inputs[k](w.ref));
            } else {
                dl += value(w.lib, std::apply(lf, inputs[k](w.lib)));
                dr += value(w.ref, std::apply(rf, inputs[k](w.ref)));
            }
            outputs(w.lib, dl);
            outputs(w.ref, dr);
            const std::string d = difference(dl, dr);
            // Stops at the first input that differs; the later ones are not run, and the state
            // stays as this input left it.
            if (!d.empty()) return "input " + std::to_string(k) + ": " + d;
        }
        return "";
    };
    return c;
}

// A case of one export, with the export table's signature F.
template <typename R, typename... A>
struct Caller {
    // Exists because F is a single type: Unpack hands its return and argument types to this
    // template as a pack, which lets make() name typed_call<R, A...> outright.
    static Case make(World& w, std::string family, std::string name, const char* c_name,
                     const char* empty, std::vector<Input<A...>> inputs,
                     std::function<void()> setup) {
        return typed_call<R, A...>(w, std::move(family), std::move(name), c_name, empty,
                                   std::move(inputs), std::move(setup));
    }
    using Inputs = std::vector<Input<A...>>;
};
template <typename F>
using CallerOf = typename Unpack<F>::template With<Caller>;

template <typename F>
Case call(
    World& w, std::string family, std::string name, const char* c_name, const char* empty,
    typename CallerOf<F>::Inputs inputs, std::function<void()> setup = [] {}) {
    // F cannot be deduced from the arguments, so callers name it. It also fixes the tuple type of
    // the inputs, so a list of the wrong shape fails to compile.
    return CallerOf<F>::make(w, std::move(family), std::move(name), c_name, empty,
                             std::move(inputs), std::move(setup));
}

// Inputs that do not depend on the side.
template <typename... A>
std::vector<Input<A...>> values(std::vector<std::tuple<A...>> list) {
    std::vector<Input<A...>> in;
    // Each closure keeps its own copy of the tuple, since list is gone once this function returns.
    for (const auto& t : list) in.push_back([t](Side&) { return t; });
    return in;
}

using I3 = std::tuple<int32_t, int32_t, int32_t>;

// The same case timed with MXCSR as Delphi leaves it ($1900: invalid,
// zero-divide and overflow unmasked), the benchmark's own afterwards. The
// timed loop does no real arithmetic of its own.
Case under_delphi(Case c) {
    auto wrap = [](Body body) {
        // The switch happens once around the whole loop of n calls, not per call, so its cost is
        // spread over n.
        return [body](int64_t n) {
            // $1900 sets bits 8, 11 and 12, so denormal, underflow and precision exceptions stay
            // masked.
            uint32_t own, host = 0x1900;
            asm volatile("stmxcsr %0" : "=m"(own));
            // The memory clobber keeps the compiler from moving memory accesses across the switch.
            asm volatile("ldmxcsr %0" : : "m"(host) : "memory");
            body(n);
            // Loading the saved word also drops exception flags that the calls raised in between.
            asm volatile("ldmxcsr %0" : : "m"(own) : "memory");
        };
    };
    c.lib = wrap(c.lib);
    c.ref = wrap(c.ref);
    // The empty call is wrapped as well, so the cost of the switch cancels when it is subtracted.
    // The check is left unwrapped and runs under the benchmark's own MXCSR.
    c.empty = wrap(c.empty);
    return c;
}

void records_and_accessors(World& w, std::vector<Case>& cs) {
    // 65538 is 65536 + 2 and -65536 has a low word of 0, so these show whether both sides use the
    // same width of the slot argument: 16 bits would give slots 2 and 0. Lists further down use
    // such values for the same purpose.
    const std::vector<std::tuple<int32_t>> slots = {{2}, {0}, {3}, {4}, {-1}, {65538}, {-65536}};
    cs.push_back(
        call<sig::d_eventtbl>(w, "addresses", "d_eventtbl", "d_eventtbl", "p_i", values(slots)));
    cs.push_back(
        call<sig::d_logdata>(w, "addresses", "d_logdata", "d_logdata", "p_i", values(slots)));
    cs.push_back(call<sig::d_SetAddr5813>(
        w, "registration", "d_SetAddr5813", "d_SetAddr5813", "p_ippp",
        {[](Side& s) {
             // The pointers are the same in all three inputs and only the slot number changes: 3,
             // then 4, then 65539, whose low word is 3 again.
             return std::tuple{int32_t{3}, static_cast<void*>(s.rec(3)), s.log(3), s.lin(3)};
         },
         [](Side& s) {
             return std::tuple{int32_t{4}, static_cast<void*>(s.rec(3)), s.log(3), s.lin(3)};
         },
         [](Side& s) {
             return std::tuple{int32_t{65539}, static_cast<void*>(s.rec(3)), s.log(3), s.lin(3)};
         }}));

    // The last argument is 0, or 65536 with a low word of 0. The latter comes with the value 7, so
    // a side that tested all 32 bits and stored it would show up.
    const std::vector<I3> reads = {{1, 0, 0}, {1, 7, 65536}, {65537, 0, 0}, {5, 0, 0}, {-1, 0, 0}};
    // The flags 1, -1 and 2 test that non-zero values are treated alike on both sides. The first
    // write is repeated at the end, now on top of the state the others left.
    auto writes = [](int32_t value) {
        return std::vector<I3>{{1, value, 1}, {2, -7, -1}, {65538, 9, 2}, {4, 1, 1}, {1, value, 1}};
    };
    cs.push_back(call<sig::d2_sc_hscale>(w, "accessors", "d2_sc_hscale read", "d2_sc_hscale",
                                         "i_iii", values(reads)));
    cs.push_back(call<sig::d2_sc_hscale>(w, "accessors", "d2_sc_hscale write", "d2_sc_hscale",
                                         "i_iii", values(writes(1500))));
    cs.push_back(call<sig::d2_unittype>(w, "accessors", "d2_unittype read", "d2_unittype", "s_iii",
                                        values(reads)));
    // 70000 does not fit in 16 bits; its low word is 4464.
    cs.push_back(call<sig::d2_unittype>(
        w, "accessors", "d2_unittype write (16-bit)", "d2_unittype", "s_iii",
        values(std::vector<I3>{{1, 2, 1}, {2, 70000, 1}, {65537, -3, -7}, {9, 1, 1}, {1, 2, 1}})));
    cs.push_back(call<sig::d2_aut_eventsel>(w, "accessors", "d2_aut_eventsel read",
                                            "d2_aut_eventsel", "s_iii", values(reads)));
    // 65535 and -1 have the same low word, so the two inputs tell how each side narrows the value.
    cs.push_back(call<sig::d2_aut_eventsel>(
        w, "accessors", "d2_aut_eventsel write", "d2_aut_eventsel", "s_iii",
        values(std::vector<I3>{{1, 5, 1}, {2, 32767, 1}, {3, -1, 1}, {0, 65535, 1}, {1, 5, 1}})));
    cs.push_back(call<sig::d2_autodata>(
        w, "accessors", "d2_autodata read (64 bytes)", "d2_autodata", "s_ipi",
        {[](Side& s) {
             return std::tuple{int32_t{2}, static_cast<void*>(s.out().block), int32_t{0}};
         },
         [](Side& s) {
             // The block holds what scribble() left in it, so the two sides compare equal only if
             // both are filled alike.
             return std::tuple{int32_t{1}, static_cast<void*>(s.out().block), int32_t{1}};
         },
         [](Side&) {
             return std::tuple{int32_t{1}, static_cast<void*>(nullptr), int32_t{0}};
         },
         [](Side& s) {
             return std::tuple{int32_t{7}, static_cast<void*>(s.out().block), int32_t{0}};
         }}));

    // Slots 0..2 are linked, slot 3 is not: a write through slot 0 reaches
    // all four records.
    cs.push_back(call<sig::d2_mn_smpres>(w, "accessors", "d2_mn_smpres read", "d2_mn_smpres",
                                         "i_iii", values(reads)));
    // The writes of 900 and 1200 come between two identical writes of 2500 through slot 0, so the
    // last one starts from records that the others may have set apart.
    cs.push_back(call<sig::d2_mn_smpres>(
        w, "linked broadcast", "d2_mn_smpres broadcast write", "d2_mn_smpres", "i_iii",
        values(std::vector<I3>{
            {0, 2500, 1}, {3, 900, 1}, {65537, 1200, 5}, {6, 1, 1}, {0, 2500, 1}})));

    const std::vector<std::tuple<int32_t, int32_t>> common_reads = {{0, 0}, {5, 65536}};
    cs.push_back(call<sig::d2_dw_current>(w, "common accessors", "d2_dw_current read",
                                          "d2_dw_current", "s_ii", values(common_reads)));
    cs.push_back(call<sig::d2_dw_current>(
        w, "common accessors", "d2_dw_current write", "d2_dw_current", "s_ii",
        values(std::vector<std::tuple<int32_t, int32_t>>{{0, 1}, {2, -1}, {65536, 3}, {0, 1}})));
    cs.push_back(call<sig::d2_tunit>(w, "common accessors", "d2_tunit read", "d2_tunit", "s_ii",
                                     values(common_reads)));
}

void distance_and_ranges(World& w, std::vector<Case>& cs) {
    using T2 = std::tuple<int32_t, int32_t>;
    using T3 = std::tuple<int32_t, int32_t, int32_t>;
    cs.push_back(call<sig::d_disior>(
        w, "distance", "d_disior", "d_disior", "d_ii",
        values(std::vector<T2>{{2, 123456}, {0, -5}, {1, 0}, {3, INT32_MAX}, {4, 1}, {65538, 7}})));
    std::vector<T3> units;
    // The first unit, 0, is the one timed in the "km" case.
    for (int32_t u : {0, 1, 2, 3, 4, 5, -1, 65536, 100}) units.push_back({2, 123456, u});
    cs.push_back(call<sig::d_distiorap>(w, "distance", "d_distiorap km", "d_distiorap", "d_iii",
                                        values(units)));
    // Brings unit 4 to the front, so the "mile" case times that unit while checking the same set.
    std::swap(units[0], units[4]);
    cs.push_back(call<sig::d_distiorap>(w, "distance", "d_distiorap mile", "d_distiorap", "d_iii",
                                        values(units)));

    std::vector<Input<int32_t, int32_t*>> ranges;
    // The neighbours 100000 and 100001, and 40000000 and 40000001, would expose a limit that is
    // off by one on one side.
    for (int32_t r : {500000, 0, -5, 100000, 100001, 40000000, 40000001, INT32_MIN}) {
        ranges.push_back([r](Side& s) { return std::tuple{r, s.out().ints}; });
    }
    ranges.push_back([](Side&) { return std::tuple{int32_t{1}, static_cast<int32_t*>(nullptr)}; });
    cs.push_back(call<sig::d2_distrange>(w, "ranges and sampling", "d2_distrange", "d2_distrange",
                                         "s_ip", ranges));

    std::vector<Input<int32_t, int32_t, int32_t*>> bun;
    // 250001 by 10000 and 40000001 by 100 each leave a remainder of 1, so a different rounding of
    // a quotient would show; 500000 comes with a negative second value.
    const int32_t pairs[][2] = {{500000, 50000},     {1000000, 10000}, {100000, 25000},
                                {40000001, 100},     {500000, -1},     {250001, 10000},
                                {40000000, 4000000}, {100000, 100}};
    for (const auto& p : pairs) {
        // Capturing p by value copies both numbers, so the closure does not refer to pairs after
        // this function has returned.
        bun.push_back([p](Side& s) { return std::tuple{p[0], p[1], s.out().ints}; });
    }
    bun.push_back([](Side&) {
        return std::tuple{int32_t{500000}, int32_t{50000}, static_cast<int32_t*>(nullptr)};
    });
    cs.push_back(
        call<sig::d2_distbun>(w, "ranges and sampling", "d2_distbun", "d2_distbun", "s_iip", bun));

    cs.push_back(call<sig::d_dis_no>(
        w, "capability", "d_dis_no", "d_dis_no", "s_i",
        values(std::vector<std::tuple<int32_t>>{{5000000}, {100000}, {40000000}, {7}})));
    cs.push_back(call<sig::d_pul_no>(
        w, "capability", "d_pul_no", "d_pul_no", "s_i",
        values(std::vector<std::tuple<int32_t>>{{300}, {3}, {10000}, {-3}, {0}})));
}

void mix_and_search(World& w, std::vector<Case>& cs) {
    const std::vector<std::tuple<int32_t>> index = {{1234}, {0}, {32767}, {-1}, {65541}};
    cs.push_back(call<sig::d2_Mixeventnum>(w, "mix table", "d2_Mixeventnum", "d2_Mixeventnum",
                                           "s_v", {[](Side&) { return std::tuple<>{}; }}));
    cs.push_back(
        call<sig::d_mixmixno>(w, "mix table", "d_mixmixno", "d_mixmixno", "s_i", values(index)));
    cs.push_back(call<sig::d_Deventtbl>(w, "mix table", "d_Deventtbl address", "d_Deventtbl", "p_i",
                                        values(index)));
    // 203 and 204 are neighbours around a possible limit, and 65636 is 65536 + 100, the low word
    // of the timed index.
    cs.push_back(call<sig::d_autowork>(
        w, "search work", "d_autowork address", "d_autowork", "p_i",
        values(std::vector<std::tuple<int32_t>>{{100}, {0}, {203}, {204}, {-1}, {65636}})));
    cs.push_back(call<sig::d_SearworkCopy5813>(w, "search work", "d_SearworkCopy5813 (1032 bytes)",
                                               "d_SearworkCopy5813", "i_ii",
                                               values(std::vector<std::tuple<int32_t, int32_t>>{
                                                   {1, 0}, {0, 0}, {204, 0}, {5, 65537}, {1, 0}})));
}

void wavegraph(World& w, std::vector<Case>& cs) {
    using T2 = std::tuple<int32_t, int32_t>;
    // Named after the timed input (0, 0). The inputs between pass a non-zero second argument, and
    // the closing (0, 0) repeats the first call on the state they leave.
    cs.push_back(call<sig::dg_cdSelectGraph>(
        w, "graph state", "dg_cdSelectGraph read", "dg_cdSelectGraph", "s_ii",
        values(std::vector<T2>{{0, 0}, {5, 2}, {5, -1}, {70000, 1}, {3, 65537}, {0, 0}})));
    cs.push_back(call<sig::dg_cdCursolPositionW>(
        w, "graph state", "dg_cdCursolPositionW write", "dg_cdCursolPositionW", "d_di",
        values(std::vector<std::tuple<double, int32_t>>{{1550.4, 1}, {3.0, 2}, {1550.4, 65537}})));
    cs.push_back(call<sig::dg_cdCursolPositionP>(
        w, "graph state", "dg_cdCursolPositionP read", "dg_cdCursolPositionP", "s_ii",
        values(std::vector<T2>{{0, 0}, {7, 1}, {0, 0}, {313, 1}, {0, 0}})));
    // The input with 1 comes last because that is the value max_min() below uses to set the range;
    // here it passes in whatever scribble() left in a and b.
    cs.push_back(call<sig::dg_cdMaxMin>(
        w, "graph state", "dg_cdMaxMin read", "dg_cdMaxMin", "v_ppi",
        {[](Side& s) {
             return std::tuple{&s.out().a, &s.out().b, int32_t{0}};
         },
         [](Side& s) {
             return std::tuple{static_cast<double*>(nullptr), &s.out().b, int32_t{2}};
         },
         [](Side& s) {
             return std::tuple{&s.out().a, &s.out().b, int32_t{1}};
         }}));
    cs.push_back(call<sig::dg_cdGetGraphData>(
        w, "graph state", "dg_cdGetGraphData (451 doubles)", "dg_cdGetGraphData", "s_p",
        {[](Side& s) { return std::tuple{s.out().graph}; },
         [](Side&) { return std::tuple{static_cast<double*>(nullptr)}; }}));
    // NaN and the two values of 1e300 magnitude have no 32-bit integer equivalent, so both sides
    // must also agree on what such a conversion gives.
    cs.push_back(call<sig::dg_WavelenToPosition>(
        w, "graph state", "dg_WavelenToPosition", "dg_WavelenToPosition", "i_d",
        values(std::vector<std::tuple<double>>{{1550.0},
                                               {1299.0},
                                               {1299.5},
                                               {1661.0},
                                               {NAN},
                                               {1e300},
                                               {-1e300},
                                               {1717986918.0 + 1300}})));
    cs.push_back(call<sig::dg_PositionToWavelen>(
        w, "graph state", "dg_PositionToWavelen", "dg_PositionToWavelen", "d_i",
        values(std::vector<std::tuple<int32_t>>{{313}, {0}, {450}, {-1}, {65537}, {32767}})));

    // The guard alone: the same two calls net of the same work done with no
    // guard, against the cheapest correct guard; then under Delphi's MXCSR,
    // where both must switch and restore.
    cs.push_back(call<sig::dg_PositionToWavelen>(
        w, "environment guard", "guard alone: dg_PositionToWavelen net of it unguarded",
        "dg_PositionToWavelen", "unguarded_dg_PositionToWavelen",
        values(std::vector<std::tuple<int32_t>>{{313}, {-1}})));
    cs.push_back(call<sig::dg_WavelenToPosition>(
        w, "environment guard", "guard alone: dg_WavelenToPosition net of it unguarded",
        "dg_WavelenToPosition", "unguarded_dg_WavelenToPosition",
        values(std::vector<std::tuple<double>>{{1550.0}, {NAN}})));
    // The argument is copied before push_back can move the vector's storage, so reading cs.back()
    // here is sound. Family, setup and check carry over; only the loops and, below, the name
    // change.
    cs.push_back(under_delphi(cs.back()));
    cs.back().name = "guard alone under Delphi's MXCSR $1900: dg_WavelenToPosition";

    // The graph scale over a spread of data ranges, set on both sides.
    Case scale = call<sig::dg_cdCalcGraphScale>(
        w, "graph scale", "dg_cdCalcGraphScale", "dg_cdCalcGraphScale", "v_pp",
        {[](Side& s) {
             return std::tuple{&s.out().a, &s.out().b};
         },
         [](Side& s) {
             return std::tuple{static_cast<double*>(nullptr), &s.out().b};
         }});
    // Passes the addresses of its own parameters, so a callee that writes through them does not
    // touch the caller's numbers. Both sides must get the same range, or the checks would compare
    // different states.
    auto max_min = [&w](double max, double min) {
        w.lib.fn<void, double*, double*, int32_t>("dg_cdMaxMin")(&max, &min, 1);
        w.ref.fn<void, double*, double*, int32_t>("dg_cdMaxMin")(&max, &min, 1);
    };
    // Replaces the empty default setup, so the timed loop runs on a known range whatever earlier
    // cases left behind.
    scale.setup = [max_min] { max_min(18.5, -2.1); };
    // Taken before scale.check is replaced: the new check calls this copy, which runs both pointer
    // inputs for one range.
    auto one_range = scale.check;
    scale.check = [max_min, one_range]() -> std::string {
        // Besides ordinary ranges there are a zero span (7, 7), a maximum below the minimum (3,
        // 25), NaN on either side, a span that overflows to infinity (1e308, -1e308) and the
        // smallest subnormal, 5e-324.
        const double fixed[][2] = {{25, 3},         {0.7, 0.5},    {7, 7},       {40, 10},
                                   {64, 6},         {5000, 200},   {-1, -20},    {9.7, 4.9},
                                   {1.0, 0.5},      {NAN, 3},      {3, NAN},     {INFINITY, 0},
                                   {1e308, -1e308}, {3, 25},       {21, -3.5},   {5e-324, 0},
                                   {1e-300, 0},     {1e22 * 5, 0}, {1e23 * 5, 0}};
        for (const auto& f : fixed) {
            max_min(f[0], f[1]);
            const std::string d = one_range();
            // std::to_string prints six decimals, so a tiny range such as 5e-324 appears as
            // 0.000000 in the message.
            if (!d.empty())
                return "range " + std::to_string(f[0]) + " / " + std::to_string(f[1]) + ": " + d;
        }
        // The fixed seed makes a reported range number repeatable. Which of the two draws inside
        // one ldexp call comes first is up to the compiler, so repeat it with the same build.
        Lcg rng{5813};
        for (int i = 0; i < 200; ++i) {
            const double m = std::ldexp(static_cast<double>(rng.next()),
                                        static_cast<int>(rng.next() % 2000) - 1030);
            // The minimum gets a random sign and the pair is not sorted, so a minimum above the
            // maximum can occur and must give the same result on both sides.
            const double n = (rng.next() % 2 ? -1.0 : 1.0) *
                             std::ldexp(static_cast<double>(rng.next()),
                                        static_cast<int>(rng.next() % 2000) - 1030);
            max_min(m, n);
            const std::string d = one_range();
            if (!d.empty()) return "random range " + std::to_string(i) + ": " + d;
        }
        // Puts the timed range back, since the ranges above stay set on both sides, and checks it
        // once more after them. A failure returns earlier and leaves its own range in place.
        max_min(18.5, -2.1);
        return one_range();
    };
    cs.push_back(std::move(scale));

    cs.push_back(call<sig::dg_saGetSpectralAtt>(
        w, "spectral attenuation", "dg_saGetSpectralAtt", "dg_saGetSpectralAtt", "v_p",
        {[](Side& s) { return std::tuple{s.out().reals}; },
         [](Side&) { return std::tuple{static_cast<double*>(nullptr)}; }}));
}

using Extract = std::tuple<int32_t, int32_t, int32_t, void**, int16_t*, int32_t*>;
using Extract2 = std::tuple<int32_t, int32_t, int32_t, void*, int16_t*, int32_t*>;

// The timed (mode, start, count) first, then the awkward ones.
std::vector<std::array<int32_t, 3>> extract_inputs(int32_t mode, int32_t count) {
    // The rows test the ends of the table: -2 with 5 starts before it, 160 + 10 runs past 166
    // entries, 32760 + 20 runs past 32767, and INT32_MAX + 3 does not fit in 32 bits. extracts()
    // picks rows 1 and 3 by position for special treatment, so new rows belong after those.
    return {{mode, 0, count},       {mode, 0, 1},      {mode, 3, count},     {mode, -2, 5},
            {mode, 160, 10},        {mode, 0, 0},      {mode, 0, -4},        {mode, INT32_MAX, 3},
            {mode, INT32_MIN, 200}, {mode, 32760, 20}, {mode, 0, INT32_MAX}, {mode, 0, count}};
}

void extracts(World& w, std::vector<Case>& cs) {
    const std::vector<d5813_mix_entry> realistic = realistic_table(1.0, 3);
    const std::vector<d5813_mix_entry> one_trace = current_trace_table(3);
    const std::vector<d5813_mix_entry> random = random_table(kMixMax, 1.0, 1);
    auto use = [&w](const std::vector<d5813_mix_entry>& rows) {
        // Copies the rows into the setup, because the tables are locals of extracts() and the
        // setup runs after it has returned. Cases share each side's mix table, so this must run
        // before a case is timed or checked.
        return [&w, rows] {
            w.lib.set_mix(rows);
            w.ref.set_mix(rows);
        };
    };
    struct Shape {
        const char* mode_name;
        int32_t mode;
        int32_t count;
        const char* table;
        const std::vector<d5813_mix_entry>* rows;
    };
    // The pointers lead to the local tables above and are used only while this function runs;
    // use() copies what they point to.
    const Shape shapes[] = {
        {"trace", 0, 10, "", &realistic},
        {"trace", 0, 166, "", &realistic},
        {"mixed", 1, 10, "", &realistic},
        {"mixed", 1, 166, "", &realistic},
        {"mixed", 1, kMixMax, "", &random},
        {"trace-mix", 2, 166, ", 166-entry table", &one_trace},
        {"trace-mix", 2, 10, ", 664-entry table", &realistic},
        {"trace-mix", 2, 166, ", 664-entry table", &realistic},
        {"trace-mix", 2, 166, ", 32767-entry table", &random},
    };
    for (const Shape& sh : shapes) {
        // Gives names such as " trace-mix 10 events, 664-entry table", appended to the export's
        // name. The table part is needed where mode and count alone would not tell two cases
        // apart.
        const std::string what = std::string(" ") + sh.mode_name + " " + std::to_string(sh.count) +
                                 (sh.mode == 1 ? " entries" : " events") + sh.table;
        std::vector<Input<int32_t, int32_t, int32_t, void**, int16_t*, int32_t*>> in1;
        std::vector<Input<int32_t, int32_t, int32_t, void*, int16_t*, int32_t*>> in2;
        int k = 0;
        for (const auto& a : extract_inputs(sh.mode, sh.count)) {
            const bool nulls = k == 1;  // one input with every array null
            // For mode 2 the row with start -2 is sent with mode 65536 instead, which is 0 in its
            // low 16 bits but not in 32.
            const bool mode_alias = k == 3 && sh.mode == 2;
            const int32_t mode = mode_alias ? 65536 : a[0];
            in1.push_back([a, mode, nulls](Side& s) {
                Outputs& o = s.out();
                return Extract{mode,
                               a[1],
                               a[2],
                               nulls ? nullptr : o.entries.data(),
                               nulls ? nullptr : o.numbers.data(),
                               nulls ? nullptr : o.wavelens.data()};
            });
            // The same arguments as above except for the fourth, which leads to the copies buffer.
            // outputs() therefore compares these results as bytes, where those of the other export
            // are compared as places.
            in2.push_back([a, mode, nulls](Side& s) {
                Outputs& o = s.out();
                return Extract2{mode,
                                a[1],
                                a[2],
                                nulls ? nullptr : static_cast<void*>(o.copies.data()),
                                nulls ? nullptr : o.numbers.data(),
                                nulls ? nullptr : o.wavelens.data()};
            });
            ++k;
        }
        cs.push_back(call<sig::dg_GetEventTable>(w, "event extracts", "dg_GetEventTable" + what,
                                                 "dg_GetEventTable", "i_iiippp", in1,
                                                 use(*sh.rows)));
        cs.push_back(call<sig::dg_GetEventTable2>(w, "event extracts", "dg_GetEventTable2" + what,
                                                  "dg_GetEventTable2", "i_iiippp", in2,
                                                  use(*sh.rows)));
    }
}

}  // namespace

// The order here is the order of the returned list. The cases keep references to w, so it must
// outlive them.
std::vector<Case> export_cases(World& w) {
    std::vector<Case> cs;
    records_and_accessors(w, cs);
    distance_and_ranges(w, cs);
    mix_and_search(w, cs);
    wavegraph(w, cs);
    extracts(w, cs);
    return cs;
}

}  // namespace d5813_bench
