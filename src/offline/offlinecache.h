#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace veltrane {

class StoreThread;

// A reply as it was last fetched.
struct CachedReply
{
    QJsonObject json; // the reply object, as the service sent it
    QDateTime fetched; // when it arrived
};

// Keeps the last successful reply of each load the inspector may need without a signal, per
// account: today's list, the items of each inspection, the standard places. A copy is kept
// for `keepDays` days; signing out removes that account's copies. Every query names the
// account, so one account never reads another's copies. SQLite on a thread of its own, in a
// private folder. Call it from the main thread.
class OfflineCache : public QObject
{
    Q_OBJECT

public:
    // What a copy is of; the key tells copies of one kind apart.
    static inline const QString todayList = QStringLiteral("todayList"); // key: ""
    static inline const QString inspectionItems =
        QStringLiteral("inspectionItems"); // key: inspection
    static inline const QString standardPlaces = QStringLiteral("standardPlaces"); // key: ""
    static constexpr int keepDays = 7;

    using Clock = std::function<QDateTime()>;
    using LoadCallback = std::function<void(std::optional<CachedReply>)>;

    explicit OfflineCache(const QString& directory, QObject* parent = nullptr);
    ~OfflineCache() override;

    [[nodiscard]] static QString defaultDirectory();
    // Tests move time; the store reads it when a call is made.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // `body` is the reply's JSON text; it replaces the copy kept under the same name. Nothing
    // is kept for an empty account.
    void store(const QString& account, const QString& kind, const QString& key,
               const QByteArray& body);
    // Delivers the copy on this object's thread, after every store asked for before, parsed on
    // the store's thread; nothing when there is none younger than `keepDays`. Dropped when
    // `context` is gone by then.
    void load(const QString& account, const QString& kind, const QString& key, QObject* context,
              LoadCallback callback);
    // Sign-out: every copy of the account goes.
    void removeAccount(const QString& account);

    // Waits until everything asked for so far is on disk.
    void flush();

private:
    [[nodiscard]] QDateTime now() const
    {
        return m_clock ? m_clock() : QDateTime::currentDateTime();
    }

    QString m_directory;
    QString m_connection;
    Clock m_clock;
    StoreThread* m_thread = nullptr;
};

} // namespace veltrane
