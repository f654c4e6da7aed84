#pragma once
// An owned, separately allocated value that is copied with its holder as a new copy.
// The pointee's type may still be incomplete where the holder is declared: the copy and
// delete functions are taken where the value is made, where the type is complete, so a
// record of another subsystem (a walk, a route, a reach) can sit in a SimObject that
// copies by value without that subsystem's headers.

#include <memory>
#include <utility>

namespace ts2::sim {

template <class T>
class Owned {
public:
    Owned() = default;
    Owned(std::nullptr_t) {}

    template <class... Args>
    static Owned make(Args&&... args) {
        Owned owned;
        owned.value_ = new T(std::forward<Args>(args)...);
        owned.copy_ = [](const T* from) -> T* { return new T(*from); };
        owned.destroy_ = [](T* value) { delete value; };
        return owned;
    }

    Owned(const Owned& other)
        : value_(other.value_ ? other.copy_(other.value_) : nullptr), copy_(other.copy_), destroy_(other.destroy_) {}
    Owned(Owned&& other) noexcept
        : value_(std::exchange(other.value_, nullptr)), copy_(other.copy_), destroy_(other.destroy_) {}
    Owned& operator=(const Owned& other) {
        if (this != &other) {
            Owned copy(other);
            swap(copy);
        }
        return *this;
    }
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            swap(other);
        }
        return *this;
    }
    Owned& operator=(std::nullptr_t) {
        reset();
        return *this;
    }
    ~Owned() { reset(); }

    void reset() {
        if (value_) destroy_(value_);
        value_ = nullptr;
    }
    void swap(Owned& other) noexcept {
        std::swap(value_, other.value_);
        std::swap(copy_, other.copy_);
        std::swap(destroy_, other.destroy_);
    }

    T* get() const { return value_; }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    bool operator==(std::nullptr_t) const { return value_ == nullptr; }

private:
    T* value_ = nullptr;
    T* (*copy_)(const T*) = nullptr;
    void (*destroy_)(T*) = nullptr;
};

} // namespace ts2::sim
