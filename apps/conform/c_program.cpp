#include "c_program.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace d5813_conform {

// The export's parameter list as C declares it: "(int32_t, double*)".
std::string c_parameters(const Export& e) {
    std::string out;
    for (const std::string& t : e.param_types) out += (out.empty() ? "" : ", ") + t;
    return "(" + (out.empty() ? std::string("void") : out) + ")";
}

// The export as a C expression of its function type.
std::string callee(const Export& e) {
    return std::string("((") + e.result + " (CALL*)" + c_parameters(e) + ")fn(s, \"" +
           e.export_name + "\", \"" + e.c_name + "\"))";
}

std::string c_args(const Export& e, const Arg* args) {
    const std::vector<std::string>& types = e.param_types;
    std::string out;
    char text[128];
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const Arg& a = args[i];
        const char* type = types[i].c_str();
        if (i) out += ", ";
        if (e.params[i].is_real()) {
            std::snprintf(text, sizeof text, "dbl(0x%016" PRIx64 "ull)", a.v);
        } else if (!e.params[i].pointer()) {
            const auto v = static_cast<int32_t>(a.v);
            if (v == INT32_MIN)
                std::snprintf(text, sizeof text, "(int32_t)(-2147483647 - 1)");
            else
                std::snprintf(text, sizeof text, "(int32_t)%" PRId32, v);
        } else if (a.region == kNull) {
            std::snprintf(text, sizeof text, "(%s)0", type);
        } else if (a.region >= 0) {
            std::snprintf(text, sizeof text, "(%s)(void*)(s->base[%d] + %" PRIu64 ")", type,
                          a.region, a.v);
        } else {
            std::snprintf(text, sizeof text, "(%s)(uintptr_t)0x%" PRIx64, type, a.v);
        }
        out += text;
    }
    return out;
}

std::string c_call(const Export& e, const Arg* args) {
    return callee(e) + "(" + c_args(e, args) + ")";
}

std::string c_prelude() {
    return R"(#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#define CALL __stdcall
#else
#include <dlfcn.h>
#define CALL
#endif

typedef int32_t d5813_arg16;

)";
}

std::string c_binding() {
    return R"(static void* fn(Side* s, const char* export_name, const char* c_name) {
    void* p;
#if defined(_WIN64) /* x64 exports the plain C names */
    (void)export_name;
    p = (void*)GetProcAddress((HMODULE)s->lib, c_name);
#elif defined(_WIN32)
    (void)c_name;
    p = (void*)GetProcAddress((HMODULE)s->lib, export_name);
#else
    (void)export_name;
    p = dlsym(s->lib, c_name);
#endif
    if (!p) {
        fprintf(stderr, "repro: %s is not exported\n", export_name);
        exit(2);
    }
    return p;
}

static inline unsigned long long real(double x) {
    unsigned long long u;
    memcpy(&u, &x, 8);
    return u;
}

static inline double dbl(unsigned long long u) {
    double x;
    memcpy(&x, &u, 8);
    return x;
}
)";
}

std::string c_area_lookup() {
    const std::vector<Export>& all = exports();
    std::string c;
    for (int r = kArea0; r < kRegions; ++r) {
        const int fn = find_export_index(kAreas[r - kArea0].key);
        if (fn < 0) continue;
        const Export& e = all[static_cast<std::size_t>(fn)];
        const std::vector<std::string>& types = e.param_types;
        std::string args;
        bool by_cell = false;
        for (std::size_t i = 0; i < e.params.size(); ++i) {
            if (i) args += ", ";
            if (e.params[i].role == Role::cell && !by_cell) {
                args += "(" + types[i] + ")(void*)&cell";
                by_cell = true;
            } else {
                args += e.params[i].is_real() ? "0.0" : "(" + types[i] + ")0";
            }
        }
        const std::string call = callee(e) + "(" + args + ")";
        char line[64];
        std::snprintf(line, sizeof line, "    s->base[%d] = (unsigned char*)", r);
        if (by_cell)
            c += "    cell = 0;\n    " + call + ";\n" + line + "cell;\n";
        else
            c += line + std::string("(void*)") + call + ";\n";
    }
    return c;
}

}  // namespace d5813_conform
