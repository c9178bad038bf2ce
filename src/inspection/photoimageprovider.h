#pragma once

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>

namespace veltrane {

class PhotoCache;

// Serves the photographs of checks to QML Image items under "image://photo/<id>", fetched
// through the PhotoCache and decoded off the main thread at the size the item asks for, so a
// thumbnail costs the memory of a thumbnail whatever the size of the original. A few decodes
// run at once, and a picture larger than any photo of ours is refused before it is decoded.
class PhotoImageProvider : public QQuickAsyncImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("photo");
    // Pixels of the original at most (a 64-megapixel camera's photo).
    static constexpr qint64 maxPixels = 64LL * 1000 * 1000;
    // Decodes running at the same time; the others wait for their turn.
    static constexpr int maxConcurrentDecodes = 2;

    explicit PhotoImageProvider(PhotoCache& cache);

    // The Image source that shows `url` through this provider.
    [[nodiscard]] static QString sourceFor(const QUrl& url);

    // Decodes `bytes` so that the image covers `requested` (the item crops or fits it); the
    // full size when nothing is requested. A picture of more than `pixelBudget` pixels, or one
    // that cannot be decoded, gives a null image and the reason in `error`.
    [[nodiscard]] static QImage decode(const QByteArray& bytes, const QSize& requested,
                                       QString& error, qint64 pixelBudget = maxPixels);

    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

private:
    PhotoCache& m_cache;
};

} // namespace veltrane
