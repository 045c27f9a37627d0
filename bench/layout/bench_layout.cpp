// Finds where the audio ends (platform/AudioLayout.h) in files of 4 MB made to keep that
// search busy (tests/common/CraftedFraming.h: WavPack blocks that all state the bytes to
// the end, FLAC frames that never close, MPEG sync runs, ADTS and Ogg headers stating the
// bytes to the end; each bare and followed by sixteen ID3v1 tags, named .mp3 as a tag
// reader may meet them) and in real files of about the same size (lame, flac, ffmpeg's
// WavPack and ADTS, oggenc; the WavPack followed by 20 MiB of junk or of zeros, the MP3 by
// 40 MiB of zeros), beside ffprobe reading each file's length, in turns. Prints every run,
// the medians, whether every crafted file was answered within 100 ms and where the audio
// of each file followed by far more bytes was found to end.
// --peer=path: another build of this program (one from before a change) times its own
// finder on the same files in the same turns, each run stopped after --peer-limit=S
// seconds (60); ffprobe's runs are stopped after --probe-limit=S seconds (5); --runs=N (5).
//   build/bin/bench_layout [--runs=N] [--peer=path/to/bench_layout] [--peer-limit=S] [--probe-limit=S]
// A build's finder on one file: bench_layout --one FILE prints its milliseconds.
#include "common/CraftedFraming.h"
#include "platform/AudioLayout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

double now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double findMs(const std::string &path)
{
    const double t = now();
    const platform::audio::Layout l = platform::audio::find(path);
    const double ms = now() - t;
    volatile int64_t sink = l.audioEnd;
    (void)sink;
    return ms;
}

// Runs argv, its output kept in `out` (when given), stopped after limitMs: the
// milliseconds it took, -1 when it was stopped or did not run.
double runMs(const std::vector<std::string> &args, double limitMs, std::string *out = nullptr)
{
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    const double t = now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    for (bool open = true;;) {
        // Its output as it comes (the end of it once it has gone), never a wait past the limit.
        pollfd p{pipefd[0], POLLIN, 0};
        if (open && poll(&p, 1, 1) > 0) {
            const ssize_t n = read(pipefd[0], buf, sizeof buf);
            if (n > 0) text.append(buf, size_t(n));
            else open = false;
        }
        int status = 0;
        if (waitpid(pid, &status, open ? WNOHANG : 0) == pid) {
            close(pipefd[0]);
            if (out) *out = text;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? now() - t : -1;
        }
        if (now() - t > limitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(pipefd[0]);
            return -1;
        }
    }
}

