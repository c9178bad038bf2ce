#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>

namespace veltrane {

class PhotoCache;

// Serves the photographs of checks to QML Image items under "image://photo/<id>", fetched
// through the PhotoCache and decoded off the main thread at the size the item asks for, so a
// thumbnail costs the memory of a thumbnail whatever the size of the original.
class PhotoImageProvider : public QQuickAsyncImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("photo");

    explicit PhotoImageProvider(PhotoCache& cache);

    // The Image source that shows `url` through this provider.
    [[nodiscard]] static QString sourceFor(const QUrl& url);

    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

private:
    PhotoCache& m_cache;
};

} // namespace veltrane
