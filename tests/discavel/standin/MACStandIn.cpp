// A stand-in for the Monkey's Audio compressor library, loaded by the APE encoder's
// tests under the library's own name. It writes a small header and the PCM it is given
// to the output file, and appends one line per call to the file named by
// WAVELORN_MAC_LOG. WAVELORN_MAC_FAIL = create, start or adddata makes that call fail.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The handle that Create gives out and Destroy takes back. out is null before Start and again
// after Finish, which is how Finish knows whether there is a file to close.
struct Compressor {
    FILE *out = nullptr;
};

void log(const std::string &line)
{
    // Opened for appending and closed again on each call, so a line is in the file once the call
    // returns and a test can read the log halfway through. Without the variable nothing is logged.
    const char *path = getenv("WAVELORN_MAC_LOG");
    if (FILE *f = path ? fopen(path, "a") : nullptr) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

bool failing(const char *call)
{
    const char *f = getenv("WAVELORN_MAC_FAIL");
    return f && strcmp(f, call) == 0;
}

// Little-endian value, built from the highest byte down: 44 AC 00 00 gives 0xAC44, 44100.
unsigned le(const unsigned char *p, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void *c_APECompress_Create(int *errorCode)
{
    // Logged before the failure is decided, so a refused call shows in the log too.
    log("Create");
    *errorCode = failing("create") ? 1000 : 0;
    return failing("create") ? nullptr : new Compressor;
}

__attribute__((visibility("default"))) int c_APECompress_Start(void *handle, const char *file, const void *format,
                                                               int maxAudioBytes, int level, const void *header,
                                                               int headerBytes)
{
    // Read at the offsets of a WAVEFORMATEX, so 18 bytes must be there: the tag at 0, the rate at
    // 4, the extra size at 16.
    const auto *w = static_cast<const unsigned char *>(format);
    const char *slash = strrchr(file, '/');
    log("Start " + std::string(slash ? slash + 1 : file) + " tag=" + std::to_string(le(w, 2))
        + " channels=" + std::to_string(le(w + 2, 2)) + " rate=" + std::to_string(le(w + 4, 4))
        + " bytes/s=" + std::to_string(le(w + 8, 4)) + " align=" + std::to_string(le(w + 12, 2))
        + " bits=" + std::to_string(le(w + 14, 2)) + " extra=" + std::to_string(le(w + 16, 2))
        + " max=" + std::to_string(maxAudioBytes) + " level=" + std::to_string(level)
        + " header=" + (header ? "given" : "none") + " headerBytes=" + std::to_string(headerBytes));
    // Refused before the file is opened, so out stays null and a Finish after it closes nothing.
    if (failing("start"))
        return 1;
    auto *c = static_cast<Compressor *>(handle);
    c->out = fopen(file, "wb");
    if (!c->out)
        return 2;
    // Four bytes, so the PCM begins at offset 4, where the tests look for it.
    fwrite("MAC ", 1, 4, c->out);
    return 0;
}

__attribute__((visibility("default"))) int c_APECompress_AddData(void *handle, unsigned char *data, int bytes)
{
    log("AddData " + std::to_string(bytes));
    if (failing("adddata"))
        return 1;
    fwrite(data, 1, size_t(bytes), static_cast<Compressor *>(handle)->out);
    return 0;
}

__attribute__((visibility("default"))) int c_APECompress_Finish(void *handle, unsigned char *terminating,
                                                                int terminatingBytes, int wavTerminatingBytes)
{
    log(std::string("Finish ") + (terminating ? "given" : "none") + " " + std::to_string(terminatingBytes) + " "
        + std::to_string(wavTerminatingBytes));
    auto *c = static_cast<Compressor *>(handle);
    if (c->out)
        fclose(c->out);
    c->out = nullptr;
    return 0;
}

__attribute__((visibility("default"))) void c_APECompress_Destroy(void *handle)
{
    log("Destroy");
    // Frees the handle only; Finish closes the file and has to come first.
    delete static_cast<Compressor *>(handle);
}
}