bool sh(const std::string &command) { return std::system(command.c_str()) == 0; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

std::string ms(double v, double limitMs = 0)
{
    char b[32];
    if (v < 0 && limitMs > 0) std::snprintf(b, sizeof b, ">%.0f", limitMs);
    else if (v < 0) std::snprintf(b, sizeof b, "-");
    else std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    double peerLimitMs = 60000, probeLimitMs = 5000;
    std::string peer;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--one" && i + 1 < argc) {
            std::printf("%.3f\n", findMs(argv[i + 1]));
            return 0;
        }
        if (a.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a.rfind("--peer=", 0) == 0) peer = a.substr(7);
        else if (a.rfind("--peer-limit=", 0) == 0) peerLimitMs = std::atof(a.c_str() + 13) * 1000;
        else if (a.rfind("--probe-limit=", 0) == 0) probeLimitMs = std::atof(a.c_str() + 14) * 1000;
    }
    char tmpl[] = "/tmp/bench_layout-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;
    struct File {
        std::string name, path;
        bool crafted;
        int64_t audioEnd = -1;   // where its audio ends with nothing after it, when known
    };
    std::vector<File> files;
    const size_t size = 4 << 20;
    for (const crafted::Named &k : crafted::kinds())
        for (const bool tagged : {false, true}) {
            const std::string name = std::string(k.name) + (tagged ? "+16 id3v1" : "");
            const std::string path = (dir / (std::string(k.name) + (tagged ? "-tagged" : "") + ".mp3")).string();
            const std::string b = crafted::file(k.kind, size, tagged);
            std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
            files.push_back({name, path, true});
        }
    // Real files of about 4 MB: noise, whose codecs keep it near its size.
    const std::string wav = (dir / "noise.wav").string();
    struct Real {
        const char *name, *file;
        double seconds;
        std::string make;
    };
    const std::vector<Real> reals = {
        {"lame 128k mp3", "real.mp3", 262, "lame --quiet -b 128 %W %O"},
        {"flac", "real.flac", 52, "flac -s -f %W -o %O"},
        {"ffmpeg wavpack", "real.wv", 31, "ffmpeg -v quiet -y -i %W -c:a wavpack %O"},
        {"ffmpeg adts aac", "real.aac", 262, "ffmpeg -v quiet -y -i %W -c:a aac -b:a 128k -f adts %O"},
        {"oggenc ogg", "real.ogg", 190, "oggenc -Q -q 8 %W -o %O"},
    };
    for (const Real &r : reals) {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%.0f", r.seconds);
        std::string make = r.make;
        const std::string out = (dir / r.file).string();
        make.replace(make.find("%W"), 2, wav);
        make.replace(make.find("%O"), 2, out);
        if (sh("sox -n -r 44100 -c 2 -b 16 " + wav + " synth " + secs + " pinknoise vol 0.3 2>/dev/null") && sh(make))
            files.push_back({r.name, out, false});
        else
            std::printf("could not make %s\n", r.file);
    }
    fs::remove(wav);
    // Real files followed by far more bytes than any tag: the search passes them to the audio.
    const struct {
        const char *name, *from, *file;
        bool zeros;
        size_t bytes;
    } far[] = {
        {"wavpack + 20 MiB junk", "real.wv", "far-junk.wv", false, size_t(20) << 20},
        {"wavpack + 20 MiB zeros", "real.wv", "far-zeros.wv", true, size_t(20) << 20},
        {"mp3 + 40 MiB zeros", "real.mp3", "far-zeros.mp3", true, size_t(40) << 20},
    };
    for (const auto &f : far) {
        const fs::path from = dir / f.from, to = dir / f.file;
        std::string after(f.bytes, '\0');
        if (!f.zeros)
            for (size_t i = 0, x = 88172645463325252ull; i < after.size(); ++i) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                after[i] = char(x);
            }
        std::error_code e;
        if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, e)
            && std::ofstream(to, std::ios::binary | std::ios::app).write(after.data(), std::streamsize(after.size())))
            files.push_back({f.name, to.string(), false, platform::audio::find(from.string()).audioEnd});
        else
            std::printf("could not make %s\n", f.file);
    }

    std::printf("files: %zu crafted of %zu bytes, %zu real\n", size_t(10), size, files.size() - 10);
    if (!peer.empty()) std::printf("peer: %s (stopped after %.0f s)\n", peer.c_str(), peerLimitMs / 1000);
    std::printf("ffprobe: stopped after %.0f s\n", probeLimitMs / 1000);
    std::printf("%-26s %9s %3s %10s %10s %10s\n", "file", "bytes", "run", "ours ms", "peer ms", "ffprobe ms");
    struct Result {
        std::vector<double> ours, peer, probe;
    };
    std::vector<Result> results(files.size());
    for (int run = 1; run <= runs; ++run)
        for (size_t i = 0; i < files.size(); ++i) {
            const File &f = files[i];
            Result &r = results[i];
            r.ours.push_back(findMs(f.path));
            double p = -1;
            if (!peer.empty()) {
                std::string out;
                const double whole = runMs({peer, "--one", f.path}, peerLimitMs, &out);
                p = whole < 0 ? -1 : std::atof(out.c_str());
                r.peer.push_back(p);
            }
            const double probe = runMs({"ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", f.path},
                                       probeLimitMs);
            r.probe.push_back(probe);
            std::printf("%-26s %9lld %3d %10s %10s %10s\n", f.name.c_str(), (long long)fs::file_size(f.path), run,
                        ms(r.ours.back()).c_str(), peer.empty() ? "" : ms(p, peerLimitMs).c_str(), ms(probe, probeLimitMs).c_str());
            std::fflush(stdout);
        }
    std::printf("\nmedians of %d runs\n%-26s %10s %10s %10s\n", runs, "file", "ours ms", "peer ms", "ffprobe ms");
    double worstCrafted = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const double o = median(results[i].ours);
        if (files[i].crafted) worstCrafted = std::max(worstCrafted, o);
        const bool peerStopped = !results[i].peer.empty() && std::count(results[i].peer.begin(), results[i].peer.end(), -1.0) > 0;
        std::printf("%-26s %10s %10s %10s\n", files[i].name.c_str(), ms(o).c_str(),
                    peer.empty() ? "" : peerStopped ? ms(-1, peerLimitMs).c_str() : ms(median(results[i].peer)).c_str(),
                    ms(median(results[i].probe), probeLimitMs).c_str());
    }
    std::printf("\ngoal: every crafted file answered within 100 ms: %s (slowest median %.2f ms)\n",
                worstCrafted <= 100 ? "met" : "NOT met", worstCrafted);
    for (const File &f : files)
        if (f.audioEnd >= 0) {
            const int64_t found = platform::audio::find(f.path).audioEnd;
            std::printf("%s: audio found to end at %lld, where it ends alone %lld: %s\n", f.name.c_str(), (long long)found,
                        (long long)f.audioEnd, found == f.audioEnd ? "right" : "WRONG");
        }
    fs::remove_all(dir);
    return 0;
}
