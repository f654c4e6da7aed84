#pragma once
// The text of the std::runtime_error that a call throws, for checking readers' error texts.

#include <stdexcept>
#include <string>

namespace ts2::test {

// The error's text, or "no error" when the call returns.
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
