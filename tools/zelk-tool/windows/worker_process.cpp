// zelk-tool: the platform's side of epd's worker processes on Windows, which
// cannot fork: a worker is zelk-tool started again with the same command
// line, reading FILE again and speaking to its parent over two pipes.
#include <windows.h>
#include <io.h>

#include <bit>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool.h"

namespace {

// Present in a worker's environment: the digest of the text of FILE that
// its parent read.
constexpr wchar_t WORKER_VARIABLE[] = L"ZELK_TOOL_EPD_WORKER";
constexpr char WORKER_VARIABLE_NARROW[] = "ZELK_TOOL_EPD_WORKER";

// A channel is an index into this table: the pipe ends a process reads and
// writes (nullptr once closed); a slot is reused once its worker has ended.
struct Channel {
    HANDLE read;
    HANDLE write;
    bool used;
};
std::vector<Channel> channels;

// The digest of FILE's text, set by worker_input_matches before the first
// worker starts.
std::string input_digest;

// Every worker is put in this job, which kills them all when its last
// handle closes: when the parent ends, however it ends. Made at the first
// worker; nullptr where the system refuses one.
HANDLE worker_job = nullptr;
bool job_tried = false;

volatile std::sig_atomic_t stop_request = 0;

[[nodiscard]] int new_channel(HANDLE read, HANDLE write) {
    for (size_t k = 0; k < channels.size(); ++k) {
        if (channels[k].used) continue;
        channels[k] = Channel{read, write, true};
        return static_cast<int>(k);
    }
    channels.push_back(Channel{read, write, true});
    return static_cast<int>(channels.size() - 1);
}

[[nodiscard]] Channel* channel_of(int channel) {
    if (channel < 0 || static_cast<size_t>(channel) >= channels.size() || !channels[static_cast<size_t>(channel)].used)
        return nullptr;
    return &channels[static_cast<size_t>(channel)];
}

void close_handle(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

[[nodiscard]] HANDLE process_of(const WorkerProcess& worker) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(worker.id));
}

// FNV-1a over the text, as 16 hex digits.
std::string digest_of(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

void make_job() {
    job_tried = true;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return;
    }
    worker_job = job;
}

BOOL WINAPI note_stop_event(DWORD event) {
    stop_request = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    return TRUE;
}

// Starts this program again, suspended, with the command line it was given,
// standard input and output on the given pipe ends and only those (and
// standard error) inherited; the child learns it is a worker from the
// environment.
[[nodiscard]] bool start_self(HANDLE input, HANDLE output, PROCESS_INFORMATION& started) {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return false;
    const wchar_t* line = GetCommandLineW();
    std::vector<wchar_t> command(line, line + wcslen(line) + 1);  // CreateProcessW may write to it

    HANDLE error = nullptr;
    const HANDLE own_error = GetStdHandle(STD_ERROR_HANDLE);
    if (own_error != nullptr && own_error != INVALID_HANDLE_VALUE)
        (void)DuplicateHandle(GetCurrentProcess(), own_error, GetCurrentProcess(), &error, 0, TRUE,
                              DUPLICATE_SAME_ACCESS);
    HANDLE inherited[3] = {input, output, error};
    const DWORD inherited_count = error != nullptr ? 3 : 2;

    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = input;
    info.StartupInfo.hStdOutput = output;
    info.StartupInfo.hStdError = error;
    // Only the worker's own ends are inherited, so that no worker holds
    // another's pipe (or the parent's output) open.
    SIZE_T list_size = 0;
    (void)InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    bool have_list = list_size > 0 && InitializeProcThreadAttributeList(attributes, 1, 0, &list_size);
    if (have_list) {
        have_list = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                              inherited_count * sizeof(HANDLE), nullptr, nullptr);
        if (have_list) {
            info.lpAttributeList = attributes;
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        } else {
            DeleteProcThreadAttributeList(attributes);
        }
    }

    const std::wstring digest(input_digest.begin(), input_digest.end());
    (void)SetEnvironmentVariableW(WORKER_VARIABLE, digest.c_str());
    const BOOL made = CreateProcessW(path.data(), command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                     &info.StartupInfo, &started);
    (void)SetEnvironmentVariableW(WORKER_VARIABLE, nullptr);
    if (have_list) DeleteProcThreadAttributeList(attributes);
    close_handle(error);
    return made != 0;
}

}  // namespace

bool start_worker_process(WorkerProcess& worker, void (*)(int, void*), void*) {
    worker = WorkerProcess{-1, -1};
    if (!job_tried) make_job();
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_input = nullptr;
    HANDLE to_child = nullptr;
    HANDLE from_child = nullptr;
    HANDLE child_output = nullptr;
    if (!CreatePipe(&child_input, &to_child, &inheritable, 0)) return false;
    if (!CreatePipe(&from_child, &child_output, &inheritable, 0)) {
        close_handle(child_input);
        close_handle(to_child);
        return false;
    }
    // The parent's ends stay with the parent.
    (void)SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    (void)SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
    std::fflush(stdout);
    std::fflush(stderr);
    PROCESS_INFORMATION started{};
    const bool made = start_self(child_input, child_output, started);
    close_handle(child_input);
    close_handle(child_output);
    if (!made) {
        close_handle(to_child);
        close_handle(from_child);
        return false;
    }
    // In the job before it runs a single instruction: it cannot outlive us.
    if (worker_job != nullptr) (void)AssignProcessToJobObject(worker_job, started.hProcess);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    worker = WorkerProcess{static_cast<int64_t>(reinterpret_cast<intptr_t>(started.hProcess)),
                           new_channel(from_child, to_child)};
    return true;
}

