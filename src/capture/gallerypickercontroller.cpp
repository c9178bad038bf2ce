/*
 * Drives the in-app gallery picker: it lists folders on a worker thread and works out the
 * breadcrumb trail and innermost place from the normalised current folder. openFolder empties both
 * entry models and runs listGalleryFolder, and a sequence number lets only the latest listing fill
 * them. activate, finish and cancel all check m_done, so after one report nothing else is reported
 * until reset clears it. Every selection change goes through setSelection, which mirrors the list
 * into the image model.
 */
#include "capture/gallerypickercontroller.h"

#include "capture/galleryfolder.h"
#include "capture/whenfinished.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

namespace veltrane {

namespace {

// Symbolic links resolved, so that a folder reached by going up compares equal to a place.
QString normalised(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist, so a cleaned absolute path is the
    // fallback; e.g. a missing '/a/b/../c' becomes '/a/c'.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// True for the folder itself or anything below it; the added slash keeps '/photos2' from counting
// as inside '/photos', and a base already ending in '/', like the root, is used unchanged.
bool within(const QString& folder, const QString& base)
{
    if (folder == base)
        return true;
    return folder.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

// The {title, folder} map that both breadcrumbs and places hand to QML, with the folder as a file
// URL.
QVariantMap crumb(const QString& title, const QString& folder)
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("folder"), QUrl::fromLocalFile(folder)}};
}

const QString fullMessage = QStringLiteral("已达到照片数量上限，无法再添加");

} // namespace

GalleryPickerController::GalleryPickerController(QObject* parent)
    : GalleryPickerController(CaptureServices{}, parent)
{
}

GalleryPickerController::GalleryPickerController(CaptureServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_places(m_services.library ? m_services.library->places() : QList<LibraryPlace>())
    , m_folders(new GalleryEntryModel(this))
    , m_images(new GalleryEntryModel(this))
{
}

void GalleryPickerController::setCaptureContext(CaptureContext* context)
{
    if (m_captureContext == context)
        return;
    m_captureContext = context;
    // Without a context the services and places both empty; the folder shown is not reopened, but
    // folderChanged fires because breadcrumbs and currentPlace depend on the places.
    m_services = context ? context->services() : CaptureServices{};
    m_places = m_services.library ? m_services.library->places() : QList<LibraryPlace>();
    Q_EMIT placesChanged();
    Q_EMIT folderChanged();
    Q_EMIT captureContextChanged();
}

QUrl GalleryPickerController::folder() const
{
    return m_folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_folder);
}

