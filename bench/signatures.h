// The type of every export as a host binds it, from the export table: each
// benchmark case names its export's signature, never types it out.
#pragma once

#include "d5813/export_table.h"
#include "world.h"

namespace d5813_bench::sig {

#define D5813_BENCH_SIGNATURE(ordinal, key, export_name, c_name, function, family, result, params, \
                              named, forward, arguments, bytes)                                    \
    using key = result(D5813_BENCH_CALL*) params;
D5813_EXPORTS(D5813_BENCH_SIGNATURE)
#undef D5813_BENCH_SIGNATURE

}  // namespace d5813_bench::sig

namespace d5813_bench {

// The result and argument types of a signature.
template <typename F>
struct Unpack;
template <typename R, typename... A>
struct Unpack<Fn<R, A...>> {
    template <template <typename, typename...> class Apply>
    using With = Apply<R, A...>;
};

}  // namespace d5813_bench
