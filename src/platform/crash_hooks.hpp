#pragma once
// The process's crash hooks: fatal signals, std::terminate and the pure-virtual-call handler all
// arrive at one crash entry with the crashed thread's registers and an exception code in the
// numbering that crash texts use (access violation 0xC0000005 and so on). The entry runs on the
// crashed thread, inside a signal handler for signals, so it may only use async-signal-safe calls;
// the events below are made for it.

#include <cstddef>
#include <cstdint>

#include <sys/types.h>
#include <ucontext.h>

namespace ts2::platform {

struct CrashSignal {
    std::uint32_t code = 0;              // exception code
    int signal = 0;                      // the signal whose default action ends the process afterwards
    std::uintptr_t address = 0;          // code address of the fault
    std::uintptr_t dataAddress = 0;      // the address touched, for an access violation
    bool write = false;                  // whether that touch was a write
    const ucontext_t* context = nullptr; // registers at the fault; valid while the crashed thread waits
    pid_t thread = 0;                    // kernel id of the crashed thread
};

// Runs on the crashed thread; it should not return (the hooks end the process if it does).
using CrashEntry = void (*)(const CrashSignal& crash);

// The code of a fatal signal: SIGSEGV is an access violation, or a stack overflow when the touched
// address lies within 64 KiB of the stack pointer; SIGFPE, SIGILL and SIGBUS by their reason;
// SIGABRT the program's own abort code 0xE0000002; SIGTRAP a breakpoint (0x80000003).
std::uint32_t exceptionCodeOf(int signal, int reason, std::uintptr_t dataAddress, std::uintptr_t stackPointer);

// The signal's own name ("SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT", "SIGTRAP"); "signal N"
// for another.
const char* signalName(int signal);

// Installs the signal handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP; on the alternate
// stack), the terminate handler and the entry of the pure-virtual-call handler; gives the calling
// thread an alternate signal stack. False when a handler can't be installed.
bool installCrashHooks(CrashEntry entry);

// Gives the calling thread an alternate signal stack once (freed when the thread ends), so that a
// stack overflow on it can still be handled. False when it can't be made.
bool ensureAlternateSignalStack();

// Hands a crash of the program's own code to the crash entry from ordinary code (terminate, pure
// virtual call, invalid parameter, the closing watchdog), with the caller's registers; the process
// then ends through SIGABRT's default action.
[[noreturn]] void raiseCrash(std::uint32_t code);

// Ends the process through the signal's default action (so its exit status names the signal).
[[noreturn]] void endWithSignal(int signal);

// The calling thread's kernel id.
pid_t currentThreadId();

// Starts a detached thread with the given stack size; false when it can't be made.
bool startThread(void (*body)(), std::size_t stackBytes);

// A manual-reset event whose set and wait are async-signal-safe: once set it stays set.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool valid() const { return fd_ >= 0; }
    void set();
    bool isSet() const;
    // Waits until set; timeoutMs < 0 waits without limit. True when set.
    bool wait(int timeoutMs) const;
    // Waits until one of the two is set: 0 or 1 for the first one found set, -1 on time-out.
    static int waitEither(const WakeEvent& first, const WakeEvent& second, int timeoutMs);

private:
    int fd_ = -1;
};

} // namespace ts2::platform
