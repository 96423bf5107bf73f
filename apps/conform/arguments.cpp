#include "arguments.h"

#include "data5813.h"

namespace d5813_conform {
namespace {

std::size_t element_bytes(d5813_args::Element e) {
    switch (e) {
        case d5813_args::Element::i16: return 2;
        case d5813_args::Element::i32: return 4;
        case d5813_args::Element::f64: return 8;
        case d5813_args::Element::ptr: return sizeof(void*);
        case d5813_args::Element::entry: return D5813_EVENT_ENTRY_SIZE;
        case d5813_args::Element::none: break;
    }
    return 0;
}

}  // namespace

std::vector<Param> params_of(const d5813_args::Arguments& arguments,
                             const d5813_args::Texts& texts) {
    std::vector<Param> params;
    for (int i = 0; i < arguments.size; ++i) {
        const d5813_args::Argument& a = arguments[i];
        Param p;
        p.name = texts[i].name;
        p.type = texts[i].type;
        p.role = a.role;
        p.is_pointer = a.pointer;
        p.real = a.type == d5813_args::Type::f64;
        if (p.role == Role::array) {
            p.element_bytes = element_bytes(a.element);
            p.element_is_address = a.element == d5813_args::Element::ptr;
            p.elements = static_cast<std::size_t>(a.fixed);
            p.count_arg = a.count_argument;
        } else if (p.role == Role::buffer) {
            p.element_bytes = 1;
            p.elements = static_cast<std::size_t>(a.fixed);
        }
        params.push_back(p);
    }
    return params;
}

}  // namespace d5813_conform
