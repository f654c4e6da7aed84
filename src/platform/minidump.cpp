/*
 * Saves the state of a crashed thread as a minidump. The whole image is first built in memory by
 * Builder, then written in one go by writeAll. Parts refer to each other by their position in the
 * image, so text, registers and stack bytes are appended before the records that point at them,
 * and each finished stream is entered in the directory near the front. The memory map read at the
 * start serves both the search for the stack and the module list.
 */
#include "platform/minidump.hpp"

#include "platform/process_info.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace ts2::platform {

namespace {

// Stored low byte first, the value reads as these four letters in the file.
constexpr std::uint32_t kSignature = 0x504D444D; // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;
// The directory tells the streams apart by these types, so their order in the file is free.
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kMemoryListStream = 5;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::uint32_t kSystemInfoStream = 7;
constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
constexpr std::uint32_t kContextSize = 1232;     // the 64-bit x86 register record
constexpr std::uint32_t kContextFull = 0x10000F; // control, integer, segments, floating point

// A growing byte image addressed by position, not by pointer, because growth may move the storage.
// The put methods write into space that reserve has already made; they neither grow the image nor
// check the position.
class Builder {
public:
    std::size_t size() const { return bytes_.size(); }
    // The image is written from its first byte, so a position here is also the file offset. It has
    // to fit in 32 bits.
    std::uint32_t rva() const { return static_cast<std::uint32_t>(bytes_.size()); }
    // Rounds the size up to a multiple, filling with zeros: 13 bytes aligned to 8 become (13 + 7)
    // / 8 * 8 = 16.
    void align(std::size_t to) { bytes_.resize((bytes_.size() + to - 1) / to * to); }
    // New bytes are zero, so the record writers set just the fields that they have a value for.
    std::size_t reserve(std::size_t count) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + count);
        return at;
    }
    void put16(std::size_t at, std::uint16_t v) { put(at, v, 2); }
    void put32(std::size_t at, std::uint32_t v) { put(at, v, 4); }
    void put64(std::size_t at, std::uint64_t v) { put(at, v, 8); }
    void putBytes(std::size_t at, const void* data, std::size_t count) {
        // An empty vector may give a null pointer, which memcpy must not get even for no bytes.
        if (count) std::memcpy(bytes_.data() + at, data, count);
    }
    // A length-prefixed UTF-16LE text with a closing zero unit; its position.
    std::uint32_t appendString(const std::string& utf8) {
        // The prefix is a 32-bit number, hence the alignment; the position returned is that of the
        // prefix, not of the first letter.
        align(4);
        const std::uint32_t at = rva();
        std::vector<std::uint16_t> units;
        for (std::size_t i = 0; i < utf8.size();) {
            const unsigned char lead = static_cast<unsigned char>(utf8[i]);
            std::uint32_t cp = lead;
            std::size_t length = 1;
            // The lead byte gives the length and the top bits, each following byte six more. For
            // C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is 0xE9.
            if (lead >= 0xF0) length = 4, cp = lead & 0x07;
            else if (lead >= 0xE0) length = 3, cp = lead & 0x0F;
            else if (lead >= 0xC0) length = 2, cp = lead & 0x1F;
            if (length > 1) {
                // A sequence cut off by the end of the text gives U+FFFD and uses up one byte, so
                // the loop never reads past the end. A byte that can't begin a sequence is
                // replaced in the same way below.
                if (i + length > utf8.size()) length = 1, cp = 0xFFFD;
                for (std::size_t k = 1; k < length; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            } else if (lead >= 0x80) {
                cp = 0xFFFD;
            }
            i += length;
            if (cp >= 0x10000) {
                // Code points above 0xFFFF need two units: 0x1F600 less 0x10000 is 0xF600, which
                // splits into 0xD83D and 0xDE00.
                cp -= 0x10000;
                units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                units.push_back(static_cast<std::uint16_t>(cp));
            }
        }
        const std::size_t p = reserve(4 + 2 * units.size() + 2);
        // The prefix counts bytes without the closing zero: "ab" takes 4 + 4 + 2 bytes and has the
        // prefix 4.
        put32(p, static_cast<std::uint32_t>(2 * units.size()));
        for (std::size_t k = 0; k < units.size(); ++k) put16(p + 4 + 2 * k, units[k]);
        return at;
    }
    const std::vector<std::byte>& bytes() const { return bytes_; }

private:
    void put(std::size_t at, std::uint64_t v, int count) {
        // Low byte first whatever the machine's own order, and without any need for alignment:
        // 0x11223344 becomes 44 33 22 11.
        for (int i = 0; i < count; ++i) bytes_[at + i] = std::byte((v >> (8 * i)) & 0xFF);
    }
    std::vector<std::byte> bytes_;
};

