/*
 * Answers the DeviceInfo questions from the running system. The host name and product version come
 * from QSysInfo, and the hardware identifier comes from the uname machine field. deviceModelName
 * turns such an identifier into a display name through a lookup built once, on the first call.
 */
#include "service/deviceinfo.h"

#include <QHash>
#include <QSysInfo>

#include <sys/utsname.h>

namespace veltrane {

QString SystemDeviceInfo::deviceName() const
{
    return QSysInfo::machineHostName();
}

QString SystemDeviceInfo::systemVersion() const
{
    return QSysInfo::productVersion();
}

QString SystemDeviceInfo::machineIdentifier() const
{
    // Zero-initialising the struct means bytes that uname leaves untouched stay zero. The loop
    // drops every zero byte, so the result is the field's text without its padding, with each byte
    // taken as one Latin-1 character. A failing uname gives an empty string, which deviceModelName
    // passes through unchanged.
    struct utsname info = {};
    if (uname(&info) != 0)
        return QString();
    QString identifier;
    for (char byte : info.machine) {
        if (byte != 0)
            identifier += QLatin1Char(byte);
    }
    return identifier;
}

QString deviceModelName(const QString& identifier)
{
    // Built by the lambda on the first call; C++ initialises a function-local static once, even
    // when first calls race.
    static const QHash<QString, QString> names = [] {
        // Each row lists every identifier that shares one name, so a row with three identifiers
        // maps all three to the same name.
        const struct
        {
            std::initializer_list<const char*> identifiers;
            const char* name;
        } table[] = {
            {{"iPod1,1"}, "iPod Touch 1"},
            {{"iPod2,1"}, "iPod Touch 2"},
            {{"iPod3,1"}, "iPod Touch 3"},
            {{"iPod4,1"}, "iPod Touch 4"},
            {{"iPod5,1"}, "iPod Touch (5 Gen)"},
            {{"iPod7,1"}, "iPod Touch 6"},
            {{"iPhone3,1", "iPhone3,2", "iPhone3,3"}, "iPhone 4"},
            {{"iPhone4,1"}, "iPhone 4s"},
            {{"iPhone5,1"}, "iPhone 5"},
            {{"iPhone5,2"}, "iPhone 5 (GSM+CDMA)"},
            {{"iPhone5,3"}, "iPhone 5c (GSM)"},
            {{"iPhone5,4"}, "iPhone 5c (GSM+CDMA)"},
            {{"iPhone6,1"}, "iPhone 5s (GSM)"},
            {{"iPhone6,2"}, "iPhone 5s (GSM+CDMA)"},
            {{"iPhone7,2"}, "iPhone 6"},
            {{"iPhone7,1"}, "iPhone 6 Plus"},
            {{"iPhone8,1"}, "iPhone 6s"},
            {{"iPhone8,2"}, "iPhone 6s Plus"},
            {{"iPhone8,4"}, "iPhone SE"},
            {{"iPhone9,1"}, "iPhone 7"},
            {{"iPhone9,2"}, "iPhone 7 Plus"},
            {{"iPhone9,3"}, "美版、台版iPhone 7"},
            {{"iPhone9,4"}, "美版、台版iPhone 7 Plus"},
            {{"iPhone10,1", "iPhone10,4"}, "iPhone 8"},
            {{"iPhone10,2", "iPhone10,5"}, "iPhone 8 Plus"},
            {{"iPhone10,3", "iPhone10,6"}, "iPhone X"},
            {{"iPhone11,2"}, "iPhone XS"},
            {{"iPhone11,6"}, "iPhone XS Max"},
            {{"iPhone11,8"}, "iPhone XR"},
            {{"iPhone12,1"}, "iPhone 11"},
            {{"iPhone12,3"}, "iPhone 11 Pro"},
            {{"iPhone12,5"}, "iPhone 11 Pro Max"},
            {{"iPhone12,8"}, "iPhone SE(2nd generation)"},
            {{"iPhone13,1"}, "iPhone 12 Mini"},
            {{"iPhone13,2"}, "iPhone 12"},
            {{"iPhone13,3"}, "iPhone 12 Pro"},
            {{"iPhone13,4"}, "iPhone 12 Pro Max"},
            {{"iPhone14,4"}, "iPhone 13 Mini"},
            {{"iPhone14,5"}, "iPhone 13"},
            {{"iPhone14,2"}, "iPhone 13 Pro"},
            {{"iPhone14,3"}, "iPhone 13 Pro Max"},
            {{"iPad1,1"}, "iPad"},
            {{"iPad1,2"}, "iPad 3G"},
            {{"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}, "iPad 2"},
            {{"iPad2,5", "iPad2,6", "iPad2,7"}, "iPad Mini"},
            {{"iPad3,1", "iPad3,2", "iPad3,3"}, "iPad 3"},
            {{"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad 4"},
            {{"iPad4,1", "iPad4,2", "iPad4,3"}, "iPad Air"},
            {{"iPad4,4", "iPad4,5", "iPad4,6"}, "iPad Mini 2"},
            {{"iPad4,7", "iPad4,8", "iPad4,9"}, "iPad Mini 3"},
            {{"iPad5,1", "iPad5,2"}, "iPad Mini 4"},
            {{"iPad5,3", "iPad5,4"}, "iPad Air 2"},
            {{"iPad6,3", "iPad6,4"}, "iPad Pro 9.7"},
            {{"iPad6,7", "iPad6,8"}, "iPad Pro 12.9"},
            {{"AppleTV2,1"}, "Apple TV 2"},
            {{"AppleTV3,1", "AppleTV3,2"}, "Apple TV 3"},
            {{"AppleTV5,3"}, "Apple TV 4"},
            {{"i386", "x86_64"}, "Simulator"},
        };
        // Identifiers are read as Latin-1 and names as UTF-8, since some names hold non-ASCII
        // text. If an identifier were repeated, insert would keep the later row's name.
        QHash<QString, QString> map;
        for (const auto& row : table) {
            for (const char* id : row.identifiers)
                map.insert(QString::fromLatin1(id), QString::fromUtf8(row.name));
        }
        return map;
    }();
    // Falls back to the identifier itself: one absent from the table comes back as given, and an
    // empty one gives an empty string.
    return names.value(identifier, identifier);
}

} // namespace veltrane
