#include "differential/reproducer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "c_program.h"
#include "differential/compare.h"

namespace d5813_conform {

namespace {

// A call whose result goes into the side's results.
std::string result_of(const Export& e, const std::string& call) {
    if (std::strcmp(e.result, "void") == 0)
        return "    " + call + ";\n    s->results[s->count++] = 0;\n";
    if (std::strcmp(e.result, "double") == 0)
        return "    s->results[s->count++] = real(" + call + ");\n";
    if (e.returns_address())
        return "    s->results[s->count++] = address(s, (void*)" + call + ");\n";
    return "    s->results[s->count++] = (unsigned long long)(int64_t)" + call + ";\n";
}

// set_up(): what reset() does on a freshly loaded library.
std::string set_up_code() {
    const std::vector<Export>& all = exports();
    std::string c = "static void set_up(Side* s) {\n    void* cell = 0;\n    (void)cell;\n";
    const int init = find_export_index(kInitExport);
    if (init >= 0) {
        const Export& e = all[static_cast<std::size_t>(init)];
        std::array<Arg, kMaxParams> args{};
        c += "    " + callee(e) + "(" + c_args(e, args.data()) + ");\n";
    }
    for (const Export& e : all) {
        for (int r = kRecord0; r < kBuffer0; ++r) {
            std::array<Arg, kMaxParams> args{};
            if (!registration_args(e, r, args)) break;
            c += "    " + callee(e) + "(" + c_args(e, args.data()) + ");\n";
        }
    }
    for (const Step& step : settings_steps()) {
        const Export& e = all[static_cast<std::size_t>(step.fn)];
        c += "    " + callee(e) + "(" + c_args(e, step.args.data()) + ");\n";
    }
    c += c_area_lookup();
    c += "    {\n        int r;\n        for (r = OWNED; r < REGIONS; ++r)\n"
         "            if (s->base[r]) memset(s->base[r], 0, region_bytes[r]);\n    }\n";
    return c + "}\n\n";
}

// read_back(): the common block's state as the full comparison reads it;
// `results` gets the number of results one read-back adds.
std::string read_back_code(std::size_t& results) {
    results = 0;
    std::string c = "static void read_back(Side* s) {\n    unsigned char a[" +
                    std::to_string(kMaxParams) +
                    "][64];\n    int i, k;\n    (void)a;\n    (void)i;\n    (void)k;\n";
    for (int fn : read_backs()) {
        const Export& e = exports()[static_cast<std::size_t>(fn)];
        const std::vector<std::string>& types = e.param_types;
        std::string args;
        c += "    memset(a, 0, sizeof a);\n";
        int arrays = 0;
        for (std::size_t i = 0; i < e.params.size(); ++i) {
            const Param& p = e.params[i];
            if (i) args += ", ";
            if (p.is_real()) {
                args += "0.0";
            } else if (p.pointer() && p.element_bytes > 0 && p.count_arg < 0 &&
                       p.elements * p.element_bytes <= 64) {
                args += "(" + types[i] + ")(void*)a[" + std::to_string(i) + "]";
                arrays = static_cast<int>(i) + 1;
            } else {
                args += "(" + types[i] + ")0";
            }
        }
        c += result_of(e, callee(e) + "(" + args + ")");
        results += 1 + static_cast<std::size_t>(arrays) * 8;
        if (arrays > 0) {
            c += "    for (i = 0; i < " + std::to_string(arrays) +
                 "; ++i)\n        for (k = 0; k < 64; k += 8) memcpy(&s->results[s->count++], "
                 "&a[i][k], 8);\n";
        }
    }
    return c + "}\n\n";
}

std::string region_tables() {
    std::string bytes, names;
    for (int r = 0; r < kRegions; ++r) {
        bytes += (r ? ", " : "") + std::to_string(region_bytes(r));
        names += std::string(r ? ", " : "") + "\"" + region_name(r) + "\"";
    }
    return "enum { REGIONS = " + std::to_string(kRegions) + ", OWNED = " + std::to_string(kArea0) +
           " };\nstatic const size_t region_bytes[REGIONS] = {" + bytes +
           "};\nstatic const char* const region_names[REGIONS] = {" + names + "};\n";
}

}  // namespace

std::string reproducer(const std::vector<Step>& steps, const std::string& library,
                       const std::string& other, const std::string& what, int full_every) {
    std::size_t per_read = 0;
    const std::string read_back = read_back_code(per_read);
    // The runner reads the state back after its set-up, after every
    // full_every-th step and after the last: the program makes the same calls.
    const std::size_t every = full_every > 0 ? static_cast<std::size_t>(full_every) : steps.size();
    const std::size_t reads = 2 + (every > 0 ? steps.size() / every : 0);
    const std::size_t results = steps.size() + reads * per_read + 1;
    std::string c =
        "/* A call sequence on which two DATA5813 libraries differ, found by\n"
        " * d5813-conform --against:\n *   " +
        library + "\n *   " + other + "\n * After the last call: " + what +
        "\n *\n"
        " * Build: cc -o repro repro.c -ldl  (Windows: i686-w64-mingw32-gcc -o repro.exe repro.c)\n"
        " * Run:   repro LIBRARY OTHER; exit status 1 when they differ, 0 when they agree. */\n";
    c += c_prelude() + region_tables() +
         R"(
typedef struct Side {
    void* lib;
    unsigned char* base[REGIONS];
    unsigned long long results[)" +
         std::to_string(results) + R"(];
    int count;
    int fp_call; /* the first call that left the control state changed; -1 the set-up */
    unsigned fp_csr, fp_cw;
} Side;

/* The floating-point control state each call leaves, on x86: MXCSR without
 * its six flags and the x87 control word, as the host had them. The host's
 * is put back after a call that changed it, so one fault does not spread. */
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
/* Inline asm, not the SSE intrinsics: they need -msse, which a 32-bit
 * build of this program need not have. */
static unsigned get_csr(void) {
    unsigned csr;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    return csr;
}
static void set_csr(unsigned csr) { __asm__ __volatile__("ldmxcsr %0" : : "m"(csr)); }
static unsigned x87_cw(void) {
    unsigned short cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}
static void set_x87_cw(unsigned cw) {
    unsigned short v = (unsigned short)cw;
    __asm__ __volatile__("fldcw %0" : : "m"(v));
}
#define FP_CHECK 1
#elif defined(_M_IX86) || defined(_M_X64)
#include <xmmintrin.h>
static unsigned get_csr(void) { return _mm_getcsr(); }
static void set_csr(unsigned csr) { _mm_setcsr(csr); }
static unsigned x87_cw(void) { return 0; }
static void set_x87_cw(unsigned cw) { (void)cw; }
#define FP_CHECK 1
#endif
#if defined(FP_CHECK)
static unsigned host_csr, host_cw;
static void fp_host(void) {
    host_csr = get_csr();
    host_cw = x87_cw();
}
static void fp_after(Side* s, int call) {
    const unsigned csr = get_csr(), cw = x87_cw();
    if ((csr & ~0x3fu) == (host_csr & ~0x3fu) && cw == host_cw) return;
    if (!s->fp_call) {
        s->fp_call = call;
        s->fp_csr = csr;
        s->fp_cw = cw;
    }
    set_csr(host_csr);
    set_x87_cw(host_cw);
}
#else
static void fp_host(void) {}
static void fp_after(Side* s, int call) {
    (void)s;
    (void)call;
}
#endif

static void fp_say(const Side* s, const char* path) {
    if (!s->fp_call)
        printf("  %s leaves the floating-point control state as it found it\n", path);
    else if (s->fp_call < 0)
        printf("  %s: its set-up leaves MXCSR 0x%x, x87 control word 0x%x\n", path, s->fp_csr,
               s->fp_cw);
    else
        printf("  %s: call %d leaves MXCSR 0x%x, x87 control word 0x%x\n", path, s->fp_call,
               s->fp_csr, s->fp_cw);
}

)" + c_binding() +
         R"(
/* An address as (region, offset), so the two sides compare. */
static inline unsigned long long address(Side* s, void* p) {
    int r;
    for (r = 0; r < REGIONS; ++r) {
        unsigned char* b = (unsigned char*)p;
        if (s->base[r] && b >= s->base[r] && b <= s->base[r] + region_bytes[r])
            return ((unsigned long long)(r + 1) << 32) | (unsigned long long)(b - s->base[r]);
    }
    return (unsigned long long)(uintptr_t)p;
}

static void open_side(Side* s, const char* path) {
    int r;
    memset(s, 0, sizeof *s);
#if defined(_WIN32)
    s->lib = (void*)LoadLibraryA(path);
#else
    s->lib = dlmopen(LM_ID_NEWLM, path, RTLD_NOW | RTLD_LOCAL);
#endif
    if (!s->lib) {
        fprintf(stderr, "repro: cannot load %s\n", path);
        exit(2);
    }
    for (r = 0; r < OWNED; ++r) s->base[r] = (unsigned char*)calloc(1, region_bytes[r] + 16);
}

static inline void host_write(Side* s, int region, size_t offset, uint32_t value, size_t bytes) {
    if (s->base[region]) memcpy(s->base[region] + offset, &value, bytes);
}

/* A caller array of addresses before the call, one per array region. */
static unsigned char saved[REGIONS][64 * 1024];

static inline void save(Side* s, int region, size_t offset, size_t count) {
    memcpy(saved[region], s->base[region] + offset, count * sizeof(void*));
}

/* Addresses the call wrote into a caller array, as (region, offset). */
static inline void canonical(Side* s, int region, size_t offset, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i) {
        unsigned char* at = s->base[region] + offset + i * sizeof(void*);
        void* p;
        uintptr_t v;
        unsigned long long o;
        if (memcmp(at, saved[region] + i * sizeof(void*), sizeof(void*)) == 0) continue;
        memcpy(&p, at, sizeof p);
        o = address(s, p);
        if (o >> 32 == 0) continue;
        v = ((uintptr_t)0xE << (8 * sizeof(void*) - 4)) | ((uintptr_t)((o >> 32) - 1) << 20) |
            (uintptr_t)(o & 0xffffffffu);
        memcpy(at, &v, sizeof v);
    }
}

)";
    c += set_up_code() + read_back + "static void run(Side* s) {\n    read_back(s);\n";
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Step& step = steps[k];
        if (k > 0 && k % every == 0) c += "    read_back(s);\n";
        char line[200];
        if (step.fn < 0) {
            std::snprintf(line, sizeof line, "    host_write(s, %d, %u, 0x%xu, %d);\n", step.region,
                          step.offset, step.value, step.bytes);
            c += line;
            continue;
        }
        const Export& e = exports()[static_cast<std::size_t>(step.fn)];
        c += "    /* " + step_text(step) + " */\n";
        std::string after;
        for (std::size_t i = 0; i < e.params.size(); ++i) {
            const std::size_t count = address_elements(e, step, i);
            if (count == 0) continue;
            const Arg& a = step.args[i];
            std::snprintf(line, sizeof line, "(s, %d, %" PRIu64 ", %zu);\n", a.region, a.v, count);
            c += std::string("    save") + line;
            after += std::string("    canonical") + line;
        }
        c += result_of(e, callee(e) + "(" + c_args(e, step.args.data()) + ")") + after +
             "    fp_after(s, " + std::to_string(k + 1) + ");\n";
    }
    c += R"(    read_back(s);
}

