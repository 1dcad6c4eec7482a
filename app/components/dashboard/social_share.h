// The row of social network buttons of the share dialog: each hands the link to its network's web
// share address; the networks without one copy the link instead.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct SocialMedia {
    QString name;  // "x", "facebook", "instagram", "tiktok", "linkedin"
    QString icon;  // the icon file's name ("x.svg"); the buttons draw their own marks
};

class SocialShare : public QWidget {
    Q_OBJECT
public:
    // Waits until the link works (the conversation is public); false when it does not.
    using Ready = std::function<QCoro::Task<bool>()>;
    // What the networks without a share address do with the link.
    using Copy = std::function<QCoro::Task<>()>;

    SocialShare(QString link, Ready ready, Copy copy, bool isDark, QWidget* parent = nullptr);

    static const QList<SocialMedia>& targets();
    // The network's share address for the link (the link as one encoded query value), or none.
    static std::optional<QString> shareAddress(const QString& target, const QString& link);

    // What a tap on the target's button does.
    QCoro::Task<> share(QString target);

private:
    QString _link;
    Ready _ready;
    Copy _copy;
};