// One range of memory, with the end not included. The offset is where the range begins in its
// file; the path is empty for memory without a name.
struct Mapping {
    std::uint64_t start = 0, end = 0, offset = 0;
    std::string path;
};

// Keeps the kernel's order, which is by rising address; the module list relies on that to join the
// parts of one file.
std::vector<Mapping> readMappings() {
    std::vector<Mapping> mappings;
    std::ifstream in("/proc/self/maps");
    std::string line;
    while (std::getline(in, line)) {
        Mapping m;
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode;
        if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
        const std::size_t dash = range.find('-');
        if (dash == std::string::npos) continue;
        m.start = std::strtoull(range.substr(0, dash).c_str(), nullptr, 16);
        m.end = std::strtoull(range.substr(dash + 1).c_str(), nullptr, 16);
        m.offset = std::strtoull(offset.c_str(), nullptr, 16);
        // The rest of the line is taken whole, since a path may contain spaces. Without a path it
        // stays empty.
        std::getline(fields >> std::ws, m.path);
        mappings.push_back(std::move(m));
    }
    return mappings;
}

// bytes[i] is the memory at start + i; no bytes means that no stack was found.
struct StackWindow {
    std::uint64_t start = 0;
    std::vector<std::byte> bytes;
};

StackWindow readStack(std::uint64_t sp, const std::vector<Mapping>& mappings) {
    StackWindow window;
    if (sp == 0) return window;
    // The stack's mapping holds the stack pointer; after a stack overflow the pointer may have
    // gone just below it, into the guard gap, and the mapping above is the stack.
    const Mapping* stack = nullptr;
    for (const Mapping& m : mappings) {
        if (sp >= m.start && sp < m.end) {
            stack = &m;
            break;
        }
        // Among the mappings that begin at most 64 KiB above the pointer the lowest is kept. One
        // that holds the pointer ends the search at once.
        if (m.start > sp && m.start - sp <= kMinidumpStackBytes && (!stack || m.start < stack->start)) stack = &m;
    }
    if (!stack) return window;
    // The 128 bytes below the pointer may hold live data of a leaf function. A pointer ending in
    // 0x1238 gives 0x11B8, rounded down to 0x11B0.
    std::uint64_t low = (sp >= 128 ? sp - 128 : 0) & ~std::uint64_t(15); // with the red zone below
    // Only a pointer inside the mapping is held to its start. After an overflow the window begins
    // in the gap, so that it still covers the pointer itself.
    if (sp >= stack->start && low < stack->start) low = stack->start;
    std::uint64_t high = stack->end - sp > kMinidumpStackBytes ? sp + kMinidumpStackBytes : stack->end;
    // The main thread's stack ends in the argument and environment strings: leave them out.
    const std::uint64_t arguments = processStatField(currentProcessId(), 48); // where they begin
    // An answer outside the window changes nothing, as for a thread whose stack lies elsewhere.
    if (arguments > sp && arguments < high) high = arguments & ~std::uint64_t(15);
    if (high <= low) return window;
    window.start = low;
    window.bytes.assign(high - low, std::byte{0});
    // Read page by page through the kernel, so that a page that isn't there stays zero instead of
    // faulting (the guard gap below an overflowed stack).
    constexpr std::uint64_t page = 4096;
    for (std::uint64_t at = low; at < high;) {
        // From 0x11B0 the first piece ends at 0x2000, and whole pages follow up to high. A failed
        // read thus costs no more than its own page.
        const std::uint64_t next = std::min(high, (at / page + 1) * page);
        iovec local{window.bytes.data() + (at - low), next - at};
        iovec remote{reinterpret_cast<void*>(at), next - at};
        process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        at = next;
    }
    return window;
}

