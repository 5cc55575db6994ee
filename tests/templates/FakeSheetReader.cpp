// A stand-in for the workbook reader that misbehaves on purpose, chosen by
// the name of the file it is asked to read ("sheetread -- FILE [SHEET]"):
// crash.xls, spin.xls, sleep.xls, silent.xls (closes its output, then
// sleeps), allocate.xls, flood.xls, fail.xls, quiet-fail.xls; anything else
// prints one row.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const std::string file = argc > 2 ? argv[2] : "";
    const auto is = [&file](const char* name) {
        return file.size() >= std::strlen(name)
               && file.compare(file.size() - std::strlen(name), std::string::npos, name) == 0;
    };
    if (is("crash.xls"))
        std::raise(SIGSEGV);
    if (is("spin.xls")) {
        std::atomic<unsigned long> turns{0};
        for (;;)
            turns.fetch_add(1, std::memory_order_relaxed);
    }
    if (is("sleep.xls"))
        std::this_thread::sleep_for(std::chrono::hours(1));
    if (is("silent.xls")) {
        std::fclose(stdout);
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (is("allocate.xls")) {
        // 4 GB in 16 MB steps, each touched and kept (so no compiler drops
        // them); under the limit an allocation fails.
        static char* blocks[256];
        unsigned long sum = 0;
        for (int i = 0; i < 256; ++i) {
            blocks[i] = static_cast<char*>(std::malloc(16u << 20));
            if (!blocks[i]) {
                std::fputs("out of memory\n", stderr);
                return 1;
            }
            std::memset(blocks[i], i + 1, 16u << 20);
            sum += static_cast<unsigned char>(blocks[i][i * 4096]);
        }
        std::printf("allocated 4 GB (%lu)\n", sum);
        return 0;
    }
    if (is("flood.xls")) {
        static char line[65536];
        std::memset(line, 'x', sizeof line - 1);
        line[sizeof line - 2] = '\n';
        for (;;)
            if (std::fputs(line, stdout) < 0)
                return 1;
    }
    if (is("quiet-fail.xls"))
        return 3;
    if (is("fail.xls")) {
        std::fputs("The workbook \"fail.xls\" is protected by a password.\n", stderr);
        return 1;
    }
    std::puts("a,b");
    return 0;
}
