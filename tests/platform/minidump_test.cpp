/*
 * Covers the pieces used around a crash: writing a minidump, walking and naming a stack, turning
 * signals into exception codes, waking a waiter, and telling a live process by id and start time.
 * The dump test describes its own running process, writes the file and reads it back; the stack
 * test feeds the addresses of a walk into the symbol lookup. No crash is raised.
 */
#include "platform/crash_hooks.hpp"
#include "platform/minidump.hpp"
#include "platform/process_info.hpp"
#include "platform/stack_walk.hpp"

#include "support/minidump_reader.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ts2::platform {
namespace {

TEST(Minidump, WritesAThreadWhoseStackHoldsItsStackPointer) {
    test::TempFolder folder;
    ucontext_t context;
    // getcontext takes the registers of this running thread, so the stack pointer in the dump lies
    // in its live stack. crash keeps a pointer to context, which has to outlive the write.
    getcontext(&context);
    MinidumpCrash crash;
    crash.code = 0xC0000005;
    crash.address = 0x1234;
    crash.thread = currentThreadId();
    crash.context = &context;
    const auto path = folder / "orvane.dmp";
    ASSERT_TRUE(writeMinidump(path, crash));

    const test::MinidumpSummary dump = test::readMinidump(test::readFile(path));
    for (std::uint32_t type : {3u, 4u, 5u, 6u, 7u}) EXPECT_EQ(dump.streams.count(type), 1u) << type;
    EXPECT_EQ(dump.exceptionCode, 0xC0000005u);
    EXPECT_EQ(dump.exceptionAddress, 0x1234u);
    EXPECT_EQ(dump.exceptionThread, static_cast<std::uint32_t>(crash.thread));
    EXPECT_EQ(dump.threadId, dump.exceptionThread);
    EXPECT_GT(dump.stackSize, 0u);
    EXPECT_GE(dump.stackPointer, dump.stackStart);
    EXPECT_LT(dump.stackPointer, dump.stackStart + dump.stackSize);
    const std::string self = executablePath().string();
    const auto module = std::find(dump.modules.begin(), dump.modules.end(), self);
    // Stops the test on a miss, because the position found also indexes codeViews, which runs
    // parallel to modules.
    ASSERT_NE(module, dump.modules.end()) << self;
    // The program's build id names it for symbol tools.
    const std::vector<std::byte>& codeView = dump.codeViews[module - dump.modules.begin()];
    ASSERT_GE(codeView.size(), 4u + 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(codeView.data()), 4), "BpEL");
}

TEST(Minidump, CantCreateTheFile) {
    MinidumpCrash crash;
    EXPECT_FALSE(writeMinidump("/nonexistent-folder/x/orvane.dmp", crash));
}

// noinline keeps a frame for this function. Inlined, it would vanish, and frames[0] and frames[1]
// would no longer be walkHere and its test.
__attribute__((noinline)) std::vector<std::uintptr_t> walkHere() {
    ucontext_t context;
    getcontext(&context);
    return walkStack(context, 48);
}

TEST(StackWalk, NamesTheCallersOfThisTest) {
    const std::vector<std::uintptr_t> frames = walkHere();
    ASSERT_GE(frames.size(), 3u);
    Symbolizer symbols;
    const CodePlace first = symbols.locate(frames[0], false);
    EXPECT_EQ(first.modulePath, executablePath().string());
    EXPECT_NE(first.function.find("walkHere"), std::string::npos) << first.function;
    // Line information exists only in builds with debug information.
    if (!first.sourceFile.empty()) {
        EXPECT_NE(first.sourceFile.find("minidump_test.cpp"), std::string::npos) << first.sourceFile;
    }
    // frames[1] is a return address, which points behind its call and may already belong to the
    // next line; frames[0] was the captured position itself. The flag differs accordingly.
    const CodePlace second = symbols.locate(frames[1], true);
    EXPECT_NE(second.function.find("NamesTheCallersOfThisTest"), std::string::npos) << second.function;
    EXPECT_EQ(walkStack(ucontext_t{}, 0).size(), 0u);
    const CodePlace nowhere = symbols.locate(0x10, false);
    EXPECT_TRUE(nowhere.modulePath.empty());
    EXPECT_EQ(nowhere.offset, 0x10u);
}

TEST(CrashHooks, SignalsMapToExceptionCodes) {
    EXPECT_EQ(exceptionCodeOf(SIGSEGV, SEGV_MAPERR, 0, 0x7ff000000000), 0xC0000005u);
    // Signal and signal code are the same as above; the fault address 8 bytes below the stack
    // pointer is what changes the result.
    EXPECT_EQ(exceptionCodeOf(SIGSEGV, SEGV_MAPERR, 0x7ff000000000 - 8, 0x7ff000000000), 0xC00000FDu);
    EXPECT_EQ(exceptionCodeOf(SIGFPE, FPE_INTDIV, 0, 0), 0xC0000094u);
    EXPECT_EQ(exceptionCodeOf(SIGFPE, FPE_FLTDIV, 0, 0), 0xC000008Eu);
    EXPECT_EQ(exceptionCodeOf(SIGILL, ILL_ILLOPC, 0, 0), 0xC000001Du);
    EXPECT_EQ(exceptionCodeOf(SIGILL, ILL_PRVOPC, 0, 0), 0xC0000096u);
    EXPECT_EQ(exceptionCodeOf(SIGBUS, BUS_ADRERR, 0, 0), 0xC0000006u);
    EXPECT_EQ(exceptionCodeOf(SIGABRT, 0, 0, 0), 0xE0000002u);
    EXPECT_EQ(exceptionCodeOf(SIGTRAP, 0, 0, 0), 0x80000003u);
}

TEST(CrashHooks, WakeEventStaysSet) {
    WakeEvent a, b;
    ASSERT_TRUE(a.valid());
    EXPECT_FALSE(a.wait(0));
    // Neither is set, so the wait runs out and gives -1; once b is set, the result is its
    // position, 1.
    EXPECT_EQ(WakeEvent::waitEither(a, b, 10), -1);
    b.set();
    EXPECT_EQ(WakeEvent::waitEither(a, b, -1), 1);
    EXPECT_TRUE(b.isSet());
    // -1 waits without limit, so this would hang if an earlier wait had used the event up.
    EXPECT_TRUE(b.wait(-1));
}

TEST(ProcessInfo, StartTimeNamesALiveProcess) {
    const std::uint32_t self = currentProcessId();
    const std::uint64_t started = processStartTime(self);
    EXPECT_NE(started, 0u);
    EXPECT_TRUE(processRunning(self, started));
    // An id can be used again by a later process, so a start time that is off by one counts as
    // another process.
    EXPECT_FALSE(processRunning(self, started + 1));
    EXPECT_FALSE(processRunning(0, started));
    // This id lies above the highest that Linux hands out, so no process can have it.
    EXPECT_EQ(processStartTime(0x7FFFFFF0), 0u);
}

} // namespace
} // namespace ts2::platform
