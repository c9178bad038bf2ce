#include "inspection/photoimageprovider.h"

#include "inspection/photocache.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <QThreadPool>

namespace veltrane {

namespace {

// Decodes `bytes` so that the image covers `requested` (the item crops or fits it); the full
// size when nothing is requested.
QImage decodeScaled(const QByteArray& bytes, const QSize& requested, QString& error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (requested.isValid() && original.isValid() && requested.width() > 0
        && requested.height() > 0
        && (original.width() > requested.width() || original.height() > requested.height())) {
        reader.setScaledSize(original.scaled(requested, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull())
        error = reader.errorString();
    return image;
}

// Ends exactly once with finished(); the engine keeps it alive until then, cancelled or not.
class PhotoResponse final : public QQuickImageResponse
{
public:
    void complete(QImage image, QString error)
    {
        m_image = std::move(image);
        m_error = std::move(error);
        Q_EMIT finished();
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    QImage m_image;
    QString m_error;
};

} // namespace

PhotoImageProvider::PhotoImageProvider(PhotoCache& cache)
    : m_cache(cache)
{
}

QString PhotoImageProvider::sourceFor(const QUrl& url)
{
    // Base64url keeps the address intact through the engine's URL handling.
    return QStringLiteral("image://%1/%2")
        .arg(providerId,
             QString::fromLatin1(url.toEncoded().toBase64(QByteArray::Base64UrlEncoding
                                                          | QByteArray::OmitTrailingEquals)));
}

QQuickImageResponse* PhotoImageProvider::requestImageResponse(const QString& id,
                                                              const QSize& requestedSize)
{
    auto* response = new PhotoResponse;
    const QUrl url = QUrl::fromEncoded(QByteArray::fromBase64(
        id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (!url.isValid()) {
        response->complete({}, QStringLiteral("Not a photo address"));
        return response;
    }
    // Called on the engine's loader thread; the cache and the network live on the main one.
    PhotoCache* cache = &m_cache;
    QMetaObject::invokeMethod(cache, [cache, url, requestedSize, response] {
        cache->fetch(url, [requestedSize, response](const QByteArray& bytes, const QString& error) {
            if (!error.isEmpty()) {
                response->complete({}, error);
                return;
            }
            QThreadPool::globalInstance()->start([bytes, requestedSize, response] {
                QString decodeError;
                QImage image = decodeScaled(bytes, requestedSize, decodeError);
                response->complete(std::move(image), decodeError);
            });
        });
    });
    return response;
}

} // namespace veltrane
