/*
 * Runs the bytes through OpenSSL's EVP init, update and final calls, with the context freed on
 * every path by its unique_ptr.
 */
#include "platform/digest.hpp"

#include <openssl/evp.h>

#include <memory>

namespace ts2::platform {

std::optional<std::array<std::byte, 16>> md5(std::span<const std::byte> bytes) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context) return std::nullopt;
    std::array<std::byte, 16> digest{};
    unsigned int length = 0;
    // Init can fail where the library's configuration doesn't offer MD5, so the result of each
    // step is checked.
    if (EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1 ||
        length != digest.size())
        return std::nullopt;
    return digest;
}

} // namespace ts2::platform
