#pragma once
// A flat open-addressing map from resource key to a position in an entry
// list: one probe usually costs one cache line, which matters for indexes of
// a million entries.

#include "formats/resource_key.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ts2::content {

class KeyPositionMap {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    static constexpr std::size_t kMaxSize = kNone - 1;

    KeyPositionMap() : slots_(8), mask_(7) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The position kept for the key, or null.
    const std::uint32_t* find(const dbpf::ResourceKey& key) const {
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.position == kNone) return nullptr;
            if (s.key == key) return &s.position;
        }
    }
    std::uint32_t* find(const dbpf::ResourceKey& key) {
        return const_cast<std::uint32_t*>(static_cast<const KeyPositionMap*>(this)->find(key));
    }
    bool contains(const dbpf::ResourceKey& key) const { return find(key) != nullptr; }

    // Asks the processor to start loading the key's first slot.
    void prefetch(const dbpf::ResourceKey& key) const { __builtin_prefetch(&slots_[slotOf(key)]); }

    // Room for n keys without growing.
    void reserve(std::size_t n) {
        if (n > kMaxSize) throw std::length_error("resource index: too many entries");
        if (n * 4 > slots_.size() * 3) rehash(n);
    }

    // The slot of the key, holding `position` when the key is new; the bool
    // tells whether it was new.
    std::pair<std::uint32_t*, bool> tryEmplace(const dbpf::ResourceKey& key, std::uint32_t position) {
        if ((size_ + 1) * 4 > slots_.size() * 3) reserve(size_ + 1);
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.position == kNone) {
                s.key = key;
                s.position = position;
                ++size_;
                return {&s.position, true};
            }
            if (s.key == key) return {&s.position, false};
        }
    }

    bool erase(const dbpf::ResourceKey& key) {
        std::size_t i = slotOf(key);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].position == kNone) return false;
            if (slots_[i].key == key) break;
        }
        // Shift later members of the probe run back so no lookup stops early.
        for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            Slot& s = slots_[j];
            if (s.position == kNone) break;
            const std::size_t home = slotOf(s.key);
            // Move s into the hole at i unless its home lies cyclically in (i, j].
            const bool homeBetween = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!homeBetween) {
                slots_[i] = s;
                i = j;
            }
        }
        slots_[i].position = kNone;
        --size_;
        return true;
    }

private:
    struct Slot {
        dbpf::ResourceKey key;
        std::uint32_t position = kNone;
    };

    std::size_t slotOf(const dbpf::ResourceKey& key) const {
        // The key hash is weak in its low bits, which pick the slot here.
        std::uint64_t h = dbpf::ResourceKeyHash{}(key);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return static_cast<std::size_t>(h) & mask_;
    }

    void rehash(std::size_t n) {
        std::size_t capacity = slots_.size();
        while (n * 4 > capacity * 3) capacity *= 2;
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        mask_ = capacity - 1;
        for (const Slot& s : old) {
            if (s.position == kNone) continue;
            std::size_t i = slotOf(s.key);
            while (slots_[i].position != kNone) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_;
    std::size_t size_ = 0;
};

} // namespace ts2::content
