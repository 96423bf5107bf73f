/*
 * Turns the argument text of an export row into a list of Param, one whitespace-separated word at
 * a time. parse_arguments splits a word at its colons and equals sign, looks its type and role up
 * in the two tables, and sizes array and buffer elements through element_size and number. A count
 * given by name is resolved in a second pass, once the whole list is known. The first error ends
 * the parse, with the reason in error and the params read so far left in place.
 */
#include "arguments.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "data5813.h"

namespace d5813_conform {
namespace {

struct RoleName {
    const char* name;
    Role role;
};
const RoleName kRoles[] = {
    {"slot", Role::slot},
    {"set", Role::set},
    {"gset", Role::gset},
    {"v16", Role::v16},
    {"v32", Role::v32},
    {"real", Role::real},
    {"unit", Role::unit},
    {"axis", Role::axis},
    {"tof", Role::tof},
    {"range", Role::range},
    {"scale", Role::scale},
    {"key", Role::key},
    {"mix_index", Role::mix_index},
    {"area", Role::area},
    {"mode", Role::mode},
    {"start", Role::start},
    {"count", Role::count},
    {"record", Role::record},
    {"address", Role::address},
    {"capa", Role::capa},
    {"cell", Role::cell},
    {"array", Role::array},
    {"buffer", Role::buffer},
};

const char* const kTypes[] = {"i16",  "i32",  "f64",  "ptr",   "cptr",
                              "i16*", "i32*", "f64*", "f64**", "ptr*"};

// Takes "entry" on top of the scalar names, and no "cptr", so an array's element names differ from
// kTypes. On an unknown name bytes keeps its old value.
bool element_size(const std::string& t, std::size_t& bytes, bool& address) {
    address = t == "ptr";
    if (t == "i16")
        bytes = 2;
    else if (t == "i32")
        bytes = 4;
    else if (t == "f64")
        bytes = 8;
    else if (t == "ptr")
        bytes = sizeof(void*);
    else if (t == "entry")
        bytes = D5813_EVENT_ENTRY_SIZE;
    else
        return false;
    return true;
}

// A positive decimal number, whole text.
bool number(const std::string& text, std::size_t& n) {
    // Nine digits at most keep the value at or below 999999999, which fits a 32-bit unsigned long,
    // so strtoul cannot overflow.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = static_cast<std::size_t>(std::strtoul(text.c_str(), nullptr, 10));
    return n > 0;
}

}  // namespace

bool parse_arguments(const char* text, std::vector<Param>& params, std::string& error) {
    params.clear();
    if (std::strcmp(text, "-") == 0) return true;
    std::istringstream in(text);
    std::vector<std::string> counts;  // the count text of each argument, resolved below
    for (std::string word; in >> word;) {
        const std::size_t c1 = word.find(':');
        // A missing first colon carries npos over to c2, so the one test below catches both "n"
        // and "n:i32".
        const std::size_t c2 = c1 == std::string::npos ? c1 : word.find(':', c1 + 1);
        if (c2 == std::string::npos) {
            error = "argument '" + word + "' is not name:type:role";
            return false;
        }
        Param p;
        p.name = word.substr(0, c1);
        // For "n:i32:count" c1 is 1 and c2 is 5, so the type is the 3 characters from index 2.
        p.type = word.substr(c1 + 1, c2 - c1 - 1);
        std::string role = word.substr(c2 + 1), detail;
        const std::size_t eq = role.find('=');
        if (eq != std::string::npos) {
            detail = role.substr(eq + 1);
            role.resize(eq);
        }
        bool known_type = false;
        for (const char* t : kTypes) known_type = known_type || p.type == t;
        if (!known_type) {
            error = "argument '" + word + "' has an unknown type";
            return false;
        }
        bool known_role = false;
        for (const RoleName& r : kRoles) {
            if (role == r.name) {
                p.role = r.role;
                known_role = true;
            }
        }
        if (!known_role) {
            error = "argument '" + word + "' has an unknown role";
            return false;
        }
        std::string count_text;
        if (p.role == Role::array) {
            const std::size_t star = detail.find('*');
            if (star == std::string::npos ||
                !element_size(detail.substr(0, star), p.element_bytes, p.element_is_address)) {
                error = "argument '" + word + "' is not array=T*N";
                return false;
            }
            count_text = detail.substr(star + 1);
        } else if (p.role == Role::buffer) {
            p.element_bytes = 1;
            count_text = detail;
        } else if (!detail.empty()) {
            error = "argument '" + word + "' has a detail its role does not take";
            return false;
        }
        // An array whose count is not a number is no error here: the text may name a count
        // argument. Its elements then stay 0, which marks it for the second pass.
        if ((p.role == Role::array || p.role == Role::buffer) && !number(count_text, p.elements) &&
            p.role == Role::buffer) {
            error = "argument '" + word + "' is not buffer=N";
            return false;
        }
        // A pointer type and a role that stands for memory or an address must come together:
        // "p:i16*:v16" and "n:i32:cell" both fail.
        if (p.pointer() != (p.role == Role::record || p.role == Role::address ||
                            p.role == Role::capa || p.role == Role::cell || p.role == Role::array ||
                            p.role == Role::buffer)) {
            error = "argument '" + word + "': its role does not fit its type";
            return false;
        }
        // Pushed for all arguments, empty when nothing is left to resolve, so counts[i] belongs to
        // params[i].
        counts.push_back(p.role == Role::array && p.elements == 0 ? count_text : std::string());
        params.push_back(p);
    }
    // Runs after the loop above so that an array may come before its count argument. In
    // "a:i16*:array=i16*n n:i32:count" params[0].count_arg becomes 1.
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (counts[i].empty()) continue;
        for (std::size_t k = 0; k < params.size(); ++k) {
            if (params[k].name == counts[i] && params[k].role == Role::count)
                params[i].count_arg = static_cast<int>(k);
        }
        if (params[i].count_arg < 0) {
            error = "argument '" + params[i].name + "' is counted by '" + counts[i] +
                    "', not a count argument of the export";
            return false;
        }
    }
    return true;
}

}  // namespace d5813_conform
