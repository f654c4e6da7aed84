/*
 * Parses a minidump held in memory into a MinidumpSummary. The header leads to the stream
 * directory, and the exception, thread list and module list streams are then followed through
 * their file offsets. Reads go through small lambdas that check bounds first, so a truncated or
 * inconsistent dump ends in a std::runtime_error rather than a partial result.
 */
#pragma once
// Reads back the parts of a minidump that tests check: its streams, the exception, the crashed
// thread's registers and stack memory, and the module names.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ts2::test {

// Fields of a stream that the dump lacks keep their zero or empty defaults, so a test that
// requires a stream should look in streams first. The entries of modules and codeViews correspond
// by index.
struct MinidumpSummary {
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> streams; // type -> (size, rva)
    std::uint32_t exceptionThread = 0;
    std::uint32_t exceptionCode = 0;
    std::uint64_t exceptionAddress = 0;
    std::uint32_t threadId = 0;
    std::uint64_t stackStart = 0;
    std::uint32_t stackSize = 0;
    std::uint64_t stackPointer = 0;
    std::uint64_t instructionPointer = 0;
    std::vector<std::string> modules;              // as ASCII (other units shown as '?')
    std::vector<std::vector<std::byte>> codeViews; // each module's code-view record (may be empty)
};

inline MinidumpSummary readMinidump(const std::vector<std::byte>& bytes) {
    const auto need = [&](std::uint64_t at, std::uint64_t count) {
        if (at + count > bytes.size()) throw std::runtime_error("minidump: out of bounds");
    };
    const auto u16 = [&](std::uint64_t at) {
        need(at, 2);
        // Copying rather than casting the pointer allows offsets that are not aligned.
        std::uint16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    const auto u32 = [&](std::uint64_t at) {
        need(at, 4);
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const auto u64 = [&](std::uint64_t at) {
        need(at, 8);
        std::uint64_t v;
        std::memcpy(&v, bytes.data() + at, 8);
        return v;
    };
    if (u32(0) != 0x504D444D) throw std::runtime_error("minidump: bad signature");
    // Only the low 16 bits are the format's version; the high half is left to the program that
    // wrote the dump.
    if ((u32(4) & 0xFFFF) != 0xA793) throw std::runtime_error("minidump: bad version");
    MinidumpSummary out;
    const std::uint32_t count = u32(8), directory = u32(12);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Directory entries are 12 bytes: type, size, offset. The 64-bit factor keeps the product
        // from wrapping for a huge count.
        const std::uint64_t at = directory + 12ull * i;
        out.streams[u32(at)] = {u32(at + 4), u32(at + 8)};
        // Checks the stream's whole extent here, even for types that are not parsed further.
        need(u32(at + 8), u32(at + 4));
    }
    // Stream 6 is the exception: thread id at 0, then the exception record from 8, whose address
    // field lies 16 bytes in, at 24.
    if (auto it = out.streams.find(6); it != out.streams.end()) {
        const std::uint32_t at = it->second.second;
        out.exceptionThread = u32(at);
        out.exceptionCode = u32(at + 8);
        out.exceptionAddress = u64(at + 24);
    }
    if (auto it = out.streams.find(3); it != out.streams.end()) {
        const std::uint32_t at = it->second.second;
        // Only the first thread in the list is read, so the crashed thread has to be written
        // first. Its record begins after the 4-byte count.
        if (u32(at) == 0) throw std::runtime_error("minidump: no thread");
        out.threadId = u32(at + 4);
        out.stackStart = u64(at + 4 + 24);
        out.stackSize = u32(at + 4 + 32);
        need(u32(at + 4 + 36), out.stackSize);
        const std::uint32_t contextSize = u32(at + 4 + 40), context = u32(at + 4 + 44);
        // 1232 bytes is the size of the x64 CONTEXT, in which Rsp lies at 0x98 and Rip at 0xF8;
        // another architecture's context is rejected.
        if (contextSize != 1232) throw std::runtime_error("minidump: bad context size");
        need(context, contextSize);
        out.stackPointer = u64(context + 0x98);
        out.instructionPointer = u64(context + 0xF8);
    }
    if (auto it = out.streams.find(4); it != out.streams.end()) {
        const std::uint32_t at = it->second.second, n = u32(at);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Module records are 108 bytes each and follow the 4-byte count; the name's offset is
            // at 20 and the code-view size and offset are at 76 and 80.
            const std::uint32_t nameRva = u32(at + 4 + 108ull * i + 20);
            const std::uint32_t length = u32(nameRva);
            std::string name;
            // The length is in bytes of UTF-16, so 10 means five units. A character stored as a
            // surrogate pair becomes two '?'.
            for (std::uint32_t k = 0; k < length / 2; ++k) {
                const std::uint16_t unit = u16(nameRva + 4 + 2ull * k);
                name += unit < 0x80 ? static_cast<char>(unit) : '?';
            }
            out.modules.push_back(name);
            const std::uint32_t cvSize = u32(at + 4 + 108ull * i + 76), cvRva = u32(at + 4 + 108ull * i + 80);
            need(cvRva, cvSize);
            out.codeViews.emplace_back(bytes.begin() + cvRva, bytes.begin() + cvRva + cvSize);
        }
    }
    return out;
}

} // namespace ts2::test
