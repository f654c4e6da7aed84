// Wall piece checks of every kind on a small lot made from the input: a check never changes the
// lot, leaves earlier refusals alone and agrees with itself without a list.
#include "build_lot.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzlot::Input in{data, size};
    fuzzlot::BuildLot b(in);
    const auto start = b.snapshot();
    ts2::content::BuildRefusals list{{1, 0, 0, 0}};
    while (!in.done()) {
        const std::uint8_t flags = in.byte();
        const ts2::content::WallSegment s{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                                          in.level()};
        const ts2::content::WallKind k{std::int32_t(in.byte() % 7),
                                       bool(flags & 1),
                                       bool(flags & 2),
                                       bool(flags & 4),
                                       bool(flags & 8),
                                       bool(flags & 16)};
        const std::size_t earlier = list.size();
        const bool allowed = b.edit->canPlaceWall(s, k, &list);
        if (list.front() != ts2::content::BuildRefusal{1, 0, 0, 0}) __builtin_trap();
        if (allowed && list.size() != earlier) __builtin_trap();
        if (b.edit->canPlaceWall(s, k, nullptr) != allowed) __builtin_trap();
        if (list.size() > 4096) list.resize(1);
    }
    if (b.snapshot() != start) __builtin_trap();
    return 0;
}
