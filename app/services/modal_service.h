// Dialogs: a centred floating panel on a wide window, a bottom sheet on a narrow one.
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

class ModalService {
public:
    // Builds the dialog's content (a new, parentless widget) for the place it opens from.
    using Builder = std::function<QWidget*(QWidget* context)>;

    static constexpr int kDialogMs = 220;

    // Opens the dialog and answers the value it was closed with (invalid when dismissed, or when
    // there is no window to open it in).
    static QCoro::Task<QVariant> show(QWidget* context, Builder builder, int maxWidth,
                                      std::optional<QColor> backgroundColor = std::nullopt);
    // Closes the dialog or sheet that holds widget with a result.
    static void close(QWidget* inside, const QVariant& result = {});
};
