// The floor of any filter here: a static program that copies standard input
// to standard output in 64 KB blocks, built like the sorters.
#include <unistd.h>

#include <cstddef>

namespace {

char Block[65536];

bool writeAll(const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::write(1, data, n);
        if (k <= 0) return false;
        data += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

}  // namespace

int main() {
    for (;;) {
        ssize_t n = ::read(0, Block, sizeof Block);
        if (n <= 0) return n == 0 ? 0 : 1;
        if (!writeAll(Block, static_cast<std::size_t>(n))) return 1;
    }
}
