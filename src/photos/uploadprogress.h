#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace veltrane {

// What the busy overlay shows while the photos of one submission go up: the count of photos
// the file store has confirmed ("正在上传照片 3/8") and one bar over every photo of the
// submission, those kept from an earlier attempt included, each photo weighing the same
// whatever its size, so that the bar and the count tell the same story. The bar never goes
// back, and it reaches its end once per attempt: when the last photo is stored, not earlier (a
// photo fully sent still waits for the store's answer), and not after a failure.
class UploadProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)

public:
    explicit UploadProgress(QObject* parent = nullptr);

    // A batch over `total` photos of which `stored` already have their address (kept from an
    // earlier attempt); the others are sent now and named by their index among the photos.
    void start(int total, int stored);
    // From QNetworkReply::uploadProgress of one photo.
    void sent(int photo, qint64 bytesSent, qint64 bytesTotal);
    void finished(int photo, bool stored);
    // The overlay goes away.
    void stop();

    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] int stored() const { return m_stored; }
    [[nodiscard]] QString text() const;
    [[nodiscard]] double fraction() const { return m_fraction; }

Q_SIGNALS:
    void changed();
    // The bar reached its end: every photo of the batch is stored.
    void completed();

private:
    struct Part
    {
        qint64 sent = 0;
        qint64 total = 0; // 0 while unknown
        bool done = false;
    };
    void update();

    bool m_active = false;
    int m_total = 0;
    int m_stored = 0;
    int m_storedBefore = 0;
    int m_toSend = 0;
    int m_finished = 0;
    bool m_failed = false;
    double m_fraction = 0;
    QHash<int, Part> m_parts;
};

} // namespace veltrane