int main(int argc, char** argv) {
    static Side a, b;
    int i, r;
    if (argc != 3) {
        fprintf(stderr, "usage: repro LIBRARY OTHER\n");
        return 2;
    }
    open_side(&a, argv[1]);
    open_side(&b, argv[2]);
    fp_host();
    set_up(&a);
    fp_after(&a, -1);
    set_up(&b);
    fp_after(&b, -1);
    printf("running the sequence on %s\n", argv[1]);
    fflush(stdout);
    run(&a);
    printf("running the sequence on %s\n", argv[2]);
    fflush(stdout);
    run(&b);
    if (a.fp_call != b.fp_call) {
        printf("the floating-point control state differs:\n");
        fp_say(&a, argv[1]);
        fp_say(&b, argv[2]);
        return 1;
    }
    for (i = 0; i < a.count; ++i) {
        if (a.results[i] != b.results[i]) {
            printf("result %d differs: 0x%016llx in %s, 0x%016llx in %s\n", i + 1, a.results[i],
                   argv[1], b.results[i], argv[2]);
            return 1;
        }
    }
    for (r = 0; r < REGIONS; ++r) {
        size_t k;
        if (!a.base[r] || !b.base[r]) continue;
        for (k = 0; k < region_bytes[r]; ++k) {
            if (a.base[r][k] != b.base[r][k]) {
                printf("%s byte %u differs: 0x%02x in %s, 0x%02x in %s\n", region_names[r],
                       (unsigned)k, a.base[r][k], argv[1], b.base[r][k], argv[2]);
                return 1;
            }
        }
    }
    printf("the libraries agree\n");
    return 0;
}
)";
    return c;
}

