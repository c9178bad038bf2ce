#pragma once

#include <QString>
#include <QStringList>

namespace veltrane {

// One folder as the gallery shows it: its sub-folders, then its image files (by extension,
// whatever the case), each sorted by name the way a Chinese reader expects: Chinese names by
// pinyin ahead of Latin ones, case ignored, "photo2" before "photo10". Hidden entries are
// left out.
struct GalleryFolderListing
{
    QStringList folders;
    QStringList images;
    // False when the folder is missing, is no folder or may not be read.
    bool readable = false;
};

[[nodiscard]] bool isGalleryImageName(const QString& fileName);

// Reads the disk: call it off the main thread.
[[nodiscard]] GalleryFolderListing listGalleryFolder(const QString& path);

} // namespace veltrane
