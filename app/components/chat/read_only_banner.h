// Takes the composer's place when the viewer opens another user's shared thread.
#pragma once

#include <QWidget>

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

    ReadOnlyBanner(const Texts& texts, bool isDark, QWidget* parent = nullptr);
    static constexpr auto kDashboardLocation = u"/app";

    QPushButton* dashboardButton() const { return m_button; }

Q_SIGNALS:
    // Go to `location`, replacing the current one.
    void replaceLocation(const QString& location);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dark;
    QPushButton* m_button;
};
