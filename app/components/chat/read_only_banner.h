// Takes the composer's place when the viewer opens another user's shared thread.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class ReadOnlyBanner : public QWidget {
    Q_OBJECT
public:
    // The three texts come from the text tables (read-only title, shared-thread line, dashboard button).
    struct Texts {
        QString readOnlyView;
        QString viewingSharedThread;
        QString myDashboard;
    };

    ReadOnlyBanner(const Texts& texts, QWidget* parent = nullptr);   // in the program's look, following it
    static constexpr auto kDashboardLocation = u"/app";

    QPushButton* dashboardButton() const { return m_button; }
    bool isDark() const { return m_dark; }

Q_SIGNALS:
    // Go to `location`, replacing the current one.
    void replaceLocation(const QString& location);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The banner is often built before its page is in the window: it follows the look it ends up in.
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    bool m_dark;
    QLabel* m_title;
    QLabel* m_line;
    QPushButton* m_button;
};
