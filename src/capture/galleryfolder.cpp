#include "capture/galleryfolder.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace veltrane {

bool isGalleryImageName(const QString& fileName)
{
    static const QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"),
                                        QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                        QStringLiteral("gif"),  QStringLiteral("webp")};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    return std::any_of(extensions.cbegin(), extensions.cend(), [extension](const QString& known) {
        return extension.compare(known, Qt::CaseInsensitive) == 0;
    });
}

GalleryFolderListing listGalleryFolder(const QString& path)
{
    GalleryFolderListing listing;
    const QFileInfo folder(path);
    if (!folder.isDir() || !folder.isReadable())
        return listing;
    listing.readable = true;

    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            listing.folders << entry.fileName();
        else if (isGalleryImageName(entry.fileName()))
            listing.images << entry.fileName();
    }

    // The app speaks Chinese whatever the system's locale (often plain C, which Qt compares
    // code point by code point): Chinese names go by their pinyin, numbers by their value.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names equal but for case still get one fixed order.
    const auto byName = [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    };
    std::sort(listing.folders.begin(), listing.folders.end(), byName);
    std::sort(listing.images.begin(), listing.images.end(), byName);
    return listing;
}

} // namespace veltrane
