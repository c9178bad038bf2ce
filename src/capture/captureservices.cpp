/*
 * Desktop implementations of the capture services: an album that writes JPEG copies on a pool
 * thread, a library that browses picture folders and loads images off the main thread, a
 * settings-backed language preference, and camera detection through QMediaDevices.
 * CaptureServices::platform bundles them, with the system locale's UI languages as the preferred
 * list. CaptureContext carries such a bundle to the controllers. loadImageFile serves both the
 * library and the camera picker's file fallback.
 */
#include "capture/captureservices.h"

#include <QCameraDevice>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QMediaDevices>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <iterator>
#include <utility>

namespace veltrane {

namespace {

QString picturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void writeAlbumCopy(const QString& folder, const QImage& photo)
{
    // One counter serves every write in the process. It is atomic because writes run on pool
    // threads, and it never restarts, so suffixes keep rising across seconds.
    static std::atomic<int> sequence{0};
    if (!QDir().mkpath(folder)) {
        qWarning() << "Cannot create the album folder" << folder;
        return;
    }
    // The file name is this stem plus a zero-padded three-digit sequence number, so sequence 7
    // gives the suffix _007.
    const QString stem =
        QStringLiteral("Veltrane_%1")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    // NewOnly never overwrites an earlier photo taken within the same second.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Each try takes a fresh sequence number. A failed open, such as when the name already
        // exists, moves on to the next number, for up to 1000 tries.
        QFile file(QDir(folder).filePath(QStringLiteral("%1_%2.jpg")
                                             .arg(stem)
                                             .arg(sequence.fetch_add(1), 3, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(92);
        // A failed write removes the partial file and gives up rather than trying another name.
        if (!writer.write(photo)) {
            qWarning() << "Cannot keep the photo in the album:" << writer.errorString();
            file.remove();
        }
        return;
    }
    qWarning() << "No free file name for the photo in" << folder;
}

} // namespace

PicturesFolderAlbum::PicturesFolderAlbum(QString folder)
    : m_folder(folder.isEmpty() ? picturesFolder() : std::move(folder))
{
}

void PicturesFolderAlbum::keepCopy(const QImage& photo)
{
    // Null images are dropped before any task is started.
    if (photo.isNull())
        return;
    // Only the latest write's future is held, so lastWrite covers the most recent copy but not
    // earlier ones that may still be running.
    m_lastWrite = QtConcurrent::run(&writeAlbumCopy, m_folder, photo);
}

PictureFolders PictureFolders::system()
{
    // The sample folder comes from VELTRANE_PICTURES_DIR. When the variable is unset it is empty,
    // and start and places skip it.
    return {qEnvironmentVariable("VELTRANE_PICTURES_DIR"), picturesFolder(), QDir::homePath()};
}

QString PictureFolders::start() const
{
    // A fresh account may have no pictures folder yet.
    for (const QString& folder : {sample, pictures, home})
        if (!folder.isEmpty() && QDir(folder).exists())
            return QDir(folder).canonicalPath();
    // home is returned as given, without canonicalising and even when it does not exist.
    return home;
}

QList<LibraryPlace> PictureFolders::places() const
{
    const std::pair<QString, QString> candidates[] = {
        {QStringLiteral("示例图片"), sample},
        {QStringLiteral("图片"), pictures},
        {QStringLiteral("主目录"), home},
    };
    // A folder named twice (pictures kept right in home) goes by its broader name.
    QList<LibraryPlace> found;
    QStringList seen;
    // Walking from home back to sample lets the later candidate claim a shared canonical path, and
    // prepend restores the sample, pictures, home order. For example, if pictures and home resolve
    // to the same path, only the home entry remains.
    for (auto it = std::crbegin(candidates); it != std::crend(candidates); ++it) {
        const auto& [title, folder] = *it;
        if (folder.isEmpty() || !QDir(folder).exists())
            continue;
        const QString path = QDir(folder).canonicalPath();
        if (seen.contains(path))
            continue;
        seen << path;
        found.prepend({title, QUrl::fromLocalFile(path)});
    }
    return found;
}

FilePhotoLibrary::FilePhotoLibrary(PictureFolders folders)
    : m_folders(std::move(folders))
{
}

QUrl FilePhotoLibrary::location() const
{
    return QUrl::fromLocalFile(m_folders.start());
}

QList<LibraryPlace> FilePhotoLibrary::places() const
{
    return m_folders.places();
}

QFuture<QImage> FilePhotoLibrary::load(const QUrl& item)
{
    return loadImageFile(item);
}

SettingsLanguagePreference::SettingsLanguagePreference(QString iniFileName)
    : m_iniFileName(std::move(iniFileName))
{
}

void SettingsLanguagePreference::setPreferredLanguages(const QStringList& languages)
{
    std::unique_ptr<QSettings> settings =
        m_iniFileName.isEmpty() ? std::make_unique<QSettings>()
                                : std::make_unique<QSettings>(m_iniFileName, QSettings::IniFormat);
    settings->setValue(key, languages);
    // sync flushes the value now rather than when the settings object is destroyed.
    settings->sync();
}

bool MediaCameraDevices::hasCamera() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

CaptureServices CaptureServices::platform()
{
    // The field order must match CaptureServices: album, haptics, library, languages, cameras,
    // then preferredLanguages.
    return {
        std::make_shared<PicturesFolderAlbum>(), std::make_shared<DeviceHaptics>(),
        std::make_shared<FilePhotoLibrary>(),    std::make_shared<SettingsLanguagePreference>(),
        std::make_shared<MediaCameraDevices>(),  [] { return QLocale::system().uiLanguages(); }};
}

CaptureContext::CaptureContext(CaptureServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QFuture<QImage> loadImageFile(const QUrl& file)
{
    // A non-local URL is passed to the reader as its full string.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    return QtConcurrent::run([path] {
        // An empty path finishes with a null image without opening a reader.
        if (path.isEmpty())
            return QImage();
        QImageReader reader(path);
        // Orientation metadata is applied, so a photo stored sideways is read upright.
        reader.setAutoTransform(true);
        // An unreadable or unknown format yields a null image, as does a failed read below.
        if (!reader.canRead())
            return QImage();
        return reader.read();
    });
}

} // namespace veltrane
