/*
 * Runs jsonStringValue over small JSON texts, always asking for the key url. A missing key, a
 * value that isn't a string and a string left open all give an empty result.
 */
#include "formats/json_string.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonStringValue, FindsTheKeysStringValue) {
    const struct {
        std::string json;
        std::string value;
    } cases[] = {
        {R"({"url":"https:\/\/a\/b"})", "https://a/b"},
        {R"({"x":"url", "url" :  "later"})", "later"},
        {R"({"url": "\u0041\u00e9\"\\\n\t"})", "A\"\\\n\t"},
        {"{\"url\": \"\\n\\r\\b\\f\"}", "\n\r\b\f"},
        {R"({"url": "ab\u00)", ""},
        {R"({"url": "\u0")", "u0"},
        {R"({"url": "open)", ""},
        {R"({"url": 5})", ""},
        {R"({"url":)", ""},
        {R"({"other": "x"})", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ts2::jsonStringValue(c.json, "url"), c.value) << c.json;
}

} // namespace
