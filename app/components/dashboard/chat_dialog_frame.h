// The frame shared by the thread dialogs: on a narrow window a drag handle, then a title, a
// description, the dialog's own content, and the primary and cancel buttons.
#pragma once

#include <QWidget>

class CustomButton;
class QVBoxLayout;

class ChatDialogFrame : public QWidget {
    Q_OBJECT
public:
    ChatDialogFrame(const QString& title, const QString& description, const QString& primaryLabel, bool isDark,
                    QWidget* context, QWidget* parent = nullptr);

    // Adds the dialog's content between the description and the buttons.
    void addContent(QWidget* content);
    CustomButton* primaryButton() const { return _primary; }
    CustomButton* cancelButton() const { return _cancel; }
    // Drawn in the danger style (the primary button of a deletion).
    void setDanger(bool danger);

private:
    QVBoxLayout* _column;
    QVBoxLayout* _content;
    CustomButton* _primary;
    CustomButton* _cancel;
};
