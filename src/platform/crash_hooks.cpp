/*
 * Turns fatal signals, std::terminate and pure virtual calls into one CrashSignal record, hands it
 * to the stored crash entry on the crashed thread, and ends the process by a signal's default
 * action should the entry return. Signals come in through onSignal, the other two through
 * raiseCrash, and both finish in endWithSignal. installCrashHooks stores the entry before it
 * registers the handlers, so that a crash in between already finds it. An alternate stack belongs
 * to one thread, so further threads have to call ensureAlternateSignalStack themselves. WakeEvent
 * wraps an eventfd, which needs no more than write and poll inside a handler.
 */
#include "platform/crash_hooks.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ts2::platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// Room for the crash entry, which only stores a few values, sets an event and waits.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;

// Atomic because a crash on one thread may read it while another stores it. While it is null, a
// crash goes straight on to endWithSignal.
std::atomic<CrashEntry> theEntry{nullptr};

std::uintptr_t programCounter(const ucontext_t& context) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(context.uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

std::uintptr_t stackPointer(const ucontext_t& context) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(context.uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

// Outside x86-64 the answer is false without a look at the context, so false there doesn't prove a
// read.
bool wasWrite(const ucontext_t& context) {
#if defined(__x86_64__)
    return (context.uc_mcontext.gregs[REG_ERR] & 2) != 0; // the page fault's write bit
#else
    (void)context;
    return false;
#endif
}

void onSignal(int signal, siginfo_t* info, void* contextPointer) {
    const int savedErrno = errno;
    const auto* context = static_cast<const ucontext_t*>(contextPointer);
    CrashSignal crash;
    crash.signal = signal;
    crash.context = context;
    crash.thread = currentThreadId();
    crash.address = context ? programCounter(*context) : 0;
    const bool memoryFault = signal == SIGSEGV || signal == SIGBUS;
    // For SIGFPE and SIGILL, si_addr names the faulting instruction and not data, so signals other
    // than the two memory faults leave 0 here.
    crash.dataAddress = memoryFault && info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    crash.write = memoryFault && context && wasWrite(*context);
    crash.code =
        exceptionCodeOf(signal, info ? info->si_code : 0, crash.dataAddress, context ? stackPointer(*context) : 0);
    if (const CrashEntry entry = theEntry.load()) entry(crash);
    errno = savedErrno;
    endWithSignal(signal);
}

void onTerminate() {
    // An exception that nothing caught reaches terminate with the exception still current.
    const bool uncaught = static_cast<bool>(std::current_exception());
    // 0xE06D7363 is the code the Windows C++ run-time uses for a thrown exception. Terminate
    // without a current exception, as when a joinable std::thread is destroyed, gets 0xE0000001.
    raiseCrash(uncaught ? 0xE06D7363u : 0xE0000001u);
}

// Owns one thread's alternate stack. The kernel has to be told to stop using the memory before it
// is unmapped; otherwise a late signal on this thread would run on pages that are gone.
struct AlternateStack {
    void* memory = nullptr;
    ~AlternateStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, kAlternateStackBytes);
    }
};

} // namespace

std::uint32_t exceptionCodeOf(int signal, int reason, std::uintptr_t dataAddress, std::uintptr_t stackPointer) {
    switch (signal) {
    case SIGSEGV: {
        // A touch just below (or at) the stack pointer is the guard page of an exhausted stack.
        constexpr std::uintptr_t near = 64 * 1024;
        // With the stack pointer at 0x7F0000100000, a touch at 0x7F00000FFFF8 lies 8 bytes below
        // it and counts as a stack overflow; a touch at 0x10, as through a null pointer, is far
        // away and stays an access violation. A stack pointer of 0 means unknown and rules the
        // overflow out.
        if (stackPointer != 0 && dataAddress + near >= stackPointer && dataAddress <= stackPointer + near)
            return 0xC00000FD;
        return 0xC0000005;
    }
    case SIGBUS: return reason == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGILL: return reason == ILL_PRVOPC || reason == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
    case SIGFPE:
        switch (reason) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        // A SIGFPE sent by kill or raise carries none of the reasons above and is reported as an
        // invalid operation.
        default: return 0xC0000090;
        }
    case SIGABRT: return 0xE0000002;
    case SIGTRAP: return 0x80000003;
    default: return 0xC0000005;
    }
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGKILL: return "SIGKILL";
    default: return "";
    }
}

