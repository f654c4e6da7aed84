#pragma once
// Small helpers for the record tests: the text of the error a call throws.

#include <stdexcept>
#include <string>

namespace ts2::test {

template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

} // namespace ts2::test
