// The project workspace's dialogs, each 460 wide: the files of the project (Generated and Uploaded
// tabs), its instructions, and its memory with a note field.
#pragma once

#include "models/project.h"

#include <QCoroTask>
#include <QWidget>

class CustomButton;
class ProjectDialogFrame;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

class ProjectFilesModal : public QWidget {
    Q_OBJECT
public:
    ProjectFilesModal(Project project, bool isDark, QWidget* parent = nullptr);
    static QCoro::Task<> show(QWidget* context, Project project);

    QAbstractButton* generatedTab() const { return _generatedTab; }
    QAbstractButton* uploadedTab() const { return _uploadedTab; }
    bool showsUploaded() const;
    // The rows of the Uploaded tab (one per file), for looking and tests.
    QList<QWidget*> uploadedRows() const { return _rows; }

private:
    void select(bool uploaded);

    ProjectDialogFrame* _frame;
    QAbstractButton* _generatedTab;
    QAbstractButton* _uploadedTab;
    QStackedWidget* _pages;
    QList<QWidget*> _rows;
};

class ProjectInstructionsModal : public QWidget {
    Q_OBJECT
public:
    ProjectInstructionsModal(Project project, bool isDark, QWidget* parent = nullptr);
    static QCoro::Task<> show(QWidget* context, Project project);

    QPlainTextEdit* field() const { return _field; }
    CustomButton* saveButton() const { return _save; }
    QCoro::Task<> _saveInstructions();

private:
    void refresh();

    Project _project;
    QPlainTextEdit* _field;
    CustomButton* _save;
    bool _busy = false;
};

class ProjectMemoryModal : public QWidget {
    Q_OBJECT
public:
    ProjectMemoryModal(Project project, bool isDark, QWidget* parent = nullptr);
    static QCoro::Task<> show(QWidget* context, Project project);

    // What the viewing box shows: the memory field trimmed, else the summary of the project.
    QString displayedMemory() const;
    bool isEditing() const { return _editing; }
    bool isBusy() const { return _busy; }
    QLabel* memoryView() const { return _view; }
    QPlainTextEdit* memoryField() const { return _memory; }
    QLineEdit* noteField() const { return _note; }
    QAbstractButton* sendNoteButton() const { return _send; }
    CustomButton* editButton() const { return _edit; }
    CustomButton* saveButton() const { return _saveButton; }
    CustomButton* cancelButton() const { return _cancel; }

    void startEditing();
    QCoro::Task<> _saveMemory();
    QCoro::Task<> _sendNote();

private:
    void refresh();
    void setBusy(bool busy);

    Project _project;
    QString _stored;   // the memory as last stored from this dialog (or as it opened)
    QStackedWidget* _modes;
    QLabel* _view;
    QPlainTextEdit* _memory;
    QLineEdit* _note;
    QAbstractButton* _send;
    CustomButton* _edit;
    CustomButton* _saveButton;
    CustomButton* _cancel;
    bool _editing = false;
    bool _busy = false;
};
