#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace veltrane {

// Keeps a copy of a photograph taken with the camera in the device's album.
class PhotoAlbum
{
public:
    virtual ~PhotoAlbum() = default;
    // Returns at once; the copy is written in the background and no result is awaited.
    virtual void keepCopy(const QImage& photo) = 0;
};

// The album of a desktop: JPEG files in a folder, the pictures location by default.
class PicturesFolderAlbum final : public PhotoAlbum
{
public:
    explicit PicturesFolderAlbum(QString folder = {});
    void keepCopy(const QImage& photo) override;
    [[nodiscard]] QString folder() const { return m_folder; }
    // Writes still running, for callers that must see the files (tests, shutdown).
    [[nodiscard]] QFuture<void> lastWrite() const { return m_lastWrite; }

private:
    QString m_folder;
    QFuture<void> m_lastWrite;
};

// A short vibration when a code is found.
class Haptics
{
public:
    virtual ~Haptics() = default;
    virtual void vibrate() = 0;
};

// Desktops have no vibration motor; phones would reach theirs here.
class DeviceHaptics final : public Haptics
{
public:
    void vibrate() override {}
};

// A folder offered as a quick jump in the gallery.
struct LibraryPlace
{
    QString title;
    QUrl folder;
};

// The folders where a desktop keeps pictures. Empty or missing folders are passed over.
struct PictureFolders
{
    // Sample pictures for a demonstration (the environment's VELTRANE_PICTURES_DIR).
    QString sample;
    QString pictures;
    QString home;

    // From the environment and the platform's standard locations.
    [[nodiscard]] static PictureFolders system();
    // The first that exists of sample, pictures and home; home when none does.
    [[nodiscard]] QString start() const;
    // Those that exist, in that order and each folder once: "示例图片", "图片", "主目录".
    [[nodiscard]] QList<LibraryPlace> places() const;
};

// Where pictures are picked from, and the loading of one picked item off the main thread.
class PhotoLibrary
{
public:
    virtual ~PhotoLibrary() = default;
    // Where browsing starts.
    [[nodiscard]] virtual QUrl location() const = 0;
    [[nodiscard]] virtual QList<LibraryPlace> places() const = 0;
    // Finishes with the image, or with a null image when the item cannot be loaded as one.
    [[nodiscard]] virtual QFuture<QImage> load(const QUrl& item) = 0;
};

// Image files on disk, loaded on the global thread pool.
class FilePhotoLibrary final : public PhotoLibrary
{
public:
    explicit FilePhotoLibrary(PictureFolders folders = PictureFolders::system());
    [[nodiscard]] QUrl location() const override;
    [[nodiscard]] QList<LibraryPlace> places() const override;
    [[nodiscard]] QFuture<QImage> load(const QUrl& item) override;

private:
    PictureFolders m_folders;
};

// The app's preferred-language setting that the camera writes before it opens.
class LanguagePreference
{
public:
    static inline const QString key = QStringLiteral("AppleLanguages");
    virtual ~LanguagePreference() = default;
    virtual void setPreferredLanguages(const QStringList& languages) = 0;
};

// Stored in the app's settings (the platform's key-value store), flushed at once.
class SettingsLanguagePreference final : public LanguagePreference
{
public:
    // Empty: the application's own settings; otherwise an INI file.
    explicit SettingsLanguagePreference(QString iniFileName = {});
    void setPreferredLanguages(const QStringList& languages) override;

private:
    QString m_iniFileName;
};

class CameraDevices
{
public:
    virtual ~CameraDevices() = default;
    [[nodiscard]] virtual bool hasCamera() const = 0;
};

class MediaCameraDevices final : public CameraDevices
{
public:
    [[nodiscard]] bool hasCamera() const override;
};

// The platform services the capture adapters reach.
struct CaptureServices
{
    std::shared_ptr<PhotoAlbum> album;
    std::shared_ptr<Haptics> haptics;
    std::shared_ptr<PhotoLibrary> library;
    std::shared_ptr<LanguagePreference> languages;
    std::shared_ptr<CameraDevices> cameras;
    // The device's preferred languages, most preferred first.
    std::function<QStringList()> preferredLanguages;

    // The Qt implementations above.
    [[nodiscard]] static CaptureServices platform();
    // Whether a camera can be opened: none when no devices are given.
    [[nodiscard]] bool hasCamera() const { return cameras && cameras->hasCamera(); }
};

// The capture services as the composition root hands them to the controllers that QML
// creates: each takes them through its `capture` property. Tests hand over doubles the same way.
class CaptureContext : public QObject
{
    Q_OBJECT

public:
    explicit CaptureContext(CaptureServices services, QObject* parent = nullptr);

    [[nodiscard]] const CaptureServices& services() const { return m_services; }

private:
    CaptureServices m_services;
};

// Reads an image file off the main thread, turned upright as its metadata says. A null image
// when the file is missing or holds no readable image.
[[nodiscard]] QFuture<QImage> loadImageFile(const QUrl& file);

} // namespace veltrane
