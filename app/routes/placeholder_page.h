// A stand-in for a page whose own screen has not been built yet: it names the page and says so.
// Pushed over another page, it has a back button, and Escape goes back too.
#pragma once

#include <QStringList>
#include <QWidget>

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    // pageName: the page's class name; details: lines that show what the page was given.
    explicit PlaceholderPage(const QString& pageName, const QStringList& details = {}, QWidget* parent = nullptr);
    const QString& pageName() const { return _pageName; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool goBack();
    QString _pageName;
    QWidget* _back = nullptr;
};
