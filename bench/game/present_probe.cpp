// Preloaded into the game by the start-up benchmark. On the first presented frame it writes the
// wall-clock time in nanoseconds to $ZV_PROBE_OUT; after $ZV_PROBE_FRAMES frames it appends the
// resident memory in kibibytes and ends the process.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

struct SDL_Window;

namespace {

long resident_kib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kib;
}

long long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    using Present = int (*)(SDL_Window*);
    static auto real_present = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
    static int frames = 0;
    const int result = real_present(window);
    ++frames;
    const char* out = std::getenv("ZV_PROBE_OUT");
    const char* limit = std::getenv("ZV_PROBE_FRAMES");
    const int frame_limit = limit != nullptr ? std::atoi(limit) : 60;
    if (out == nullptr) return result;
    if (frames == 1) {
        if (std::FILE* file = std::fopen(out, "w")) {
            std::fprintf(file, "first_frame_ns %lld\n", now_ns());
            std::fclose(file);
        }
    }
    if (frames >= frame_limit) {
        if (std::FILE* file = std::fopen(out, "a")) {
            std::fprintf(file, "rss_kib %ld\n", resident_kib());
            std::fclose(file);
        }
        _exit(0);
    }
    return result;
}
