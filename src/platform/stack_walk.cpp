/*
 * Collects the code addresses of a stack with libunwind and turns single addresses into module,
 * function and source line. walkStack needs only the saved context; its addresses can then go one
 * by one to Symbolizer::locate. That method asks two sources: the dynamic loader's list, read anew
 * at each call, for module and offset, and the libdwfl session opened by the constructor for names
 * and lines.
 */
#include "platform/stack_walk.hpp"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <elfutils/libdwfl.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace ts2::platform {

namespace {

struct ModuleSearch {
    std::uintptr_t address = 0;
    std::uintptr_t base = 0;
    std::string path;
    bool found = false;
};

// Finds the loaded object whose segments hold the address; its base is its lowest segment.
int findModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    std::uintptr_t lowest = std::numeric_limits<std::uintptr_t>::max();
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (start < lowest) lowest = start;
        // The range is half open, and the loop goes on after a hit because the lowest start needs
        // all the segments.
        if (search->address >= start && search->address < start + segment.p_memsz) holds = true;
    }
    if (!holds) return 0;
    search->found = true;
    // Rounds down to a 4 KiB page: a lowest segment at 0x401040 gives the base 0x401000.
    search->base = lowest & ~std::uintptr_t(0xFFF);
    search->path = info->dlpi_name ? info->dlpi_name : "";
    return 1;
}

std::string demangled(const char* name) {
    if (!name) return {};
    int status = -1;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && plain) {
        std::string text(plain);
        std::free(plain);
        return text;
    }
    std::free(plain);
    // Plain C names aren't mangled and fail to demangle, so the name is returned as it stands.
    return name;
}

} // namespace

std::vector<std::uintptr_t> walkStack(const ucontext_t& context, std::size_t maxFrames) {
    std::vector<std::uintptr_t> frames;
    // The loop below adds a frame before it looks at the limit, so a limit of 0 has to be caught
    // here.
    if (maxFrames == 0) return frames;
    unw_context_t copy;
    std::memcpy(&copy, &context, sizeof copy);
#if defined(__x86_64__)
    // The copy's floating-point pointer must point into the copy, not into the original.
    copy.uc_mcontext.fpregs = &copy.__fpregs_mem;
#endif
    unw_cursor_t cursor;
    // The flag says that the context comes from a signal, so its program counter is the
    // interrupted instruction itself and not a return address.
    if (unw_init_local2(&cursor, &copy, UNW_INIT_SIGNAL_FRAME) != 0) return frames;
    do {
        unw_word_t pc = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &pc) != 0 || pc == 0) break;
        frames.push_back(static_cast<std::uintptr_t>(pc));
    } while (frames.size() < maxFrames && unw_step(&cursor) > 0);
    return frames;
}

Symbolizer::Symbolizer() {
    // Static because the libdwfl session keeps using this table after the constructor has
    // returned.
    static const Dwfl_Callbacks callbacks = {
        .find_elf = dwfl_linux_proc_find_elf,
        .find_debuginfo = dwfl_standard_find_debuginfo,
        .section_address = nullptr,
        .debuginfo_path = nullptr,
    };
    dwfl_ = dwfl_begin(&callbacks);
    if (!dwfl_) return;
    // Without a module report the session is dropped; locate then still gives module and offset,
    // but no function or line.
    if (dwfl_linux_proc_report(dwfl_, getpid()) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0) {
        dwfl_end(dwfl_);
        dwfl_ = nullptr;
    }
}

Symbolizer::~Symbolizer() {
    if (dwfl_) dwfl_end(dwfl_);
}

CodePlace Symbolizer::locate(std::uintptr_t address, bool returnAddress) const {
    CodePlace place;
    place.offset = address;
    ModuleSearch search;
    search.address = address;
    dl_iterate_phdr(findModule, &search);
    if (search.found) {
        place.offset = address - search.base;
        place.modulePath = search.path;
        if (place.modulePath.empty()) {
            // The program itself is listed without a name.
            char buffer[4096];
            const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
            if (length > 0) place.modulePath.assign(buffer, static_cast<std::size_t>(length));
        }
    }
    if (!dwfl_) return place;
    // A call can be the last instruction of its function, and the return address then belongs to
    // the next one. With 0x1005 the lookup uses 0x1004, while the offset above keeps the address
    // unchanged.
    const Dwarf_Addr lookup = returnAddress && address > 0 ? address - 1 : address;
    Dwfl_Module* module = dwfl_addrmodule(dwfl_, lookup);
    if (!module) return place;
    place.function = demangled(dwfl_module_addrname(module, lookup));
    if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
        int lineNumber = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
            place.sourceFile = file;
            place.line = lineNumber;
        }
    }
    return place;
}

} // namespace ts2::platform
