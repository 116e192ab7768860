/*
 * Moves a password's UTF-8 bytes into a fixed buffer, and zeroes password texts and buffers in the
 * memory they occupy through volatile writes.
 */
#include "kit/Records.h"

#include <QByteArray>
#include <cstring>

std::optional<PasswordBuffer> PasswordBuffer::make(const QString& password) {
    QByteArray utf8 = password.toUtf8();
    std::optional<PasswordBuffer> out;
    // 24 bytes fit and 25 do not; the buffer starts zeroed, so the byte after the copy stays NUL.
    if (utf8.size() <= kCapacity) {
        out = PasswordBuffer();
        std::memcpy(out->_bytes.data(), utf8.constData(), static_cast<size_t>(utf8.size()));
        out->_length = static_cast<int>(utf8.size());
    }
    // Zeroed on both paths, including a refused password, so this temporary copy holds no password
    // when it is freed.
    utf8.fill('\0');
    return out;
}

void wipePasswordText(QString& text) {
    QString::DataPointer& d = text.data_ptr();
    // A text made from a literal lies in read-only memory, and holds no password typed.
    if (d.isMutable()) {
        volatile char16_t* p = d.data();
        for (qsizetype i = 0; i < d.size; ++i)
            p[i] = 0;
    }
    text.clear();
}

PasswordBuffer::~PasswordBuffer() {
    volatile char* p = _bytes.data();
    for (size_t i = 0; i < _bytes.size(); ++i)
        p[i] = 0;
}
