#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace veltrane {

class NetworkAccess;

// The photographs of checks, fetched once and kept in memory as their encoded bytes (a few
// hundred kB each), so that scrolling back or opening one full size does not fetch it again.
// The bytes are bounded by a cost cap; least recently used ones go first. A body larger than
// any photo of ours is refused while it arrives. Lives on the main thread, like the network
// access it fetches through.
class PhotoCache : public QObject
{
    Q_OBJECT

public:
    // Encoded bytes kept at most.
    static constexpr qsizetype defaultCapacityBytes = 48 * 1024 * 1024;
    // The largest body fetched; a longer one is an error and its transfer is stopped.
    static constexpr qint64 defaultMaxBodyBytes = 32 * 1024 * 1024;

    using Completion = std::function<void(const QByteArray& bytes, const QString& error)>;

    explicit PhotoCache(NetworkAccess& network, qsizetype capacityBytes = defaultCapacityBytes,
                        qint64 maxBodyBytes = defaultMaxBodyBytes, QObject* parent = nullptr);

    // Calls `completion` once, on this object's thread and never inside this call, with the
    // photo's bytes or an error text. Requests for a URL already on its way share its fetch.
    // Only http and https addresses are fetched; any other is an error. A body that announces
    // or reaches more than the largest size is an error as soon as that is known.
    void fetch(const QUrl& url, Completion completion);

    // How many fetches went to the network so far.
    [[nodiscard]] int networkFetches() const { return m_networkFetches; }

private:
    void finished(const QUrl& url, const QByteArray& bytes, const QString& error);

    NetworkAccess& m_network;
    const qint64 m_maxBodyBytes;
    // Costs in kB, so that the cap fits QCache's int arithmetic for any size.
    QCache<QUrl, QByteArray> m_bytes;
    QHash<QUrl, QList<Completion>> m_waiting;
    int m_networkFetches = 0;
};

} // namespace veltrane