std::string compare_exports(const Side& a, const Side& b, std::string& c_check) {
    std::size_t n = 0;
    const ExportRow* rows = export_rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ExportRow& r = rows[i];
        const bool in_a = a.library.by_name(r) != nullptr, in_b = b.library.by_name(r) != nullptr;
        const bool ord_a = a.library.by_ordinal(r) == a.library.by_name(r);
        const bool ord_b = b.library.by_ordinal(r) == b.library.by_name(r);
        if (in_a != in_b || ord_a != ord_b) {
            char check[512];
            std::snprintf(
                check, sizeof check,
                "    report(\"%s\", bind(a, \"%s\", \"%s\", %d), bind(b, \"%s\", \"%s\", %d));\n",
                r.export_name, r.export_name, r.c_name, r.ordinal, r.export_name, r.c_name,
                r.ordinal);
            c_check = check;
            if (in_a != in_b) {
                return std::string(r.export_name) +
                       (in_a ? " is exported by the library, not by the other"
                             : " is exported by the other, not by the library");
            }
            return std::string("ordinal ") + std::to_string(r.ordinal) + " names " + r.export_name +
                   (ord_a ? " in the library, another function in the other"
                          : " in the other, another function in the library");
        }
    }
    return "";
}

std::string export_reproducer(const std::string& library, const std::string& other,
                              const std::string& what, const std::string& check) {
    return "/* Two DATA5813 libraries whose export tables differ, found by\n"
           " * d5813-conform --against:\n *   " +
           library + "\n *   " + other + "\n * " + what +
           "\n"
           " * Run: repro LIBRARY OTHER; exit status 1 when they differ. */\n" +
           R"(#define _GNU_SOURCE
#include <stdio.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

static int differ;

/* 0: not exported; 1: exported and its ordinal names it; 2: exported, its
 * ordinal names another function. */
static int bind(void* lib, const char* export_name, const char* c_name, int ordinal) {
#if defined(_WIN32)
#if defined(_WIN64) /* x64 exports the plain C names */
    FARPROC named = GetProcAddress((HMODULE)lib, c_name);
    (void)export_name;
#else
    FARPROC named = GetProcAddress((HMODULE)lib, export_name);
    (void)c_name;
#endif
    if (!named) return 0;
    return GetProcAddress((HMODULE)lib, MAKEINTRESOURCEA(ordinal)) == named ? 1 : 2;
#else
    (void)export_name;
    (void)ordinal;
    return dlsym(lib, c_name) ? 1 : 0;
#endif
}

static void report(const char* name, int a, int b) {
    static const char* const how[] = {"not exported", "exported at its ordinal",
                                      "exported, its ordinal names another function"};
    printf("%s: %s in the library, %s in the other\n", name, how[a], how[b]);
    differ = differ || a != b;
}

int main(int argc, char** argv) {
    void* a;
    void* b;
    if (argc != 3) return 2;
#if defined(_WIN32)
    a = (void*)LoadLibraryA(argv[1]);
    b = (void*)LoadLibraryA(argv[2]);
#else
    a = dlmopen(LM_ID_NEWLM, argv[1], RTLD_NOW | RTLD_LOCAL);
    b = dlmopen(LM_ID_NEWLM, argv[2], RTLD_NOW | RTLD_LOCAL);
#endif
    if (!a || !b) return 2;
)" + check +
           R"(    return differ;
}
)";
}

}  // namespace d5813_conform
