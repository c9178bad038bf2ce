#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace veltrane {

// The wait before another SMS code may be asked for: 30 steps of one second, driven by at most
// one repeating timer. The screen's send-code button shows its label.
class Countdown : public QObject
{
    Q_OBJECT

public:
    static constexpr int steps = 30;
    static constexpr int intervalMs = 1000;

    explicit Countdown(QObject* parent = nullptr);
    ~Countdown() override;

    [[nodiscard]] int value() const { return m_value; }
    // "获取验证码" when no wait is running, else the seconds left and "秒后重试".
    [[nodiscard]] QString buttonTitle() const;
    // The timer driving the countdown, or null once it has stopped.
    [[nodiscard]] QTimer* timer() const { return m_timer.get(); }

    // Starts at 30, replacing a countdown that is still running.
    void start();
    // One step of the timer.
    void tick();

Q_SIGNALS:
    void valueChanged();

private:
    void setValue(int value);

    int m_value = 0;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace veltrane
