#pragma once

#include "service/failurecause.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace veltrane {

class NetworkAccess;

// Sends one kept photo to the file store, for the outbox.
class PhotoSender
{
public:
    struct Result
    {
        std::optional<QString> url; // the stored file's address
        bool readable = true; // false: the kept file is not a picture any more
        FailureCause cause = {};
    };
    using Done = std::function<void(const Result&)>;

    virtual ~PhotoSender() = default;
    // `done` runs once, on the main thread.
    virtual void send(const QString& file, Done done) = 0;
};

// The screens' own upload: the picture is read on a worker thread and sent as uploadPhotos
// sends every photo, so the file store sees the same request as from the screen.
class FileStorePhotoSender final : public QObject, public PhotoSender
{
    Q_OBJECT

public:
    explicit FileStorePhotoSender(NetworkAccess& network, QObject* parent = nullptr);
    void send(const QString& file, Done done) override;

private:
    NetworkAccess& m_network;
};

} // namespace veltrane
