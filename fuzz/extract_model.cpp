#include "extract_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "data5813.h"
#include "host.h"
#include "support/guarded_memory.h"

namespace d5813_fuzz {

namespace {

// Largest count for which extract arrays are heap blocks of count elements;
// beyond, they are reserved address space open only where elements belong.
constexpr int32_t kMaxElements = 40000;

// What element i of the three arrays must hold after an extract; an element
// the model does not list must keep the caller's bytes.
struct ModelElement {
    int64_t index;
    const std::byte* entry;
    bool has_number;  // trace-mix: some mix entry matched
    int16_t number;
    int32_t wavelen;
};

// The mixed event number of every event number the current slot lists, the
// last listing winning: one plain pass over the mix entries.
class LastMixNumbers {
public:
    void build(int16_t current) {
        for (uint16_t key : touched_) found_[key] = -1;
        touched_.clear();
        const auto* table = static_cast<const unsigned char*>(d_mixeventtable());
        int16_t mix_count;
        std::memcpy(&mix_count, table, 2);
        for (int j = 0; j < mix_count; ++j) {
            int16_t e[3];
            std::memcpy(e, table + 2 + D5813_MIX_ENTRY_SIZE * j, sizeof e);
            if (e[0] != current) continue;
            const auto key = static_cast<uint16_t>(e[1]);
            if (found_[key] < 0) touched_.push_back(key);
            found_[key] = static_cast<uint16_t>(e[2]);
        }
    }
    bool find(int16_t event_no, int16_t& mix_no) const {
        const int32_t v = found_[static_cast<uint16_t>(event_no)];
        if (v >= 0) mix_no = static_cast<int16_t>(v);
        return v >= 0;
    }

private:
    std::vector<int32_t> found_ = std::vector<int32_t>(65536, -1);
    std::vector<uint16_t> touched_;
};

const std::byte* event_entry(const std::byte* record, int64_t n) {
    return record + 1024 + D5813_EVENT_ENTRY_SIZE * n;
}

// Mode 0: entries start+1.. of the current slot with their own event_no;
// mode 1: for mix entries start.., the listed entry, its mix_no and its own
// slot's wavelength; any other mode: as mode 0, numbered from the mix table.
// Elements outside the event table, the mix table or the registered slots
// are not produced.
std::vector<ModelElement> model_extract(int32_t mode, int32_t start, int32_t count) {
    std::vector<ModelElement> out;
    if (count <= 0) return out;
    const int64_t first = std::max<int64_t>(0, -int64_t{start});
    auto wavelen = [](const std::byte* r) {
        return read_at<int32_t>(r, offsetof(d5813_trace_record, mcond_wavelen));
    };
    if (mode == 1) {
        const auto* table = static_cast<const unsigned char*>(d_mixeventtable());
        const int64_t end = std::min<int64_t>(count, D5813_MIX_CAPACITY - int64_t{start});
        for (int64_t i = first; i < end; ++i) {
            int16_t e[3];
            std::memcpy(e, table + 2 + D5813_MIX_ENTRY_SIZE * (start + i), sizeof e);
            const std::byte* record = host().slot_record(e[0]);
            if (!record || e[1] < 1 || e[1] > D5813_MAX_EVENTS) continue;
            out.push_back({i, event_entry(record, e[1]), true, e[2], wavelen(record)});
        }
        return out;
    }
    const int16_t current = low16(d2_dw_current(0, 0));
    const std::byte* record = host().slot_record(current);
    if (!record) return out;
    static LastMixNumbers mix;
    if (mode != 0) mix.build(current);
    const int64_t end = std::min<int64_t>(count, D5813_MAX_EVENTS - int64_t{start});
    for (int64_t i = first; i < end; ++i) {
        const std::byte* entry = event_entry(record, start + 1 + i);
        int16_t number = read_at<int16_t>(entry, 0);
        const bool has_number = mode == 0 || mix.find(number, number);
        out.push_back({i, entry, has_number, number, wavelen(record)});
    }
    return out;
}

// The bytes element index must hold, for one array.
struct Wants {
    std::size_t size;
    std::vector<int64_t> index;
    std::vector<unsigned char> bytes;

