// The card in an answer's place while people review the request: how far the review has come on a
// 24-hour scale, and once it is over whether the answer was accepted or declined.
#pragma once

#include "kit/async/clock.h"
#include "models/chat.h"

#include <QWidget>

#include <optional>

class SensitiveReviewCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 10000;
    static constexpr qint64 kDayMs = 86'400'000;

    // status: "under_review", "accepted" or "declined".
    SensitiveReviewCard(Chat chat, QString status, bool isDark, QWidget* parent = nullptr);
    ~SensitiveReviewCard() override;

    // The review's progress from 0 to 1: done is 1; else the share of a day since the review
    // started (else since the message was made, else now), kept within 0.08 and 0.95.
    static double progress(const QString& status, std::optional<qint64> startedMs, std::optional<qint64> createdMs,
                           qint64 nowMs);
    double progress() const;
    QString title() const;
    QString body() const;
    int rebuilds() const { return _rebuilds; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    int cardWidth(int width) const;
    int bodyHeight(int textWidth) const;

    Chat _chat;
    QString _status;
    bool _dark;
    double _progress = 0;
    int _rebuilds = 0;
    kit::Clock::TimerId _timer = 0;
};
