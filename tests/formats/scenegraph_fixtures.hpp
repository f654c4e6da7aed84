#pragma once
#include "support/error_text.hpp"
// Little builders for scenegraph resources in tests: headers, block headers
// and the shared parts, over ts2::test::ByteBuilder.

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ts2::test::sg {

inline ByteBuilder& block(ByteBuilder& b, std::string_view name, std::uint32_t version, std::uint32_t id = 0) {
    return b.str7(name).u32(id).u32(version);
}

// A versioned header with no links and these block ids.
inline ByteBuilder& header(ByteBuilder& b, std::initializer_list<std::uint32_t> ids) {
    b.u32(0xFFFF0001).u32(0).u32(static_cast<std::uint32_t>(ids.size()));
    for (auto id : ids) b.u32(id);
    return b;
}

// An object-graph part with no extensions; the tag from graph version 4 on.
inline ByteBuilder& graph(ByteBuilder& b, std::uint32_t version = 4, std::string_view tag = "") {
    block(b, "cObjectGraphNode", version).u32(0);
    if (version >= 4) b.str7(tag);
    return b;
}

inline ByteBuilder& composition(ByteBuilder& b, std::string_view tag, std::initializer_list<std::uint32_t> children,
                                std::initializer_list<std::uint32_t> extensions = {}) {
    block(b, "cCompositionTreeNode", 11);
    block(b, "cObjectGraphNode", 4).u32(static_cast<std::uint32_t>(extensions.size()));
    for (auto e : extensions) b.u8(0).u8(0).u32(e);
    b.str7(tag).u32(static_cast<std::uint32_t>(children.size()));
    for (auto c : children) b.u8(1).u8(0).u32(c);
    return b;
}

inline ByteBuilder& transform(ByteBuilder& b, std::string_view tag, std::uint32_t bone,
                              std::initializer_list<std::uint32_t> children = {}) {
    block(b, "cTransformNode", 7, 0x65246462);
    composition(b, tag, children);
    b.f32(1).f32(2).f32(3).f32(0).f32(0).f32(0).f32(1);
    return b.u32(bone);
}

using ts2::test::errorOf;

} // namespace ts2::test::sg
