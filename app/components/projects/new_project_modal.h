// The project editor: creates a project, or edits the one it is given (title, goals, memory mode).
#pragma once

#include "kit/async/animation.h"
#include "models/project.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class CustomButton;
class ProjectDialogFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class NewProjectModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    // Length of the entry fade and rise driven by _entry, in milliseconds.
    static constexpr int kEntryMs = 280;

    explicit NewProjectModal(std::optional<Project> project, bool isDark, QWidget* parent = nullptr);

    // Opens the editor over context's window and completes when it has closed.
    static QCoro::Task<> show(QWidget* context, std::optional<Project> project = std::nullopt);

    QLineEdit* titleField() const { return _title; }
    QPlainTextEdit* goalsField() const { return _goals; }
    CustomButton* submitButton() const { return _submitButton; }
    QWidget* memoryRow() const { return _memoryRow; }
    bool memoryOptionsShown() const { return _optionsShown; }
    QString memoryMode() const { return _memoryMode; }
    // Any string is stored; one that matches neither card's mode leaves no card chosen and shows
    // the default text.
    void setMemoryMode(const QString& mode);
    bool isBusy() const { return _busy; }
    // The entry animation's progress (0..1).
    double entry() const { return _entry.value(); }

    // Started by the submit button and by Return in the title field.
    QCoro::Task<> _submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshButton();
    void refreshMemory();
    void setBusy(bool busy);
    void applyEntry();

    std::optional<Project> _project;
    ProjectDialogFrame* _frame;
    QLineEdit* _title;
    QPlainTextEdit* _goals;
    QWidget* _memoryRow;
    QLabel* _memoryLabel;
    QWidget* _options;
    QList<QWidget*> _optionCards;
    CustomButton* _submitButton;
    QString _memoryMode;
    // Toggled by the memory row and kept equal to the visibility of _options.
    bool _optionsShown = false;
    bool _busy = false;
    kit::Animation _entry;
    // A QPointer, so applyEntry and resizeEvent can tell when the veil has been deleted after the
    // entry ends.
    QPointer<QWidget> _veil;
};
