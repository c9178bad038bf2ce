/*
 * Loads library picks asynchronously into a bound PhotoList without taking it past maximumPhotos.
 * pick starts one load per item up to selectionLimit and counts them in m_pendingLoads; each
 * completion lowers the count and passes the image to loaded.
 */
#include "capture/imagepickercontroller.h"

#include "capture/whenfinished.h"

namespace veltrane {

ImagePickerController::ImagePickerController(QObject* parent)
    : ImagePickerController(CaptureServices{}, parent)
{
}

ImagePickerController::ImagePickerController(CaptureServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void ImagePickerController::setCaptureContext(CaptureContext* context)
{
    if (m_captureContext == context)
        return;
    m_captureContext = context;
    m_services = context ? context->services() : CaptureServices{};
    Q_EMIT captureContextChanged();
}

void ImagePickerController::setSelectedImages(PhotoList* list)
{
    if (m_list == list)
        return;
    // The old list's connection is dropped first so an unbound list no longer drives
    // selectionLimitChanged.
    QObject::disconnect(m_countConnection);
    m_list = list;
    if (m_list)
        m_countConnection = connect(m_list, &PhotoList::countChanged, this,
                                    &ImagePickerController::selectionLimitChanged);
    Q_EMIT selectedImagesChanged();
    Q_EMIT selectionLimitChanged();
}

int ImagePickerController::selectionLimit() const
{
    return maximumPhotos - (m_list ? m_list->count() : 0);
}

void ImagePickerController::pick(const QList<QUrl>& items)
{
    if (!m_services.library)
        return;
    // e.g. three photos in the list leave 5, so seven picked items start five loads; a limit of 0
    // or less starts none.
    const qsizetype limit = qMax(0, selectionLimit());
    for (qsizetype i = 0; i < qMin(limit, items.size()); ++i) {
        ++m_pendingLoads;
        whenFinished(this, m_services.library->load(items.at(i)), [this](const QImage& image) {
            --m_pendingLoads;
            loaded(image);
            Q_EMIT pendingLoadsChanged();
        });
    }
    Q_EMIT pendingLoadsChanged();
}

void ImagePickerController::loaded(const QImage& image)
{
    // Checked when the load finishes, not when it starts: the camera may have added photos
    // meanwhile, and those count against the eight as well.
    if (image.isNull() || !m_list || m_list->count() >= maximumPhotos)
        return;
    m_list->append(image);
}

} // namespace veltrane
