#include "regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NDFErrors.h"

namespace hxk {

int openRegularFile(const std::string& path, uint64_t& size, uint32_t& err) {
    // Without O_NONBLOCK, opening a pipe waits until a writer opens it, possibly for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        err = NDF_ERR_IO;
        return -1;
    }
    struct stat st {};
    int flags = 0;
    if (::fstat(fd, &st) != 0 || (flags = ::fcntl(fd, F_GETFL)) < 0) {
        err = NDF_ERR_IO;
    } else if (!S_ISREG(st.st_mode)) {
        err = NDF_ERR_NOT_A_FILE;
    } else if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        err = NDF_ERR_IO;
    } else {
        size = static_cast<uint64_t>(st.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace hxk
