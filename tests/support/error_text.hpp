#pragma once
// The text of the runtime error a call throws, or "no error".

#include <stdexcept>
#include <string>

namespace ts2::test {

template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

} // namespace ts2::test
