#include "formats/luascript.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;
namespace lua = ts2::luascript;

ByteBuilder header(unsigned sizeT) {
    ByteBuilder b;
    b.u8(0x1B).raw("Lua").u8(0x50).u8(1).u8(4).u8(sizeT).u8(4).u8(6).u8(8).u8(9).u8(9).u8(8);
    return b.f32(0).u32(0x12345678); // the test number, copied unread
}

// A string as a chunk stores it: size_t length counting the closing zero, 0 for none.
void str(ByteBuilder& b, unsigned sizeT, const std::string& s, bool present = true) {
    const std::uint64_t n = present ? s.size() + 1 : 0;
    if (sizeT == 8) b.u64(n);
    else b.u32(static_cast<std::uint32_t>(n));
    if (present) b.raw(s).u8(0);
}

// A function with one string of each kind and `nested` levels of one child each.
void function(ByteBuilder& b, unsigned sizeT, int nested, const std::string& source = "@obj.lua") {
    str(b, sizeT, source, !source.empty());
    b.i32(3).u8(1).u8(2).u8(0).u8(5); // line defined, upvalues, params, vararg, stack
    b.u32(2).u32(10).u32(11);         // line information
    b.u32(1);
    str(b, sizeT, "count");
    b.u32(0).u32(4); // one local
    b.u32(1);
    str(b, sizeT, "self"); // one upvalue name
    b.u32(3).u8(0).u8(3).u64(0x4008000000000000ull).u8(4);
    str(b, sizeT, "hello");
    b.u32(nested > 0 ? 1 : 0);
    if (nested > 0) function(b, sizeT, nested - 1);
    b.u32(2).u32(0x1234).u32(0x5678); // code
}

std::vector<std::byte> chunk(unsigned sizeT, int nested, const std::string& source = "@obj.lua") {
    auto b = header(sizeT);
    function(b, sizeT, nested, source);
    return b.bytes;
}

TEST(LuaScriptResource, SplitsNameAndChunk) {
    ByteBuilder b;
    b.u32(0xABCD).str32("scriptName").raw(chunk(4, 0));
    const auto res = lua::checkChunk(b.bytes);
    EXPECT_EQ(res.header, 0xABCDu);
    EXPECT_EQ(res.name, "scriptName");
    EXPECT_EQ(res.chunk, chunk(4, 0));

    ByteBuilder shortChunk;
    shortChunk.u32(0).str32("n").u8(0x1B).raw("Lu");
    EXPECT_EQ(errorOf([&] { lua::checkChunk(shortChunk.bytes); }), "luascript: not a compiled Lua chunk");
    ByteBuilder notLua;
    notLua.u32(0).str32("n").raw("-- source text");
    EXPECT_EQ(errorOf([&] { lua::checkChunk(notLua.bytes); }), "luascript: not a compiled Lua chunk");
    ByteBuilder longName;
    longName.u32(0).u32(100).raw("abc");
    EXPECT_EQ(errorOf([&] { lua::checkChunk(longName.bytes); }), "BinaryReader: unexpected end of data");
}

} // namespace
