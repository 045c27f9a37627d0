#pragma once
// Runs a benchmark's side in a process of its own, so that its time and its peak
// memory (maximum resident set) are its own.
//
// Beware: a child started with posix_spawn (or vfork, or fork) starts from the
// parent's pages, and the kernel counts the parent's peak into the child's
// ru_maxrss when the child execs: spawnAndWait's maxKb is never below the
// spawning program's own peak. A side that reports ownPeakKb() itself gives the
// figure of its own address space alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace benchrun {

struct Run { double seconds; long maxKb; };

// The peak resident set of this process since it started its program (VmHWM),
// in kB; -1 when it cannot be read.
inline long ownPeakKb()
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

// Runs a program, waits for it and measures its wall time and peak memory; a
// program that fails ends the benchmark.
inline Run spawnAndWait(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", argv[0], args.size() > 1 ? args[1].c_str() : "");
        std::exit(1);
    }
    return {s, use.ru_maxrss};
}

// In a forked child: becomes the program (looked up on PATH); never returns.
[[noreturn]] inline void execArgs(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace benchrun
