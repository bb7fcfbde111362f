#pragma once

#include "halvo_smart_forms/state/field_values.h"
#include "halvo_smart_forms/views/form_controls.h"

#include <qcoro/qcorotask.h>

#include <memory>

class QTimer;

namespace platform {
class FileDialogs;
}

namespace halvo_smart_forms {

// Files chosen through the system's file dialog, each a removable chip. Its
// value is the list of file entries, none while no file is chosen.
class FilePickerField : public FormControl
{
    Q_OBJECT
public:
    FilePickerField(FormState &form, const QString &name, const SchemaField &field, const SmartFormConfig &config,
                    const Json &initial, std::shared_ptr<platform::FileDialogs> dialogs, QWidget *parent = nullptr);

    QList<FileEntry> files() const { return filesOf(value()); }
    QPushButton *pickButton() const { return m_pick; }
    // The chips, in file order.
    QList<QWidget *> chips() const;
    // The short message of a failed dialog, empty when none is shown.
    QString notice() const;
    // Opens the dialog and adds what it returns; the form stays usable.
    QCoro::Task<void> pickFiles();
    void removeFile(int index);

protected:
    void showError(const std::optional<QString> &error) override;

private:
    void redraw();
    QWidget *makeChip(const FileEntry &file, int index);

    std::shared_ptr<platform::FileDialogs> m_dialogs;
    QFrame *m_box = nullptr;
    QVBoxLayout *m_chips = nullptr;
    QPushButton *m_pick = nullptr;
    QLabel *m_notice = nullptr;
    QTimer *m_noticeTimer = nullptr;
};

} // namespace halvo_smart_forms
