// kivpdfcheck: opens PDF documents handed over on standard input through the PDF adapter, the way the
// program will, so that a document on which the PDF library never returns loops here, where the program
// can kill it, and not in the program. Requests and answers: PdfCheckProtocol.h.
#include "PdfCheckProtocol.h"
#include "TPDFium.h"
#include "PageSize.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KIV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KIV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIV_TSAN 1
#endif
#endif
// The sanitizers' shadow memory counts as data and as resident memory.
#if defined(KIV_ASAN) || defined(KIV_TSAN)
#define KIV_SHADOW_MEMORY 1
#endif

#ifdef KIV_ASAN
// Under AddressSanitizer the data limit cannot be set; its own resident limit stands in.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=1024";
}
#endif

namespace {

using namespace kiv::pdfcheck;

// No core files from documents that crash the PDF library, and a bound on the data a document can make
// the library allocate (not under AddressSanitizer or ThreadSanitizer, whose shadow memory counts as data;
// ThreadSanitizer has no resident limit to stand in).
void limitResources() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#ifndef KIV_SHADOW_MEMORY
    const rlimit data{kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_DATA, &data);
#endif
}

// The checker's own resident size now (not the peak: a process forked from a large program starts with
// that program's peak as its own).
bool residentPassed(std::uint64_t bytes) {
#ifdef KIV_SHADOW_MEMORY
    (void)bytes;
    return false;
#else
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return false;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
    std::fclose(statm);
    return read && resident * std::uint64_t(sysconf(_SC_PAGESIZE)) > bytes;
#endif
}

// Buffered reading of standard input: lines and runs of bytes.
class Input {
  public:
    // A line without its end, at most 255 bytes; nothing at the end of input or on a longer line.
    std::optional<QByteArray> line() {
        QByteArray text;
        for (;;) {
            if (_at == _end && !fill()) return std::nullopt;
            const char* start = _buffer + _at;
            const void* newline = std::memchr(start, '\n', _end - _at);
            const std::size_t take = newline ? static_cast<const char*>(newline) - start : _end - _at;
            text.append(start, qsizetype(take));
            _at += take;
            if (text.size() > 255) return std::nullopt;
            if (newline) {
                ++_at;
                return text;
            }
        }
    }
    bool read(char* out, std::size_t size) {
        while (size > 0) {
            if (_at == _end && !fill()) return false;
            const std::size_t take = std::min(size, _end - _at);
            std::memcpy(out, _buffer + _at, take);
            _at += take;
            out += take;
            size -= take;
        }
        return true;
    }

  private:
    bool fill() {
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, _buffer, sizeof _buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            _at = 0;
            _end = std::size_t(got);
            return true;
        }
    }
    char _buffer[1 << 16];
    std::size_t _at = 0, _end = 0;
};

void say(const QByteArray& line) {
    const QByteArray text = line + '\n';
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, p, std::size_t(left));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) _exit(0); // the program is gone
        p += put;
        left -= put;
    }
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) std::fill(bytes.data(), bytes.data() + bytes.size(), '\0');
    bytes.clear();
}

class Checker {
  public:
    // pageMemory: the shared page memory's descriptor, or -1.
    explicit Checker(int pageMemory) : _pageMemory(pageMemory) {}
    ~Checker() { close(); }

    // Serves requests until the end of input.
    int run() {
        while (std::optional<QByteArray> request = _input.line()) {
            const QList<QByteArray> words = request->split(' ');
            // Grown large: a new document goes to a fresh checker (the program sends it again there).
            if (words.size() == 3 && words[0] == "open" && residentPassed(kRecycleResident)) return 0;
            alarm(kBackstopSeconds);
            if (words.size() == 3 && words[0] == "open") {
                if (!open(words[1], words[2])) return 1;
            } else if (words.size() == 2 && words[0] == "page") {
                page(words[1]);
            } else if (words.size() == 4 && words[0] == "show") {
                show(words[1], words[2], words[3]);
            } else if (words.size() == 1 && words[0] == "close") {
                close();
            } else {
                return 1;
            }
            alarm(0);
        }
        return 0;
    }

  private:
    bool open(const QByteArray& passwordText, const QByteArray& sizeText) {
        bool passwordOk = false, sizeOk = false;
        const qlonglong passwordSize = passwordText.toLongLong(&passwordOk);
        const qlonglong size = sizeText.toLongLong(&sizeOk);
        if (!passwordOk || !sizeOk || passwordSize < 0 || passwordSize > kMaxPassword || size < 0 ||
            size > INT32_MAX)
            return false;
        close();
        QByteArray password(passwordSize + 1, '\0'); // ends with a terminator
        _bytes.resize(size);
        if (!_input.read(password.data(), std::size_t(passwordSize)) ||
            !_input.read(_bytes.data(), std::size_t(size)))
            return false;

        say("at load");
        createTPDFium(kTPDFiumVersion, &_doc);
        const int error = (*_doc)->LoadMemDocument(_doc, _bytes.constData(), int(_bytes.size()),
                                                   passwordSize > 0 ? password.constData() : nullptr);
        wipe(password);
        if (error != 0) {
            close();
            say("fail " + QByteArray::number(error));
            return true;
        }
        say("at pages");
        _count = std::max(0, (*_doc)->GetPageCount(_doc));
        say("at outline");
        TPDFiumBookmarkRef bookmark = nullptr;
        if (TPDFiumGetFirstBookmark(_doc, &bookmark) == 0) (*bookmark)->Release(bookmark);
        say("open " + QByteArray::number(_count));
        return true;
    }