bool GalleryPickerController::canGoUp() const
{
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

QVariantList GalleryPickerController::breadcrumbs() const
{
    if (m_folder.isEmpty())
        return {};
    QVariantList crumbs;
    const int place = currentPlace();
    // The trail starts at the innermost containing place, else at the root; e.g. place
    // '/home/u/Pictures' and folder '/home/u/Pictures/2020/trip' give the place's title, then
    // '2020' and 'trip', each with its accumulated path.
    QString path = place >= 0 ? m_places.at(place).folder.toLocalFile() : QDir::rootPath();
    crumbs << crumb(place >= 0 ? m_places.at(place).title : QStringLiteral("根目录"), path);
    const QStringList below = m_folder.mid(path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : below) {
        path = QDir(path).filePath(name);
        crumbs << crumb(name, path);
    }
    return crumbs;
}

QVariantList GalleryPickerController::places() const
{
    QVariantList places;
    for (const LibraryPlace& place : m_places)
        places << crumb(place.title, place.folder.toLocalFile());
    return places;
}

int GalleryPickerController::currentPlace() const
{
    int found = -1;
    qsizetype longest = -1;
    // The longest matching base wins, so with places '/data' and '/data/photos' a folder
    // '/data/photos/x' gives the second; equal lengths keep the earlier index.
    for (int i = 0; i < m_places.size(); ++i) {
        const QString base = m_places.at(i).folder.toLocalFile();
        if (!m_folder.isEmpty() && within(m_folder, base) && base.size() > longest) {
            found = i;
            longest = base.size();
        }
    }
    return found;
}

void GalleryPickerController::setMultipleSelection(bool multiple)
{
    if (m_multiple == multiple)
        return;
    m_multiple = multiple;
    Q_EMIT multipleSelectionChanged();
    // selectionChanged too, because selectionFull depends on the mode.
    Q_EMIT selectionChanged();
}

void GalleryPickerController::setSelectionLimit(int limit)
{
    if (m_limit == limit)
        return;
    m_limit = limit;
    Q_EMIT selectionLimitChanged();
    // Trimming keeps the earliest pictures; e.g. five chosen and a limit of 3 keep the first
    // three, and a negative limit counts as 0.
    if (m_selection.size() > room())
        setSelection(m_selection.mid(0, room()));
    else
        Q_EMIT selectionChanged(); // fullness and summary follow the limit
}

bool GalleryPickerController::selectionFull() const
{
    return m_multiple && m_selection.size() >= room();
}

QString GalleryPickerController::selectionSummary() const
{
    if (room() == 0)
        return fullMessage;
    return QStringLiteral("已选 %1/%2").arg(m_selection.size()).arg(room());
}

// m_done is cleared first so the new session may report again; with no library the start is the
// home folder.
void GalleryPickerController::reset()
{
    m_done = false;
    setSelection({});
    const QUrl start =
        m_services.library ? m_services.library->location() : QUrl::fromLocalFile(QDir::homePath());
    openFolder(start);
}

void GalleryPickerController::openFolder(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return;
    const QString path = normalised(folder.toLocalFile());
    if (path != m_folder) {
        m_folder = path;
        Q_EMIT folderChanged();
    }
    // Old entries go at once so the previous folder's pictures never show while the new listing
    // runs.
    m_folders->clear();
    m_images->clear();
    m_readable = true;
    if (!m_loading) {
        m_loading = true;
        Q_EMIT loadingChanged();
    }
    Q_EMIT listingChanged();

    // If A is opened and then B, A's result arrives with a stale number and is dropped even if it
    // finishes last; m_loading stays true until the latest listing lands.
    const quint64 listing = ++m_listing;
    whenFinished(this, QtConcurrent::run(&listGalleryFolder, path),
                 [this, listing, path](const GalleryFolderListing& result) {
                     if (listing != m_listing)
                         return;
                     m_folders->setEntries(path, result.folders);
                     m_images->setEntries(path, result.images);
                     // Reapplied because the models were rebuilt; pictures chosen in another
                     // folder are marked again when seen.
                     m_images->setSelection(m_selection);
                     m_readable = result.readable;
                     m_loading = false;
                     Q_EMIT loadingChanged();
                     Q_EMIT listingChanged();
                 });
}

void GalleryPickerController::goUp()
{
    if (canGoUp())
        openFolder(QUrl::fromLocalFile(QFileInfo(m_folder).path()));
}

void GalleryPickerController::activate(const QUrl& image)
{
    if (m_done || image.isEmpty())
        return;
    if (!m_multiple) {
        m_done = true;
        Q_EMIT picked({image});
        return;
    }
    QList<QUrl> selection = m_selection;
    // A second tap on a chosen picture unchooses it; a new one is added only while there is room.
    if (selection.removeOne(image)) {
        setSelection(selection);
    } else if (selection.size() < room()) {
        selection << image;
        setSelection(selection);
    } else {
        const QString message =
            room() == 0 ? fullMessage : QStringLiteral("最多只能选择 %1 张照片").arg(room());
        Q_EMIT selectionRefused(message);
    }
}

void GalleryPickerController::finish()
{
    // Single mode has already reported from activate, and an empty selection is never reported.
    if (m_done || !m_multiple || m_selection.isEmpty())
        return;
    m_done = true;
    Q_EMIT picked(m_selection);
}

void GalleryPickerController::cancel()
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT cancelled();
}

void GalleryPickerController::setSelection(QList<QUrl> selection)
{
    if (m_selection == selection)
        return;
    m_selection = std::move(selection);
    m_images->setSelection(m_selection);
    Q_EMIT selectionChanged();
}

} // namespace veltrane
