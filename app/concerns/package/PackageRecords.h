// The library's fixed records turned into the program's records: the player configuration and one
// listed item. Texts are read up to their NUL and never past their field. Any thread; no state.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>

#include "NDFPackage.h"

class KivFileInfo;
class NoPwCellConfig;
class PlayerConfig;

namespace kiv {

// UTF-8 text of a fixed character field, up to its first NUL or its end.
QString fieldText(const char* field, std::size_t size);
template <std::size_t N> QString fieldText(const char (&field)[N]) {
    return fieldText(field, N);
}

// A start or end address of a configuration: an http or https address in its parsed form ("http://"
// put in front only where the text names no scheme), or empty when the text is empty or refused.
QString configAddress(const QString& text);

// Every field a "kiv" or "wyn" package's configuration carries into config and nopw (not the kind
// code, the password or the digest).
void fillPlayerConfig(const NDF_PLAYER_CONFIG& record, PlayerConfig& config, NoPwCellConfig& nopw);

// A name the library may list: 1 to 127 UTF-8 bytes, no "/", "\", NUL or control characters, not "."
// or "..". Anything else never becomes part of a path.
bool isSafeItemName(const QString& name);

// The item in record, listed under pattern (the folder's pattern, e.g. "\public\*.*"): tempPath is the
// pattern up to its "*.*" followed by the name. Null when the name is not safe.
std::shared_ptr<KivFileInfo> itemFromFindData(const NDF_FIND_DATA& record, const QString& pattern);

// The listing pattern of the site settings folder, "\vipvip\*.*".
inline constexpr char kSiteSettingsPattern[] = "\\vipvip\\*.*";

// The inner paths of the open package's site settings items: the items of "\vipvip" whose path ends
// with "webpage.ini" in any case, in the library's order (names that are not safe are left out). Empty
// when the folder lists nothing. The package stays open.
QStringList siteSettingsItems(HNDFPACKAGE package);

} // namespace kiv
