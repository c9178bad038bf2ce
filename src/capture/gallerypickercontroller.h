#pragma once

#include "capture/captureservices.h"
#include "capture/galleryentrymodel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

namespace veltrane {

// The logic behind GalleryPicker, the app's own chooser of image files: which folder is shown
// and how to get elsewhere, and which pictures are chosen. With one picture to choose, a tap
// chooses it; with several, taps make a selection of at most `selectionLimit` pictures that
// finish() hands on. Either way the choice is reported once, by picked() or cancelled().
class GalleryPickerController : public QObject
{
    Q_OBJECT
    // The platform services; none (no camera, no library) until the creator hands them over.
    Q_PROPERTY(veltrane::CaptureContext* captureContext READ captureContext WRITE setCaptureContext
                   NOTIFY captureContextChanged)
    Q_PROPERTY(QUrl folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    // {title, folder} from the place (or the root) down to the folder shown.
    Q_PROPERTY(QVariantList breadcrumbs READ breadcrumbs NOTIFY folderChanged)
    // {title, folder} of the quick jumps.
    Q_PROPERTY(QVariantList places READ places NOTIFY placesChanged)
    // The place the folder shown lies in (the innermost one), or -1.
    Q_PROPERTY(int currentPlace READ currentPlace NOTIFY folderChanged)
    Q_PROPERTY(veltrane::GalleryEntryModel* folders READ folders CONSTANT)
    Q_PROPERTY(veltrane::GalleryEntryModel* images READ images CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool folderUnreadable READ folderUnreadable NOTIFY listingChanged)
    // Read, readable, and without a single picture.
    Q_PROPERTY(bool noImages READ noImages NOTIFY listingChanged)
    Q_PROPERTY(bool multipleSelection READ multipleSelection WRITE setMultipleSelection NOTIFY
                   multipleSelectionChanged)
    Q_PROPERTY(
        int selectionLimit READ selectionLimit WRITE setSelectionLimit NOTIFY selectionLimitChanged)
    Q_PROPERTY(QList<QUrl> selectedUrls READ selectedUrls NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // No further picture may be added to the selection.
    Q_PROPERTY(bool selectionFull READ selectionFull NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionSummary READ selectionSummary NOTIFY selectionChanged)

public:
    explicit GalleryPickerController(QObject* parent = nullptr);
    explicit GalleryPickerController(CaptureServices services, QObject* parent = nullptr);

    [[nodiscard]] CaptureContext* captureContext() const { return m_captureContext; }
    void setCaptureContext(CaptureContext* context);

    [[nodiscard]] QUrl folder() const;
    [[nodiscard]] bool canGoUp() const;
    [[nodiscard]] QVariantList breadcrumbs() const;
    [[nodiscard]] QVariantList places() const;
    [[nodiscard]] int currentPlace() const;
    [[nodiscard]] GalleryEntryModel* folders() const { return m_folders; }
    [[nodiscard]] GalleryEntryModel* images() const { return m_images; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool folderUnreadable() const { return !m_loading && !m_readable; }
    [[nodiscard]] bool noImages() const
    {
        return !m_loading && m_readable && m_images->count() == 0;
    }
    [[nodiscard]] bool multipleSelection() const { return m_multiple; }
    void setMultipleSelection(bool multiple);
    [[nodiscard]] int selectionLimit() const { return m_limit; }
    // Lowered below the selection, the selection loses its latest pictures.
    void setSelectionLimit(int limit);
    [[nodiscard]] QList<QUrl> selectedUrls() const { return m_selection; }
    [[nodiscard]] int selectedCount() const { return int(m_selection.size()); }
    [[nodiscard]] bool selectionFull() const;
    [[nodiscard]] QString selectionSummary() const;

    // Each time the gallery is shown: the starting folder, nothing chosen, a choice to make.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void openFolder(const QUrl& folder);
    Q_INVOKABLE void goUp();
    // A tap on a picture.
    Q_INVOKABLE void activate(const QUrl& image);
    // "完成": hands on the selection, if there is one.
    Q_INVOKABLE void finish();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void captureContextChanged();
    void placesChanged();
    void picked(const QList<QUrl>& images);
    void cancelled();
    // A tap that would take the selection past its limit; `message` tells the user.
    void selectionRefused(const QString& message);
    void folderChanged();
    void loadingChanged();
    void listingChanged();
    void multipleSelectionChanged();
    void selectionLimitChanged();
    void selectionChanged();

private:
    [[nodiscard]] int room() const { return qMax(0, m_limit); }
    void setSelection(QList<QUrl> selection);

    CaptureServices m_services;
    QPointer<CaptureContext> m_captureContext;
    QList<LibraryPlace> m_places;
    GalleryEntryModel* m_folders;
    GalleryEntryModel* m_images;
    QString m_folder;
    // Raised by every listing started, so that only the latest one is shown.
    quint64 m_listing = 0;
    bool m_loading = false;
    bool m_readable = true;
    bool m_multiple = false;
    int m_limit = 1;
    QList<QUrl> m_selection;
    // The choice was reported; nothing more is until the next reset().
    bool m_done = false;
};

} // namespace veltrane
