#include "inspection/photoimageprovider.h"

#include "inspection/photocache.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <QThreadPool>

namespace veltrane {

namespace {

// Shared by every provider: decoding a large picture takes a core for a while, and many of
// them side by side would take all of memory as well.
class DecodePool : public QThreadPool
{
public:
    DecodePool() { setMaxThreadCount(PhotoImageProvider::maxConcurrentDecodes); }
};
Q_GLOBAL_STATIC(DecodePool, decodePool)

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

QImage PhotoImageProvider::decode(const QByteArray& bytes, const QSize& requested, QString& error,
                                  qint64 pixelBudget)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Holds for formats that cannot tell their size before decoding: the decoder refuses to
    // allocate more than the budget at four bytes a pixel.
    QImageReader::setAllocationLimit(int((pixelBudget * 4 + (1 << 20) - 1) >> 20));
    const QSize original = reader.size();
    if (original.isValid() && qint64(original.width()) * original.height() > pixelBudget) {
        error = QStringLiteral("Picture of %1 x %2 pixels is too large")
                    .arg(original.width())
                    .arg(original.height());
        return {};
    }
    if (requested.isValid() && original.isValid() && requested.width() > 0 && requested.height() > 0
        && (original.width() > requested.width() || original.height() > requested.height())) {
        reader.setScaledSize(original.scaled(requested, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull())
        error = reader.errorString();
    return image;
}

PhotoImageProvider::PhotoImageProvider(PhotoCache& cache)
    : m_cache(cache)
{
}

QString PhotoImageProvider::sourceFor(const QUrl& url)
{
    // Base64url keeps the address intact through the engine's URL handling.
    return QStringLiteral("image://%1/%2")
        .arg(providerId, QString::fromLatin1(url.toEncoded().toBase64(
                             QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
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
            decodePool()->start([bytes, requestedSize, response] {
                QString decodeError;
                QImage image = decode(bytes, requestedSize, decodeError);
                response->complete(std::move(image), decodeError);
            });
        });
    });
    return response;
}

} // namespace veltrane
