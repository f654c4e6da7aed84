#pragma once
// Walking a crashed thread's stack from its saved registers, and naming code addresses: the
// module and offset from the loaded-object list, the function and source line from the debug
// information.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <ucontext.h>

struct Dwfl;

namespace ts2::platform {

// The code addresses of the thread whose registers these are, innermost first: the first is the
// context's own program counter, the others return addresses. At most maxFrames; stops at a zero
// address or where the walk can't go on.
std::vector<std::uintptr_t> walkStack(const ucontext_t& context, std::size_t maxFrames);

struct CodePlace {
    std::string modulePath;   // the module's file; empty when no module holds the address
    std::uint64_t offset = 0; // address minus the module's base; the address itself without module
    std::string function;     // demangled symbol name; empty when unknown
    std::string sourceFile;   // empty when unknown
    int line = 0;
};

// Names addresses of this process. Reads the loaded modules once when made; not thread-safe.
class Symbolizer {
public:
    Symbolizer();
    ~Symbolizer();
    Symbolizer(const Symbolizer&) = delete;
    Symbolizer& operator=(const Symbolizer&) = delete;

    // returnAddress: the address follows a call, so the call itself (one byte earlier) is named.
    CodePlace locate(std::uintptr_t address, bool returnAddress) const;

private:
    ::Dwfl* dwfl_ = nullptr;
};

} // namespace ts2::platform
