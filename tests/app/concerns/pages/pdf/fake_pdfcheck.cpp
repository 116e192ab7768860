// A checker that a document took over: it speaks the checker's protocol, but after announcing a shown
// page it keeps emptying and growing the shared page memory until the program sends its next request.
// Every document "opens" with one page; pages pass. Usage: fake_pdfcheck --page-memory N
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 2000, kHeight = 3000;

bool skip(long long bytes) {
    char buffer[1 << 16];
    while (bytes > 0) {
        const std::size_t take = std::size_t(std::min<long long>(bytes, sizeof buffer));
        if (std::fread(buffer, 1, take, stdin) != take) return false;
        bytes -= static_cast<long long>(take);
    }
    return true;
}

void say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

bool inputWaiting() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0;
}

} // namespace

int main(int argc, char** argv) {
    int memory = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--page-memory") == 0) memory = std::atoi(argv[i + 1]);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        long long password = 0, size = 0;
        int page = 0;
        if (std::sscanf(line, "open %lld %lld", &password, &size) == 2) {
            if (!skip(password + size)) return 1;
            say("open 1\n");
        } else if (std::strncmp(line, "show ", 5) == 0 && memory >= 0) {
            const off_t bytes = off_t(kWidth) * kHeight * 4;
            if (::ftruncate(memory, bytes) != 0) return 1;
            char answer[128];
            std::snprintf(answer, sizeof answer, "show 0 %d %d 600 900\n", kWidth, kHeight);
            say(answer);
            // While the program copies the page out.
            while (!inputWaiting())
                if (::ftruncate(memory, 0) != 0 || ::ftruncate(memory, bytes) != 0) return 1;
        } else if (std::sscanf(line, "page %d", &page) == 1) {
            std::printf("page %d\n", page);
            std::fflush(stdout);
        } else if (std::strncmp(line, "close", 5) != 0) {
            return 1;
        }
    }
    return 0;
}
