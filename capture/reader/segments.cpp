// A segmented capture read as one: the file asked for, then each segment
// its last frame names, in the same directory. A later segment begins with
// what the previous one ended in (a header, the images of the regions then
// followed, the calls that set the library's state, flagged setup); that
// beginning is left out, so the calls are those of one file written whole.
#include <set>

#include "capture_file.h"

namespace d5813_capture {
namespace {

// The directory part of a path, with its separator ("" for a bare name).
std::string directory_of(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] != '/'
#if defined(_WIN32)
           && path[end - 1] != '\\' && path[end - 1] != ':'
#endif
    )
        --end;
    return path.substr(0, end);
}

uint64_t last_sequence(const Capture& cap) {
    for (auto k = cap.calls.rbegin(); k != cap.calls.rend(); ++k) {
        if (!(k->flags & kCallSetup)) return k->sequence;
    }
    return 0;
}

using Live = std::set<std::pair<uint8_t, uint32_t>>;

void follow(Live& live, const Capture& cap, const Frame& f) {
    if (f.type == kFrameImage) live.insert({cap.images[f.index].kind, cap.images[f.index].index});
    if (f.type == kFrameRelease)
        live.erase({cap.releases[f.index].kind, cap.releases[f.index].index});
}

// Why segment seg, named next, cannot follow cap; "" when it can.
std::string mismatch(const Capture& cap, const Capture& seg, const NextSegment& next) {
    const Header& a = cap.header;
    const Header& b = seg.header;
    if (a.process_id != b.process_id || a.word_size != b.word_size || a.os != b.os ||
        a.table_hash != b.table_hash || a.version != b.version)
        return "its header is not of the same session";
    if (seg.next && seg.next->number != next.number + 1)
        return "it names segment " + std::to_string(seg.next->number) + " after it";
    return "";
}

}  // namespace

Capture read_capture(const std::string& path) {
    Capture cap = read_capture_file(path);
    cap.segments.push_back({path, 0});
    if (!cap.next) return cap;
    const std::string dir = directory_of(path);
    Live live;
    for (const Frame& f : cap.frames) follow(live, cap, f);
    while (cap.next && !cap.torn) {
        const NextSegment next = *cap.next;
        const std::string file = dir + next.name;
        const std::string which = "segment " + std::to_string(next.number) + ", " + file + ", ";
        Capture seg;
        try {
            seg = read_capture_file(file);
        } catch (const CaptureError& e) {
            cap.segment_problem = which + e.what();
            break;
        }
        std::string why = mismatch(cap, seg, next);
        // Its own calls begin where its beginning ends: at the first call not
        // flagged setup.
        std::size_t own = seg.frames.size();
        for (std::size_t i = 1; i < seg.frames.size(); ++i) {
            const Frame& f = seg.frames[i];
            if (f.type == kFrameCall && !(seg.calls[f.index].flags & kCallSetup)) {
                own = i;
                break;
            }
        }
        const uint64_t after = last_sequence(cap);
        if (why.empty() && own < seg.frames.size() &&
            seg.calls[seg.frames[own].index].sequence != after + 1)
            why = "its calls begin at call " +
                  std::to_string(seg.calls[seg.frames[own].index].sequence) + ", not " +
                  std::to_string(after + 1);
        if (why.empty() && own == seg.frames.size() && seg.next)
            why = "it names a next segment and has no call of its own";
        if (!why.empty()) {
            cap.segment_problem = which + why;
            break;
        }
        const uint64_t base = cap.raw.size();
        const std::size_t first_frame = cap.frames.size();
        for (std::size_t i = 1; i < seg.frames.size(); ++i) {
            Frame f = seg.frames[i];
            // The beginning: images of regions the previous segment followed
            // already, and the setup calls. An image of a region new with
            // the first call is that call's.
            if (i < own && f.type == kFrameCall) continue;
            if (i < own && f.type == kFrameImage &&
                live.count({seg.images[f.index].kind, seg.images[f.index].index}))
                continue;
            follow(live, seg, f);
            f.offset += base;
            switch (f.type) {
                case kFrameImage:
                    cap.images.push_back(std::move(seg.images[f.index]));
                    f.index = cap.images.size() - 1;
                    break;
                case kFrameCall:
                    cap.calls.push_back(std::move(seg.calls[f.index]));
                    f.index = cap.calls.size() - 1;
                    break;
                case kFrameRelease:
                    cap.releases.push_back(seg.releases[f.index]);
                    f.index = cap.releases.size() - 1;
                    break;
                case kFrameNote:
                    cap.notes.push_back(std::move(seg.notes[f.index]));
                    f.index = cap.notes.size() - 1;
                    break;
                default: break;
            }
            cap.frames.push_back(f);
        }
        cap.raw.insert(cap.raw.end(), seg.raw.begin(), seg.raw.end());
        cap.segments.push_back({file, first_frame});
        cap.torn = std::move(seg.torn);
        if (cap.torn) cap.torn->segment = file;
        cap.end_calls = seg.end_calls;
        cap.next = std::move(seg.next);
    }
    return cap;
}

}  // namespace d5813_capture