    // Elements whose byte offset cannot be formed belong to no array.
    void add(int64_t i, const void* value) {
        if (static_cast<uint64_t>(i) > static_cast<uint64_t>(PTRDIFF_MAX) / size) return;
        index.push_back(i);
        const auto* v = static_cast<const unsigned char*>(value);
        bytes.insert(bytes.end(), v, v + size);
    }
};

// One caller array of an extract, its bytes all the selector. Up to
// kMaxElements elements it is a heap block of exactly count elements; beyond,
// reserved address space where only the pages of the wanted elements and the
// pages around the start are open (a 32-bit build may fail to reserve that
// much, and then passes null).
class ExtractArray {
public:
    ExtractArray(uint8_t selector, int32_t count, const Wants& wants)
        : wants_(wants), fill_(selector) {
        if (selector == 0) return;
        const std::size_t size = wants.size;
        const bool small = count <= kMaxElements;
        if (small) {
            const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
            heap_.reset(new unsigned char[n * size]);
            base_ = heap_.get();
            open_.push_back({base_, n * size});
        } else {
            const std::size_t page = d5813_test::page_size();
            const uint64_t last = wants.index.empty() ? 0 : (wants.index.back() + 1) * size;
            if (last > SIZE_MAX - 4 * page) return;
            const std::size_t body = (static_cast<std::size_t>(last) + page - 1) / page * page;
            reserved_ = std::make_unique<d5813_test::ReservedRange>(body + 3 * page);
            if (!reserved_->data()) return;
            base_ = reserved_->data() + page;
            reserved_->open(0, 2 * page);
            open_.push_back({reserved_->data(), 2 * page});
            for (int64_t i : wants.index) {
                const std::size_t at = static_cast<std::size_t>(i) * size;
                const std::size_t from = at / page * page;
                const std::size_t to = (at + size + page - 1) / page * page;
                reserved_->open(page + from, to - from);
                open_.push_back({base_ + from, to - from});
            }
        }
        for (const Span& s : open_) std::memset(s.at, fill_, s.size);
    }

    void* get() const { return base_; }

    // Every wanted element holds its bytes, every other open byte the fill.
    void verify(const char* what) const {
        if (!base_) return;
        const std::size_t size = wants_.size;
        for (std::size_t k = 0; k < wants_.index.size(); ++k) {
            unsigned char* at = base_ + static_cast<std::size_t>(wants_.index[k]) * size;
            check(std::memcmp(at, wants_.bytes.data() + k * size, size) == 0, what);
            std::memset(at, fill_, size);
        }
        // All bytes of a span are the fill when the first is and each equals
        // the next.
        for (const Span& s : open_) {
            check(s.size == 0 || (s.at[0] == fill_ && std::memcmp(s.at, s.at + 1, s.size - 1) == 0),
                  "an extract wrote a caller byte outside its elements");
        }
    }

private:
    struct Span {
        unsigned char* at;
        std::size_t size;
    };
    const Wants& wants_;
    unsigned char fill_;
    unsigned char* base_ = nullptr;
    std::unique_ptr<unsigned char[]> heap_;
    std::unique_ptr<d5813_test::ReservedRange> reserved_;
    std::vector<Span> open_;
};

}  // namespace

void run_extract(Call& call) {
    const bool copies = call.ex.args[3].element == D5813_EVENT_ENTRY_SIZE;
    const int32_t mode = call.arg[0].i, start = call.arg[1].i, count = call.arg[2].i;
    const std::vector<ModelElement> model = model_extract(mode, start, count);
    Wants entries{copies ? D5813_EVENT_ENTRY_SIZE : sizeof(void*), {}, {}};
    Wants numbers{2, {}, {}}, wavelens{4, {}, {}};
    for (const ModelElement& e : model) {
        if (copies) {
            entries.add(e.index, e.entry);
        } else {
            const void* address = e.entry;
            entries.add(e.index, &address);
        }
        if (e.has_number) numbers.add(e.index, &e.number);
        wavelens.add(e.index, &e.wavelen);
    }
    const ExtractArray entry_array(call.arg[3].selector, count, entries);
    const ExtractArray number_array(call.arg[4].selector, count, numbers);
    const ExtractArray wavelen_array(call.arg[5].selector, count, wavelens);
    call.arg[3].p = entry_array.get();
    call.arg[4].p = number_array.get();
    call.arg[5].p = wavelen_array.get();
    call.invoke();
    check(call.result.i == 0, "the extracts return 0");
    entry_array.verify(copies ? "extract entry copy differs from the model"
                              : "extract entry address differs from the model");
    number_array.verify("extract number differs from the model");
    wavelen_array.verify("extract wavelength differs from the model");
}

}  // namespace d5813_fuzz