bool ensureAlternateSignalStack() {
    // One holder per thread: a repeated call returns at once, and the destructor runs when the
    // thread ends. The holder gets the memory only after sigaltstack took it, so a failed attempt
    // leaves nothing to undo and can be tried again.
    thread_local AlternateStack holder;
    if (holder.memory) return true;
    void* memory = mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAlternateStackBytes);
        return false;
    }
    holder.memory = memory;
    return true;
}

bool installCrashHooks(CrashEntry entry) {
    theEntry.store(entry);
    // A failure here doesn't change the result: the handlers then run on the thread's normal
    // stack, which serves for crashes other than an exhausted stack.
    ensureAlternateSignalStack();
    bool all = true;
    for (const int signal : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        // SA_SIGINFO brings the reason, the address and the registers; SA_ONSTACK is what lets
        // onSignal run at all when the normal stack has no room left for its frame.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) != 0) all = false;
    }
    std::set_terminate(onTerminate);
    return all;
}

// No signal has been delivered here, so the record is filled by hand and the given code is kept as
// it is. The context lives in this frame, which stays valid while the entry runs.
void raiseCrash(std::uint32_t code) {
    ucontext_t context;
    getcontext(&context);
    CrashSignal crash;
    crash.code = code;
    crash.signal = SIGABRT;
    crash.context = &context;
    crash.thread = currentThreadId();
    crash.address = programCounter(context);
    if (const CrashEntry entry = theEntry.load()) entry(crash);
    endWithSignal(SIGABRT);
}

// The default action is restored first, or raise would enter onSignal again. The signal is blocked
// while its own handler runs, so without the unblocking raise would leave it pending and the
// process would end by _exit, with no signal in its exit status.
void endWithSignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // A signal whose default action doesn't end the process (it can't be one of ours): end anyway.
    _exit(128 + signal);
}

pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool startThread(void (*body)(), std::size_t stackBytes) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // The function pointer itself travels as the thread's argument and is cast back inside the
    // lambda, so nothing is allocated that somebody would have to free.
    const int result = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            reinterpret_cast<void (*)()>(argument)();
            return nullptr;
        },
        reinterpret_cast<void*>(body));
    pthread_attr_destroy(&attributes);
    return result == 0;
}

// EFD_NONBLOCK makes a write to a full counter fail instead of blocking the crashed thread; the
// event is set by then anyway. A failed eventfd leaves a negative descriptor, which valid()
// reports.
WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
    if (fd_ >= 0) close(fd_);
}

void WakeEvent::set() {
    if (fd_ < 0) return;
    const std::uint64_t one = 1;
    // Never read back: the counter stays non-zero, so the event stays set.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

bool WakeEvent::isSet() const { return wait(0); }

// The same event fills both slots, so a result of 0 or more means that it is set.
bool WakeEvent::wait(int timeoutMs) const { return waitEither(*this, *this, timeoutMs) >= 0; }

// poll passes over negative descriptors, so one unusable event leaves the other working, while two
// return at once instead of waiting for nothing. When both are set, the first wins.
int WakeEvent::waitEither(const WakeEvent& first, const WakeEvent& second, int timeoutMs) {
    if (first.fd_ < 0 && second.fd_ < 0) return -1;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (true) {
        pollfd fds[2] = {{first.fd_, POLLIN, 0}, {second.fd_, POLLIN, 0}};
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long passed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            // A signal can interrupt poll, so each round waits only for what is left: of 500 ms
            // with 120 gone, 380. Starting over with the full time could stretch the wait without
            // end.
            wait = passed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - passed);
        }
        const int ready = poll(fds, 2, wait);
        if (ready > 0) {
            if (fds[0].revents & POLLIN) return 0;
            if (fds[1].revents & POLLIN) return 1;
            return -1; // an invalid descriptor: such an event never comes
        }
        if (ready == 0) return -1;
        if (errno != EINTR) return -1;
    }
}

} // namespace ts2::platform

// The program's own pure-virtual-call handler: a call through a half-built or half-destroyed
// object comes here instead of the run-time library's message and abort.
extern "C" void __cxa_pure_virtual() { ts2::platform::raiseCrash(0xE0000003); }
