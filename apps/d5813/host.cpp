#include "host.h"

#include "export_lookup.h"

namespace d5813_app {

HostRecords::HostRecords(int count)
    : records_(static_cast<std::size_t>(count)),  // value-initialised: all bytes zero
      log_(static_cast<std::size_t>(count), std::vector<uint16_t>(kPoints)),
      lin_(static_cast<std::size_t>(count), std::vector<uint16_t>(kPoints)) {
    d_ini_commem();
    for (int slot = 0; slot < count; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        // The library is given raw addresses into these vectors, so none of them may be resized
        // while registered.
        d_SetAddr5813(slot, &records_[i], log_[i].data(), lin_[i].data());
    }
}

HostRecords::~HostRecords() {
    // The slots must not keep addresses of records that are gone.
    for (int slot = 0; slot < count(); ++slot) d_SetAddr5813(slot, nullptr, nullptr, nullptr);
}

bool HostRecords::registered(int slot) { return d_comdata(slot) == &record(slot); }

d5813_mix_table* mixed_event_table(const LoadedLibrary& library) {
    using MixTableFunction = decltype(&d_mixeventtable);
    // Only the function type comes from d_mixeventtable; the address is looked up, so an absent
    // export gives null here.
    const auto mix_table = library.function<MixTableFunction>(export_row("_d_mixeventnum@0"));
    return mix_table ? static_cast<d5813_mix_table*>(mix_table()) : nullptr;
}

}  // namespace d5813_app
