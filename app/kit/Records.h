// Package and item records: plain value holders, filled by the package code and read by the window.
// Main thread. Records are shared (std::shared_ptr) and freed with their last owner.
// Passwords are never logged or shown.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// One item of a package.
class KivFileInfo {
  public:
    const QString& cFileName() const { return _cFileName; }
    void setCFileName(const QString& v) { _cFileName = v; }
    const QString& tempPath() const { return _tempPath; }
    void setTempPath(const QString& v) { _tempPath = v; }
    int32_t nFileType() const { return _nFileType; }
    void setNFileType(int32_t v) { _nFileType = v; }
    const QString& password() const { return _password; }
    void setPassword(const QString& v) { _password = v; }
    int32_t pwLenth() const { return _pwLenth; }
    void setPwLenth(int32_t v) { _pwLenth = v; }
    int32_t nThumbSize() const { return _nThumbSize; }
    void setNThumbSize(int32_t v) { _nThumbSize = v; }
    uint32_t dwFileAttributes() const { return _dwFileAttributes; }
    void setDwFileAttributes(uint32_t v) { _dwFileAttributes = v; }
    int64_t nFileSize() const { return _nFileSize; }
    void setNFileSize(int64_t v) { _nFileSize = v; }
    int64_t nFileDataOffset() const { return _nFileDataOffset; }
    void setNFileDataOffset(int64_t v) { _nFileDataOffset = v; }
    int64_t nIndexOffset() const { return _nIndexOffset; }
    void setNIndexOffset(int64_t v) { _nIndexOffset = v; }

  private:
    QString _cFileName;
    QString _tempPath;
    int32_t _nFileType = 0;
    QString _password;
    int32_t _pwLenth = 0;
    int32_t _nThumbSize = 0;
    uint32_t _dwFileAttributes = 0;
    int64_t _nFileSize = 0;
    int64_t _nFileDataOffset = 0;
    int64_t _nIndexOffset = 0;
};

// The settings part of a package configuration. Owned by the window controller.
class NoPwCellConfig {
  public:
    const QString& szWatermark() const { return _szWatermark; }
    void setSzWatermark(const QString& v) { _szWatermark = v; }
    const QString& szMsg() const { return _szMsg; }
    void setSzMsg(const QString& v) { _szMsg = v; }

  private:
    QString _szWatermark;
    QString _szMsg;
};

// The player settings of the package opened last. noPasswordCellCfg does not own its record: it
// reads as null once the owner let it go.
class PlayerConfig {
  public:
    uint32_t dwHXFileType() const { return _dwHXFileType; }
    void setDwHXFileType(uint32_t v) { _dwHXFileType = v; }
    uint32_t dwDeviceType() const { return _dwDeviceType; }
    void setDwDeviceType(uint32_t v) { _dwDeviceType = v; }
    std::shared_ptr<NoPwCellConfig> noPasswordCellCfg() const { return _noPasswordCellCfg.lock(); }
    void setNoPasswordCellCfg(const std::shared_ptr<NoPwCellConfig>& v) { _noPasswordCellCfg = v; }
    const QString& szPlayerTitle() const { return _szPlayerTitle; }
    void setSzPlayerTitle(const QString& v) { _szPlayerTitle = v; }
    const QString& szStartPlayUrl() const { return _szStartPlayUrl; }
    void setSzStartPlayUrl(const QString& v) { _szStartPlayUrl = v; }
    const QString& szEndPlayUrl() const { return _szEndPlayUrl; }
    void setSzEndPlayUrl(const QString& v) { _szEndPlayUrl = v; }
    uint32_t dwApsectType() const { return _dwApsectType; }
    void setDwApsectType(uint32_t v) { _dwApsectType = v; }
    int32_t nAutoFullScreen() const { return _nAutoFullScreen; }
    void setNAutoFullScreen(int32_t v) { _nAutoFullScreen = v; }
    int32_t nWatermarkFontSize() const { return _nWatermarkFontSize; }
    void setNWatermarkFontSize(int32_t v) { _nWatermarkFontSize = v; }
    // 0x00BBGGRR: red in the low byte.
    uint32_t nWatermarkClr() const { return _nWatermarkClr; }
    void setNWatermarkClr(uint32_t v) { _nWatermarkClr = v; }
    int32_t nWatermarkRandom() const { return _nWatermarkRandom; }
    void setNWatermarkRandom(int32_t v) { _nWatermarkRandom = v; }
    int32_t nWatermarkFreq() const { return _nWatermarkFreq; }
    void setNWatermarkFreq(int32_t v) { _nWatermarkFreq = v; }
    const QString& nWatermark() const { return _nWatermark; }
    void setNWatermark(const QString& v) { _nWatermark = v; }
    int32_t nWatermarkLeft() const { return _nWatermarkLeft; }
    void setNWatermarkLeft(int32_t v) { _nWatermarkLeft = v; }
    int32_t nWatermarTop() const { return _nWatermarTop; }
    void setNWatermarTop(int32_t v) { _nWatermarTop = v; }
    int32_t nplaySeekEnable() const { return _nplaySeekEnable; }
    void setNplaySeekEnable(int32_t v) { _nplaySeekEnable = v; }
    uint32_t dwExtraSize() const { return _dwExtraSize; }
    void setDwExtraSize(uint32_t v) { _dwExtraSize = v; }
    const QString& reverse() const { return _reverse; }
    void setReverse(const QString& v) { _reverse = v; }
    const QString& password() const { return _password; }
    void setPassword(const QString& v) { _password = v; }
    int32_t passwordLenth() const { return _passwordLenth; }
    void setPasswordLenth(int32_t v) { _passwordLenth = v; }
    const QString& codemd5Path() const { return _codemd5Path; }
    void setCodemd5Path(const QString& v) { _codemd5Path = v; }

  private:
    uint32_t _dwHXFileType = 0;
    uint32_t _dwDeviceType = 0;
    std::weak_ptr<NoPwCellConfig> _noPasswordCellCfg;
    QString _szPlayerTitle;
    QString _szStartPlayUrl;
    QString _szEndPlayUrl;
    uint32_t _dwApsectType = 0;
    int32_t _nAutoFullScreen = 0;
    int32_t _nWatermarkFontSize = 0;
    uint32_t _nWatermarkClr = 0;
    int32_t _nWatermarkRandom = 0;
    int32_t _nWatermarkFreq = 0;
    QString _nWatermark;
    int32_t _nWatermarkLeft = 0;
    int32_t _nWatermarTop = 0;
    int32_t _nplaySeekEnable = 0;
    uint32_t _dwExtraSize = 0;
    QString _reverse;
    QString _password;
    int32_t _passwordLenth = 0;
    QString _codemd5Path;
};

// Wipes the characters of a password text where they are stored, also when other texts share them (each
// of those then reads as NULs), and empties the text. For a password let go together with every text that
// shares it.
void wipePasswordText(QString& text);

// The zeroed 25-byte buffer a package password is handed to the library in. A password is its UTF-8
// bytes; at most 24 fit (the 25th stays NUL). The buffer is wiped when it dies.
class PasswordBuffer {
  public:
    static constexpr int kCapacity = 24;
    // nullopt when the password's UTF-8 form is longer than kCapacity bytes: refuse to open, never truncate.
    static std::optional<PasswordBuffer> make(const QString& password);
    PasswordBuffer(const PasswordBuffer&) = default;
    ~PasswordBuffer();

    const char* data() const { return _bytes.data(); }
    int length() const { return _length; }

  private:
    PasswordBuffer() = default;
    std::array<char, 25> _bytes{};
    int _length = 0;
};
