/*
 * Test doubles for the capture services. Most of them record or count what the code under test
 * asks of them, and CaptureDoubles bundles one of each into a CaptureServices value. The album,
 * haptics, library and language doubles sit behind shared pointers, so a test keeps its own handle
 * and can inspect them after giving the bundle to a controller. The camera double is built afresh
 * from cameraPresent on each services() call. ManualPhotoLibrary leaves every load pending until
 * the test calls finish.
 */
#pragma once

#include "capture/captureservices.h"

#include <QList>
#include <QPromise>

#include <memory>
#include <vector>

// Test doubles of the capture adapters' platform services.

class RecordingAlbum final : public veltrane::PhotoAlbum
{
public:
    QList<QImage> kept;
    // The QImage itself is appended, so a test can compare its cacheKey with that of the photo
    // handed in and tell that it was not re-encoded.
    void keepCopy(const QImage& photo) override { kept << photo; }
};

class CountingHaptics final : public veltrane::Haptics
{
public:
    int vibrations = 0;
    void vibrate() override { ++vibrations; }
};

class RecordingLanguagePreference final : public veltrane::LanguagePreference
{
public:
    QList<QStringList> written;
    // Each call adds one entry, so a test sees both how many writes happened and which list each
    // one wrote.
    void setPreferredLanguages(const QStringList& languages) override { written << languages; }
};

class FixedCameraDevices final : public veltrane::CameraDevices
{
public:
    explicit FixedCameraDevices(bool present)
        : m_present(present)
    {
    }
    [[nodiscard]] bool hasCamera() const override { return m_present; }

private:
    bool m_present;
};

// A library whose loads finish only when the test says so, in the order it chooses.
class ManualPhotoLibrary final : public veltrane::PhotoLibrary
{
public:
    QList<QUrl> requested;

    [[nodiscard]] QUrl location() const override
    {
        return QUrl::fromLocalFile(QStringLiteral("/pictures"));
    }
    [[nodiscard]] QList<veltrane::LibraryPlace> places() const override
    {
        return {{QStringLiteral("图片"), location()}};
    }
    [[nodiscard]] QFuture<QImage> load(const QUrl& item) override
    {
        requested << item;
        // QPromise cannot be copied, so each one lives in a unique_ptr in m_promises; its future
        // stays unfinished until finish() is called.
        auto promise = std::make_unique<QPromise<QImage>>();
        promise->start();
        QFuture<QImage> future = promise->future();
        m_promises.push_back(std::move(promise));
        return future;
    }
    // Finishes the load of the index-th requested item with `image` (null: not loadable).
    void finish(qsizetype index, const QImage& image)
    {
        // The index counts load() calls in the order they arrived; vector::at throws
        // std::out_of_range for an index that was never requested.
        QPromise<QImage>& promise = *m_promises.at(std::size_t(index));
        promise.addResult(image);
        promise.finish();
    }

private:
    std::vector<std::unique_ptr<QPromise<QImage>>> m_promises;
};

struct CaptureDoubles
{
    std::shared_ptr<RecordingAlbum> album = std::make_shared<RecordingAlbum>();
    std::shared_ptr<CountingHaptics> haptics = std::make_shared<CountingHaptics>();
    std::shared_ptr<ManualPhotoLibrary> library = std::make_shared<ManualPhotoLibrary>();
    std::shared_ptr<RecordingLanguagePreference> languages =
        std::make_shared<RecordingLanguagePreference>();
    QStringList preferredLanguages{QStringLiteral("zh-Hans-CN"), QStringLiteral("en-US")};
    bool cameraPresent = false;

    // The lambda captures this, so preferredLanguages is read whenever the callback runs, not when
    // services() is called; the CaptureDoubles must outlive the returned services.
    [[nodiscard]] veltrane::CaptureServices services()
    {
        return {album,
                haptics,
                library,
                languages,
                std::make_shared<FixedCameraDevices>(cameraPresent),
                [this] { return preferredLanguages; }};
    }
};