// Fills the register record reserved at this position. Without a context the registers stay zero,
// but the record is still there for the exception and the thread to point at.
void writeContext(Builder& out, std::size_t at, const ucontext_t* context) {
    out.put32(at + 0x30, kContextFull);
#if defined(__x86_64__)
    if (!context) return;
    const auto& g = context->uc_mcontext.gregs;
    const auto reg = [&](int index) { return static_cast<std::uint64_t>(g[index]); };
    // The pieces go to separate fields: 0x002B000000000033 holds cs 0x33 in its lowest 16 bits and
    // ss 0x2B in its highest.
    const std::uint64_t segments = reg(REG_CSGSFS); // cs, gs, fs, ss in 16-bit pieces
    out.put16(at + 0x38, static_cast<std::uint16_t>(segments & 0xFFFF));
    out.put16(at + 0x3E, static_cast<std::uint16_t>((segments >> 32) & 0xFFFF));
    out.put16(at + 0x40, static_cast<std::uint16_t>((segments >> 16) & 0xFFFF));
    out.put16(at + 0x42, static_cast<std::uint16_t>((segments >> 48) & 0xFFFF));
    out.put32(at + 0x44, static_cast<std::uint32_t>(reg(REG_EFL)));
    // The record's order differs from that of the saved array, so each register is looked up by
    // name. RSP, at index 4, goes to 0x78 + 32 = 0x98.
    const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI, REG_R8,
                         REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    for (std::size_t i = 0; i < std::size(order); ++i) out.put64(at + 0x78 + 8 * i, reg(order[i]));
    // The pointer may be null when no floating-point state was saved; that area then stays zero.
    if (context->uc_mcontext.fpregs) {
        // The saved floating-point state has the same 512-byte layout as the record's.
        out.putBytes(at + 0x100, context->uc_mcontext.fpregs, 512);
        out.put32(at + 0x34, context->uc_mcontext.fpregs->mxcsr);
    }
#else
    (void)context;
#endif
}

// Zero stands for an unknown pointer, for which readStack returns an empty window.
std::uint64_t stackPointerOf(const ucontext_t* context) {
#if defined(__x86_64__)
    return context ? static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RSP]) : 0;
#elif defined(__aarch64__)
    return context ? context->uc_mcontext.sp : 0;
#else
    (void)context;
    return 0;
#endif
}

void writeSystemInfo(Builder& out, std::size_t at, std::uint32_t versionRva, const utsname& system) {
    out.put16(at + 0, kArchitectureAmd64);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // The shift binds tighter than the or, so 8 processors give 0x0108: the count in the low byte,
    // the 1 in the high one. More than 255 processors are stored as 255.
    out.put16(at + 6, static_cast<std::uint16_t>(static_cast<std::uint8_t>(processors > 255 ? 255 : processors)) |
                          std::uint16_t(1) << 8); // one byte each: processors, workstation
    unsigned major = 0, minor = 0, build = 0;
    // Scanning stops at the first text that doesn't fit: "6.8.0-45-generic" gives 6, 8 and 0.
    // Numbers not reached keep their zeros.
    std::sscanf(system.release, "%u.%u.%u", &major, &minor, &build);
    out.put32(at + 8, major);
    out.put32(at + 12, minor);
    out.put32(at + 16, build);
    out.put32(at + 20, kPlatformLinux);
    out.put32(at + 24, versionRva);
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // The processor returns its vendor text in the order b, d, c, and the record keeps that
        // order.
        out.put32(at + 32, b);
        out.put32(at + 36, d);
        out.put32(at + 40, c);
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        // A value of 0x6A9 splits into family 6, model 10 and stepping 9, and the last two are
        // packed as 0x0A09. The unsplit value is saved as well.
        const unsigned family = (a >> 8) & 0xF, model = (a >> 4) & 0xF, stepping = a & 0xF;
        out.put16(at + 2, static_cast<std::uint16_t>(family));
        out.put16(at + 4, static_cast<std::uint16_t>((model << 8) | stepping));
        out.put32(at + 44, a);
        out.put32(at + 48, d);
    }
#endif
}

