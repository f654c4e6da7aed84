// The crash note's XML fields and the crash read from them, as an earlier-run report shows them.
#include "diagnostics/crash_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    ts2::crash::EarlierRun run;
    run.eventData = ts2::crash::readEventData(xml);
    (void)ts2::crash::earlierRunText(run, {std::string(xml.substr(0, 64))});
    return 0;
}
