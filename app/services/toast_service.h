// Short messages at the bottom of the window, above every page and dialog: one toast at a time, each
// shown for three seconds unless a newer one replaces it or the user taps it away; and a floating
// snack bar with one action.
#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

enum class ToastType { warning, error, success, info };

class ToastService {
public:
    static constexpr int kDurationMs = 3000;
    static constexpr int kEntryMs = 240;
    static constexpr int kSnackBarMs = 6000;

    static void show(QWidget* context, const QString& message, std::optional<QColor> backgroundColor = std::nullopt,
                     ToastType typeInfo = ToastType::success);
    static void showWithAction(QWidget* context, const QString& message, const QString& actionLabel,
                               std::function<void()> action);
    // A floating snack bar without action, in a colour of its own, for durationMs.
    static void showSnackBar(QWidget* context, const QString& message, const QColor& backgroundColor, int durationMs);

    // The toast on screen, or nullptr (what tests and the overlay look at).
    static QWidget* currentToast();
    // The snack bar shown over the root view that holds context, or nullptr.
    static QWidget* currentSnackBar(const QWidget* context);
};