// The GNU build id of every loaded object, by the object's lowest mapped address.
std::map<std::uint64_t, std::vector<std::byte>> buildIds() {
    std::map<std::uint64_t, std::vector<std::byte>> ids;
    // The callback has to be a plain function, so the lambda captures nothing and gets the map
    // through the data pointer. Returning 0 lets the walk go on to the next object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<std::map<std::uint64_t, std::vector<std::byte>>*>(data);
            std::uint64_t lowest = UINT64_MAX;
            std::vector<std::byte> id;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD)
                    lowest = std::min<std::uint64_t>(lowest, info->dlpi_addr + segment.p_vaddr);
                // The first build id found is kept; later note segments are passed over, while
                // load segments still count towards the lowest address.
                if (segment.p_type != PT_NOTE || !id.empty()) continue;
                const auto* note = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
                std::size_t at = 0;
                while (at + sizeof(ElfW(Nhdr)) <= segment.p_memsz) {
                    ElfW(Nhdr) header;
                    std::memcpy(&header, note + at, sizeof header);
                    const std::size_t name = at + sizeof header;
                    // Name and contents are each padded to 4 bytes. For a note at 0 with a 4-byte
                    // name and a 20-byte id, the name is at 12, the id at 16 and the next note at
                    // 36.
                    const std::size_t desc = name + ((header.n_namesz + 3) & ~3u);
                    const std::size_t next = desc + ((header.n_descsz + 3) & ~3u);
                    // A note that claims to reach beyond its segment ends the walk before its
                    // contents are read.
                    if (next > segment.p_memsz) break;
                    // The size of 4 includes the closing zero of "GNU", which the comparison
                    // checks too.
                    if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
                        std::memcmp(note + name, "GNU", 4) == 0) {
                        const auto* bytes = reinterpret_cast<const std::byte*>(note + desc);
                        id.assign(bytes, bytes + header.n_descsz);
                        break;
                    }
                    at = next;
                }
            }
            // Rounded down to a page, the address can equal the start of a mapping, by which
            // writeMinidump looks the id up.
            if (!id.empty() && lowest != UINT64_MAX) found[lowest & ~std::uint64_t(0xFFF)] = std::move(id);
            return 0;
        },
        &ids);
    return ids;
}

// The file is readable and writable by its owner alone, as a dump holds raw memory. An interrupted
// write is tried again and a short one continued; any other failure ends the loop.
bool writeAll(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Closing comes first in the test, so the descriptor is released even after a failed write,
    // and an error reported by close counts as failure.
    return ::close(fd) == 0 && done == bytes.size();
}

} // namespace

