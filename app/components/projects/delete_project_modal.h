// The dialog that deletes a project with its stored files (its conversations stay).
#pragma once

#include "models/project.h"

#include <QCoroTask>
#include <QWidget>

class CustomButton;

class DeleteProjectModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    DeleteProjectModal(Project project, bool isDark, QWidget* parent = nullptr);

    // Opens the dialog over context's window; answers whether the project was deleted.
    static QCoro::Task<bool> show(QWidget* context, Project project);

    CustomButton* deleteButton() const { return _delete; }
    CustomButton* cancelButton() const { return _cancel; }
    bool isBusy() const { return _busy; }

    QCoro::Task<> _deleteProject();

private:
    void setBusy(bool busy);

    Project _project;
    CustomButton* _delete;
    CustomButton* _cancel;
    bool _busy = false;
};