    // The page's size, then the page at a small size. A page that cannot be loaded or rendered still counts
    // as checked: the program fails on it at once.
    void page(const QByteArray& indexText) {
        bool ok = false;
        const int index = indexText.toInt(&ok);
        if (!ok || !_doc || index < 0 || index >= _count) {
            say("fail 0");
            return;
        }
        TPDFiumSize size{0, 0};
        (*_doc)->GetPageSizeByIndex(_doc, index, &size);
        TPDFiumPageRef page = nullptr;
        if ((*_doc)->LoadPage(_doc, index, &page) == 0) {
            const double longer = std::max(size.width, size.height);
            const double scale = longer > 0 ? kRenderSide / longer : 1.0;
            const auto side = [scale](float points) {
                return std::clamp(int(std::lround(points * scale)), 1, kRenderSide);
            };
            const TPDFiumRect rect{0, 0, side(size.width), side(size.height)};
            TPDFiumBitmapRef bitmap = nullptr;
            if ((*page)->RenderToBitmap(page, &rect, &rect, 0, kTPDFiumRenderAnnotations, &bitmap) == 1)
                (*bitmap)->Release(bitmap);
            (*page)->Release(page);
        }
        say("page " + QByteArray::number(index));
    }

    // The page the way the program shows it, into the shared page memory.
    void show(const QByteArray& indexText, const QByteArray& viewText, const QByteArray& referenceText) {
        bool ok = false, viewOk = false, referenceOk = false;
        const int index = indexText.toInt(&ok);
        const double view = viewText.toDouble(&viewOk), reference = referenceText.toDouble(&referenceOk);
        if (!ok || !viewOk || !referenceOk || !_doc || index < 0 || index >= _count || _pageMemory < 0) {
            say("fail 0");
            return;
        }
        TPDFiumSize points{0, 0};
        (*_doc)->GetPageSizeByIndex(_doc, index, &points);
        const std::optional<pages::RenderSize> size =
            pages::renderSize(QSizeF(points.width, points.height), view, reference);
        TPDFiumPageRef page = nullptr;
        if (!size || !size->drawable() || (*_doc)->LoadPage(_doc, index, &page) != 0) {
            say("fail 0");
            return;
        }
        const QSize px = size->pixels();
        const TPDFiumRect rect{0, 0, px.width(), px.height()};
        TPDFiumBitmapRef bitmap = nullptr;
        TPDFiumBitmapInfo info{};
        if ((*page)->RenderToBitmap(page, &rect, &rect, 0, 0, &bitmap) == 1)
            (*bitmap)->GetInfo(bitmap, &info);
        (*page)->Release(page);
        const bool written = info.buffer && info.width == px.width() && info.height == px.height() &&
                             (info.format == kTPDFiumBitmapBGRx || info.format == kTPDFiumBitmapBGRA) &&
                             writePageMemory(info);
        if (bitmap) (*bitmap)->Release(bitmap);
        if (!written) {
            say("fail 0");
            return;
        }
        say("show " + QByteArray::number(index) + ' ' + QByteArray::number(px.width()) + ' ' +
            QByteArray::number(px.height()) + ' ' + QByteArray::number(double(points.width), 'g', 9) + ' ' +
            QByteArray::number(double(points.height), 'g', 9));
    }

    bool writePageMemory(const TPDFiumBitmapInfo& info) {
        const std::size_t row = std::size_t(info.width) * 4;
        const std::size_t bytes = row * std::size_t(info.height);
        char* memory = pageMemory(bytes);
        if (!memory) return false;
        for (int y = 0; y < info.height; ++y)
            std::memcpy(memory + row * std::size_t(y),
                        static_cast<const char*>(info.buffer) + std::size_t(info.stride) * std::size_t(y),
                        row);
        return true;
    }

    // The shared page memory, at least bytes long: mapped once and mapped again only when a page needs
    // more (faulting the pages in again for every page costs about as much as copying them). The program
    // may have emptied the file since: it is grown back first.
    char* pageMemory(std::size_t bytes) {
        struct stat memory {};
        if (::fstat(_pageMemory, &memory) != 0) return nullptr;
        if (std::size_t(memory.st_size) < bytes && ::ftruncate(_pageMemory, off_t(bytes)) != 0)
            return nullptr;
        if (_map && bytes <= _mapped) return _map;
        if (_map) ::munmap(_map, _mapped);
        _map = nullptr;
        _mapped = 0;
        void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, _pageMemory, 0);
        if (map == MAP_FAILED) return nullptr;
        _map = static_cast<char*>(map);
        _mapped = bytes;
        return _map;
    }

    void close() {
        if (_doc) (*_doc)->Release(_doc);
        _doc = nullptr;
        _count = 0;
        _bytes.clear();
    }

    Input _input;
    int _pageMemory = -1;
    char* _map = nullptr;
    std::size_t _mapped = 0;
    TPDFiumRef _doc = nullptr;
    QByteArray _bytes; // read by the open document
    int _count = 0;
};

} // namespace

int main(int argc, char** argv) {
    limitResources();
    // The library's warnings about odd documents are of no use here.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.*=false"));
    int pageMemory = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], kPageMemoryOption) != 0) continue;
        bool ok = false;
        const int fd = QByteArray(argv[i + 1]).toInt(&ok);
        struct stat info {};
        // Only a descriptor that is open and a plain memory file.
        if (ok && fd > STDERR_FILENO && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) pageMemory = fd;
    }
    Checker checker(pageMemory);
    return checker.run();
}