bool writeMinidump(const std::filesystem::path& path, const MinidumpCrash& crash) {
    const std::vector<Mapping> mappings = readMappings();
    Builder out;
    constexpr std::uint32_t streamCount = 5;
    // Header and directory hold the first 32 + 60 bytes; their contents follow once the positions
    // are known.
    const std::size_t header = out.reserve(32);
    const std::size_t directory = out.reserve(12 * streamCount);
    std::uint32_t stream = 0;
    // Takes the next free directory slot. It must be called exactly streamCount times: one call
    // more would overwrite the data behind the directory, one fewer would leave an empty slot.
    const auto entry = [&](std::uint32_t type, std::uint32_t size, std::uint32_t rva) {
        const std::size_t at = directory + 12 * stream++;
        out.put32(at, type);
        out.put32(at + 4, size);
        out.put32(at + 8, rva);
    };

    utsname system{};
    uname(&system);
    const std::uint32_t versionRva = out.appendString(std::string(system.sysname) + " " + system.release + " " +
                                                      system.version + " " + system.machine);
    out.align(8);
    const std::uint32_t systemRva = out.rva();
    writeSystemInfo(out, out.reserve(56), versionRva, system);
    entry(kSystemInfoStream, 56, systemRva);

    out.align(16);
    // The exception and the thread both refer to this one copy of the registers.
    const std::uint32_t contextRva = out.rva();
    writeContext(out, out.reserve(kContextSize), crash.context);

    const StackWindow stack = readStack(stackPointerOf(crash.context), mappings);
    out.align(16);
    const std::uint32_t stackRva = out.rva();
    out.putBytes(out.reserve(stack.bytes.size()), stack.bytes.data(), stack.bytes.size());
    const auto stackSize = static_cast<std::uint32_t>(stack.bytes.size());

    out.align(8);
    const std::uint32_t exceptionRva = out.rva();
    {
        const std::size_t at = out.reserve(168);
        out.put32(at, static_cast<std::uint32_t>(crash.thread));
        out.put32(at + 8, crash.code);
        out.put32(at + 12, 1); // not continuable
        out.put64(at + 24, crash.address);
        // An access violation carries two parameters, the kind of access and the address touched.
        // For other codes the parameter count stays zero.
        if (crash.code == 0xC0000005) {
            out.put32(at + 32, 2);
            out.put64(at + 40, crash.write ? 1 : 0);
            out.put64(at + 48, crash.dataAddress);
        }
        out.put32(at + 160, kContextSize);
        out.put32(at + 164, contextRva);
    }
    entry(kExceptionStream, 168, exceptionRva);

    const std::uint32_t threadsRva = out.rva();
    {
        // A count of one and a single 48-byte thread record; other threads aren't listed.
        const std::size_t at = out.reserve(4 + 48);
        out.put32(at, 1);
        out.put32(at + 4, static_cast<std::uint32_t>(crash.thread));
        out.put64(at + 4 + 24, stack.start);
        out.put32(at + 4 + 32, stackSize);
        out.put32(at + 4 + 36, stackRva);
        out.put32(at + 4 + 40, kContextSize);
        out.put32(at + 4 + 44, contextRva);
    }
    entry(kThreadListStream, 4 + 48, threadsRva);

    const std::uint32_t memoryRva = out.rva();
    {
        const std::size_t at = out.reserve(4 + 16);
        out.put32(at, 1);
        out.put64(at + 4, stack.start);
        out.put32(at + 12, stackSize);
        // The same position as in the thread record, so the stack bytes are stored once.
        out.put32(at + 16, stackRva);
    }
    entry(kMemoryListStream, 4 + 16, memoryRva);

    // Modules: each file mapped from offset 0, up to the end of its last following mapping.
    struct Module {
        std::uint64_t base, end;
        std::string path;
        // These stay zero for a module without a build id, which then has no such record.
        std::uint32_t nameRva = 0, idRva = 0, idSize = 0;
    };
    std::vector<Module> modules;
    for (const Mapping& m : mappings) {
        // Leaves out unnamed memory and names such as "[stack]". Unnamed ranges between two parts
        // of a file don't split it, since the comparison is with the last module: 0x1000-0x2000
        // and 0x3000-0x5000 of one path become 0x1000-0x5000.
        if (m.path.empty() || m.path[0] != '/') continue;
        if (!modules.empty() && modules.back().path == m.path) {
            modules.back().end = m.end;
            continue;
        }
        if (m.offset == 0) modules.push_back({m.start, m.end, m.path});
    }
    const std::map<std::uint64_t, std::vector<std::byte>> ids = buildIds();
    for (Module& module : modules) {
        // Names and id records must all be appended before the list is reserved, because its
        // entries have to lie side by side.
        module.nameRva = out.appendString(module.path);
        const auto id = ids.find(module.base);
        if (id == ids.end()) continue;
        // The code-view record of an ELF file: "BpEL" and its build id, so tools find its symbols.
        out.align(4);
        module.idRva = out.rva();
        module.idSize = static_cast<std::uint32_t>(4 + id->second.size());
        const std::size_t at = out.reserve(module.idSize);
        out.put32(at, 0x4C457042);
        out.putBytes(at + 4, id->second.data(), id->second.size());
    }
    out.align(8);
    const std::uint32_t modulesRva = out.rva();
    {
        // The count is followed by 108 bytes for each module: two modules take 220 bytes, with
        // entries at 4 and 112.
        const std::size_t at = out.reserve(4 + 108 * modules.size());
        out.put32(at, static_cast<std::uint32_t>(modules.size()));
        for (std::size_t i = 0; i < modules.size(); ++i) {
            const std::size_t m = at + 4 + 108 * i;
            out.put64(m, modules[i].base);
            out.put32(m + 8, static_cast<std::uint32_t>(modules[i].end - modules[i].base));
            out.put32(m + 20, modules[i].nameRva);
            out.put32(m + 76, modules[i].idSize);
            out.put32(m + 80, modules[i].idRva);
        }
    }
    entry(kModuleListStream, static_cast<std::uint32_t>(4 + 108 * modules.size()), modulesRva);

    out.put32(header, kSignature);
    out.put32(header + 4, kVersion);
    out.put32(header + 8, streamCount);
    out.put32(header + 12, static_cast<std::uint32_t>(directory));
    out.put32(header + 20, static_cast<std::uint32_t>(std::time(nullptr)));
    // The path isn't touched before this point, when the image is complete.
    return writeAll(path, out.bytes());
}

} // namespace ts2::platform
