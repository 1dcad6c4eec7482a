// The round avatar of the account card and its menu: the photo when there is one, else the name's
// first letter on the brand blue.
#pragma once

#include <QString>
#include <QWidget>

namespace kit {
class CachedNetworkImage;
}

class UserAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 20;

    UserAvatar(QString photoUrl, QString name, QWidget* parent = nullptr);

    void setUser(const QString& photoUrl, const QString& name);
    // The letter drawn without a photo: the name's first character upper-cased, or "V".
    static QString initialFor(const QString& name);

    QSize sizeHint() const override { return {2 * kRadius, 2 * kRadius}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _photoUrl;
    QString _name;
    kit::CachedNetworkImage* _photo;
};