bool channel_receive(int channel, void* data, size_t size) {
    Channel* ends = channel_of(channel);
    if (ends == nullptr || ends->read == nullptr) return false;
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        DWORD got = 0;
        const DWORD ask = size > 65536 ? 65536 : static_cast<DWORD>(size);
        if (!ReadFile(ends->read, bytes, ask, &got, nullptr) || got == 0) return false;
        bytes += got;
        size -= got;
    }
    return true;
}

bool channel_send(int channel, const void* data, size_t size) {
    Channel* ends = channel_of(channel);
    if (ends == nullptr || ends->write == nullptr) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD put = 0;
        const DWORD ask = size > 65536 ? 65536 : static_cast<DWORD>(size);
        if (!WriteFile(ends->write, bytes, ask, &put, nullptr) || put == 0) return false;
        bytes += put;
        size -= put;
    }
    return true;
}

// Anonymous pipes cannot be waited on: each is looked at with PeekNamedPipe
// (bytes waiting, or the other end gone), with short sleeps in between.
int wait_for_channels(const int* ids, size_t count, int timeout_ms, uint8_t* ready) {
    const auto start = std::chrono::steady_clock::now();
    DWORD nap = 1;
    for (;;) {
        if (stop_request != 0) return 0;
        int got = 0;
        for (size_t k = 0; k < count; ++k) {
            const Channel* ends = channel_of(ids[k]);
            DWORD waiting = 0;
            const bool readable =
                ends == nullptr || ends->read == nullptr ||
                !PeekNamedPipe(ends->read, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0;
            ready[k] = readable;
            got += readable;
        }
        if (got > 0) return got;
        const auto waited = std::chrono::steady_clock::now() - start;
        if (timeout_ms >= 0 && waited >= std::chrono::milliseconds(timeout_ms)) return 0;
        Sleep(nap);
        if (nap < 4) nap *= 2;
    }
}

std::string end_worker_process(WorkerProcess& worker, int grace_ms) {
    std::string how = "ended";
    if (worker.id < 0) return how;
    HANDLE process = process_of(worker);
    if (WaitForSingleObject(process, grace_ms > 0 ? static_cast<DWORD>(grace_ms) : 0) != WAIT_OBJECT_0) {
        (void)TerminateProcess(process, 1);
        (void)WaitForSingleObject(process, INFINITE);
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code)) {
        // Codes from 0xC0000000 on are the exceptions that ended a process
        // (0xC0000005: an access violation); abort() exits with 3.
        char text[64];
        if (code >= 0xC0000000u) std::snprintf(text, sizeof text, "ended with exception 0x%08lX", code);
        else std::snprintf(text, sizeof text, "exited with status %lu", code);
        how = text;
    }
    CloseHandle(process);
    if (Channel* ends = channel_of(worker.channel)) {
        close_handle(ends->read);
        close_handle(ends->write);
        ends->used = false;
    }
    worker = WorkerProcess{-1, -1};
    return how;
}

void close_worker_channel(WorkerProcess& worker) {
    if (Channel* ends = channel_of(worker.channel)) close_handle(ends->write);
}

// Windows has no signals between processes: a stop ends the worker at
// once, with the status a signal's death has on POSIX shells (128 + N).
void signal_worker_process(const WorkerProcess& worker, int signal) {
    if (worker.id < 0) return;
    (void)TerminateProcess(process_of(worker), static_cast<UINT>(128 + signal));
}

// Ctrl+C and Ctrl+Break (and the console closing) ask the run to stop.
void catch_stop_signals() { (void)SetConsoleCtrlHandler(note_stop_event, TRUE); }

int stop_signal() { return stop_request; }

void end_by_signal(int signal) {
    std::fflush(stdout);
    std::_Exit(128 + signal);
}

int worker_channel_to_parent() {
    static int parent = -2;  // -2: not looked at yet
    if (parent == -2) {
        parent = -1;
        if (GetEnvironmentVariableW(WORKER_VARIABLE, nullptr, 0) > 0)
            parent = new_channel(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
    }
    return parent;
}

bool worker_input_matches(const std::string& text) {
    input_digest = digest_of(text);
    char parent_digest[64];
    const DWORD length = GetEnvironmentVariableA(WORKER_VARIABLE_NARROW, parent_digest, sizeof parent_digest);
    if (length == 0) return true;  // the parent itself
    return length < sizeof parent_digest && input_digest == parent_digest;
}

int processor_count() {
    DWORD_PTR own = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &own, &system) && own != 0)
        return std::popcount(static_cast<uint64_t>(own));
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// The progress line clears itself with an escape sequence, which a console
// shows as such only once asked to; a console that cannot gets no progress.
bool stderr_is_terminal() {
    if (!_isatty(_fileno(stderr))) return false;
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(error, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void stop_this_process() { (void)SuspendThread(GetCurrentThread()); }
