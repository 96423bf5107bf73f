// A shared library / DLL loaded at run time, its functions resolved by name:
// the way an instrument host binds the library.
#pragma once

#include <string>

namespace d5813_bench {

class Module {
public:
    explicit Module(const std::string& file);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& file() const { return file_; }
    // Null when the module has no such name.
    void* symbol(const std::string& name) const;

private:
    std::string file_;
    void* handle_ = nullptr;
};

}  // namespace d5813_bench
